import type { ReactNode } from 'react'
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

// The tooltip is drawn by the page, not left to a title attribute: the
// window's engine keeps a title's tooltip up, with its old text, until the
// pointer moves, so a row that starts downloading under the pointer would go on
// offering "Start Download" over its Pause button. The drawn one follows the
// button's current action at once. It sits to the button's left, inside the
// table, which clips whatever leaves it.
const TOOLTIP =
  'pointer-events-none absolute top-1/2 right-full z-10 mr-2 -translate-y-1/2 rounded-md bg-slate-900 px-2 py-1 text-[11px] font-medium whitespace-nowrap text-white opacity-0 transition-opacity group-hover:opacity-100 group-hover:delay-500 peer-focus-visible:opacity-100 dark:bg-slate-700'

interface ActionButtonProps {
  label: string
  className: string
  disabled?: boolean
  onClick: () => void
  children: ReactNode
}

function ActionButton({ label, className, disabled, onClick, children }: ActionButtonProps) {
  return (
    <span className="group relative inline-flex">
      <button type="button" aria-label={label} disabled={disabled} className={cn(className, 'peer')} onClick={onClick}>
        {children}
      </button>
      <span aria-hidden="true" data-testid="action-tooltip" className={TOOLTIP}>
        {label}
      </span>
    </span>
  )
}

// Starting needs the account (the download asks Zoom for the file), so the
// start button waits for a connection; reveal and pause never do.
export function RowAction({ recording, connected }: { recording: Recording; connected: boolean }) {
  if (recording.download_status === 'completed') {
    return (
      <ActionButton label="Reveal File" className={PLAIN} onClick={() => void revealFile(recording.local_path)}>
        <FolderOpen size={14} />
      </ActionButton>
    )
  }
  if (recording.download_status === 'downloading') {
    return (
      <ActionButton
        label="Pause"
        className={PAUSE}
        onClick={() => void useDownloadsStore.getState().pauseDownload(recording.id)}
      >
        <Pause size={14} />
      </ActionButton>
    )
  }
  return (
    <ActionButton
      label="Start Download"
      disabled={!connected}
      className={PLAIN}
      onClick={() => void useDownloadsStore.getState().startDownload(recording.id)}
    >
      <Play size={14} fill="currentColor" />
    </ActionButton>
  )
}
