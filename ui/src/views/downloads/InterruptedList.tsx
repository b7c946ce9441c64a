import { Play } from 'lucide-react'
import { formatBytesUpToGB } from '../../format'
import { useDownloadsStore } from '../../stores'
import type { Recording } from '../../types'

// Unlike the catalogue's start button, this one stays enabled while the
// account is offline.
function InterruptedRow({ recording }: { recording: Recording }) {
  const failed = recording.download_status === 'failed'
  return (
    <div
      data-testid="interrupted-row"
      data-id={recording.id}
      className="flex items-center justify-between gap-4 p-3.5 text-xs"
    >
      <div className="min-w-0">
        <div className="truncate font-semibold">{recording.meeting_name}</div>
        <div className="mt-0.5 text-[9px] text-slate-400">
          Size: {formatBytesUpToGB(recording.file_size)} •{' '}
          {failed ? (
            <span className="font-semibold text-rose-500">Failed</span>
          ) : (
            <span className="font-semibold text-amber-500">Paused ({Math.round(recording.download_progress)}%)</span>
          )}
        </div>
      </div>
      <button
        type="button"
        title="Start Download"
        onClick={() => void useDownloadsStore.getState().startDownload(recording.id)}
        className="flex size-7 shrink-0 items-center justify-center rounded-lg border border-slate-200 bg-white text-slate-500 transition hover:bg-slate-50 active:scale-95 dark:border-slate-800 dark:bg-slate-900 dark:hover:bg-slate-800"
      >
        <Play size={12} fill="currentColor" />
      </button>
    </div>
  )
}

export function InterruptedList({ rows }: { rows: readonly Recording[] }) {
  return (
    <div className="divide-y divide-slate-100 rounded-xl border border-slate-200 bg-white shadow-sm dark:divide-slate-800/60 dark:border-slate-800 dark:bg-[#0e1017]">
      {rows.map((r) => (
        <InterruptedRow key={r.id} recording={r} />
      ))}
    </div>
  )
}
