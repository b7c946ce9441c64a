import { FolderOpen, Pause, Play } from 'lucide-react'
import { invoke } from '../../bridge'
import { useDownloadsStore } from '../../stores'
import type { Recording } from '../../types'
import { cn } from '../../components/cn'

const BUTTON =
  'inline-flex size-7 items-center justify-center rounded-lg border transition active:scale-95 disabled:cursor-not-allowed disabled:opacity-40'
const PLAIN = cn(
  BUTTON,
  'border-slate-200 bg-white text-slate-500 hover:bg-slate-50 dark:border-slate-800 dark:bg-slate-900 dark:hover:bg-slate-800',
)
const PAUSE = cn(
  BUTTON,
  'border-blue-200 bg-blue-50 text-blue-600 hover:bg-blue-100 dark:border-blue-500/30 dark:bg-blue-500/10 dark:text-blue-400',
)

// open_file_path shows the file in its folder; its failure is one of the few
// the page shows to the user.
async function revealFile(path: string | null): Promise<void> {
  if (!path) return
  try {
    await invoke('open_file_path', { path })
  } catch (error) {
    window.alert(`Error revealing folder: ${String(error)}`)
  }
}

// Starting needs the account (the download asks Zoom for the file), so the
// start button waits for a connection; reveal and pause never do.
export function RowAction({ recording, connected }: { recording: Recording; connected: boolean }) {
  if (recording.download_status === 'completed') {
    return (
      <button type="button" title="Reveal File" className={PLAIN} onClick={() => void revealFile(recording.local_path)}>
        <FolderOpen size={14} />
      </button>
    )
  }
  if (recording.download_status === 'downloading') {
    return (
      <button
        type="button"
        title="Pause"
        className={PAUSE}
        onClick={() => void useDownloadsStore.getState().pauseDownload(recording.id)}
      >
        <Pause size={14} />
      </button>
    )
  }
  return (
    <button
      type="button"
      title="Start Download"
      disabled={!connected}
      className={PLAIN}
      onClick={() => void useDownloadsStore.getState().startDownload(recording.id)}
    >
      <Play size={14} fill="currentColor" />
    </button>
  )
}
