import { ArrowRight, Download } from 'lucide-react'
import type { SetActiveTab } from '../../types'

export function NoActiveDownloads({ setActiveTab }: { setActiveTab: SetActiveTab }) {
  return (
    <div className="flex flex-col items-center rounded-2xl border border-dashed border-slate-200 bg-white py-16 text-center dark:border-slate-800 dark:bg-[#0e1017]/40">
      <div className="flex size-12 items-center justify-center rounded-full bg-blue-50 text-blue-600 dark:bg-blue-500/10 dark:text-blue-400">
        <Download size={20} />
      </div>
      <div className="mt-4 text-sm font-semibold">No active downloads</div>
      <p className="mt-1 max-w-sm text-xs text-slate-400">
        Your download queue is currently empty. Go to the Recordings page to explore files and start transferring.
      </p>
      <button
        type="button"
        onClick={() => setActiveTab('recordings')}
        className="mt-5 flex items-center gap-2 rounded-lg bg-blue-600 px-4 py-2 text-xs font-bold text-white shadow-sm transition hover:bg-blue-700 active:scale-95"
      >
        Browse Recordings
        <ArrowRight size={14} />
      </button>
    </div>
  )
}
