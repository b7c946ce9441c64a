import { useDownloadsStore, useRecordingsStore } from '../../stores'

// The bulk actions act on every selected id, on other pages or hidden by the
// filters too, and clear the selection once the back end has answered,
// whether it succeeded or not.
async function actOnSelection(action: 'bulkDownload' | 'bulkPause'): Promise<void> {
  const recordings = useRecordingsStore.getState()
  await useDownloadsStore.getState()[action](recordings.selectedIds)
  recordings.clearSelection()
  void recordings.fetchRecordings()
}

export function SelectionBar({ count }: { count: number }) {
  return (
    <div
      role="region"
      aria-label="Selection"
      className="fixed bottom-6 left-1/2 z-20 flex -translate-x-1/2 items-center gap-4 rounded-full border border-blue-200 bg-white px-5 py-2.5 text-xs shadow-lg dark:border-blue-500/30 dark:bg-[#0e1017]"
    >
      <span className="font-semibold whitespace-nowrap">{count} recording(s) selected</span>
      <button
        type="button"
        onClick={() => void actOnSelection('bulkDownload')}
        className="rounded-full bg-blue-600 px-4 py-1.5 font-bold text-white transition hover:bg-blue-700 active:scale-95"
      >
        Download
      </button>
      <button
        type="button"
        onClick={() => void actOnSelection('bulkPause')}
        className="rounded-full border border-slate-200 px-4 py-1.5 font-semibold transition hover:bg-slate-50 active:scale-95 dark:border-slate-700 dark:hover:bg-slate-800"
      >
        Pause
      </button>
      <button
        type="button"
        onClick={() => useRecordingsStore.getState().clearSelection()}
        className="px-2 py-1.5 font-semibold text-slate-500 transition hover:text-slate-800 active:scale-95 dark:hover:text-slate-200"
      >
        Cancel
      </button>
    </div>
  )
}
