import { memo, useCallback } from 'react'
import { useShallow } from 'zustand/react/shallow'
import { ArrowRight, FolderOpen } from 'lucide-react'
import { invoke } from '../../bridge'
import { formatBytes, formatPlainDate } from '../../format'
import { useRecordingsStore } from '../../stores'
import type { Recording, SetActiveTab } from '../../types'
import { Card } from './Card'
import { recentCompleted } from './derive'

const RecentRow = memo(function RecentRow({ recording }: { recording: Recording }) {
  const onReveal = useCallback(async () => {
    if (!recording.local_path) return
    try {
      await invoke('open_file_path', { path: recording.local_path })
    } catch (error) {
      window.alert(`Error revealing: ${String(error)}`)
    }
  }, [recording.local_path])

  return (
    <li className="flex items-center justify-between gap-3 py-2.5">
      <div className="min-w-0">
        <p className="truncate text-xs font-semibold">{recording.meeting_name}</p>
        <p className="text-[9px] text-slate-400">
          {formatBytes(recording.file_size)} • {formatPlainDate(recording.start_time)}
        </p>
      </div>
      <button
        type="button"
        aria-label="Reveal file"
        onClick={onReveal}
        className="shrink-0 rounded-md border border-slate-200 p-1.5 text-slate-500 transition hover:bg-slate-50 active:scale-95 dark:border-slate-800 dark:hover:bg-slate-800"
      >
        <FolderOpen size={14} />
      </button>
    </li>
  )
})

export const RecentDownloads = memo(function RecentDownloads({ setActiveTab }: { setActiveTab: SetActiveTab }) {
  // Compared item by item: a progress event on another row keeps this list.
  const completed = useRecordingsStore(useShallow((s) => recentCompleted(s.recordings)))

  return (
    <Card>
      <div className="flex items-center justify-between">
        <h3 className="text-xs font-semibold">Recent Downloads</h3>
        <button
          type="button"
          onClick={() => setActiveTab('recordings')}
          className="flex items-center gap-1 text-[10px] font-bold text-blue-500 transition hover:text-blue-600 active:scale-95"
        >
          All Files <ArrowRight size={12} />
        </button>
      </div>
      {completed.length === 0 ? (
        <p className="py-8 text-center text-xs text-slate-400">
          No downloaded files found. Start downloading to see them here!
        </p>
      ) : (
        <ul data-testid="recent-downloads" className="mt-2 divide-y divide-slate-100 dark:divide-slate-800">
          {completed.map((r) => (
            <RecentRow key={r.id} recording={r} />
          ))}
        </ul>
      )}
    </Card>
  )
})
