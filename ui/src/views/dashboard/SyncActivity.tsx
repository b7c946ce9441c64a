import { memo } from 'react'
import { useShallow } from 'zustand/react/shallow'
import { formatShortDateTime } from '../../format'
import { useRecordingsStore } from '../../stores'
import { Card } from './Card'
import { activityEntries } from './derive'
import { cn } from '../../components/cn'

export const SyncActivity = memo(function SyncActivity() {
  const entries = useRecordingsStore(useShallow((s) => activityEntries(s.syncHistory)))

  return (
    <Card>
      <div className="flex items-center justify-between">
        <h3 className="text-xs font-semibold">Cron sync Activity</h3>
        <span className="rounded bg-slate-100 px-1.5 py-0.5 text-[8px] font-bold uppercase text-slate-500 dark:bg-slate-800 dark:text-slate-400">
          Live updates
        </span>
      </div>
      {entries.length === 0 ? (
        <p className="py-8 text-center text-xs text-slate-400">No sync logs recorded yet.</p>
      ) : (
        <ul data-testid="sync-activity" className="mt-2 divide-y divide-slate-100 dark:divide-slate-800">
          {entries.map((entry) => {
            const success = entry.status === 'success'
            return (
              <li key={entry.id} className="flex items-center gap-3 py-2.5">
                <span className={cn('size-1.5 shrink-0 rounded-full', success ? 'bg-emerald-500' : 'bg-rose-500')} />
                <div className="min-w-0 flex-1">
                  <p className="text-xs font-semibold">{success ? 'Cloud Sync Scan Complete' : 'Sync Scan Fault'}</p>
                  <p className="truncate text-[9px] text-slate-400">
                    {success
                      ? `${entry.records_found} new cloud logs indexed`
                      : entry.error_message || 'Network credentials timeout'}
                  </p>
                </div>
                <span className="shrink-0 font-mono text-[9px] text-slate-400">
                  {formatShortDateTime(entry.sync_time)}
                </span>
              </li>
            )
          })}
        </ul>
      )}
    </Card>
  )
})
