import { CircleAlert, RefreshCw } from 'lucide-react'
import { useDownloadsStore } from '../../stores'

// Nothing is refetched after a retry: the rows change as the restarted
// downloads report in.
export function QueueActions({ failed, paused }: { failed: number; paused: number }) {
  return (
    <div className="flex flex-wrap items-center justify-between gap-3 rounded-xl border border-slate-200 bg-white p-4 shadow-sm dark:border-slate-800 dark:bg-[#0e1017]">
      <div className="flex items-center gap-3">
        <CircleAlert size={20} className="shrink-0 text-amber-500" />
        <div>
          <div className="text-xs font-semibold">Queue Actions</div>
          <div className="text-[10px] text-slate-400">
            You have {failed} failed and {paused} paused downloads.
          </div>
        </div>
      </div>
      {failed > 0 && (
        <button
          type="button"
          onClick={() => void useDownloadsStore.getState().retryFailed()}
          className="flex items-center gap-2 rounded-lg bg-blue-600 px-4 py-2 text-xs font-bold text-white shadow-sm transition hover:bg-blue-700 active:scale-95"
        >
          <RefreshCw size={14} />
          Retry Failed Jobs
        </button>
      )}
    </div>
  )
}
