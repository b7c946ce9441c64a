import { memo, type ReactNode } from 'react'
import { Database, Download, FileCheck, HardDrive, type LucideIcon } from 'lucide-react'
import { formatBytes, formatPercent, formatShortDateTime } from '../../format'
import { useRecordingsStore } from '../../stores'
import { Card } from './Card'
import { downloadedShare } from './derive'
import { cn } from '../../components/cn'

interface CounterProps {
  label: string
  icon: LucideIcon
  tint: string
  value: ReactNode
  valueClass?: string
  beside?: ReactNode
  caption: ReactNode
}

function Counter({ label, icon: Icon, tint, value, valueClass = 'text-2xl', beside, caption }: CounterProps) {
  return (
    <Card className="flex min-w-0 flex-col">
      <div className="flex items-start justify-between">
        <span className="text-[11px] font-bold uppercase tracking-wider text-slate-400">{label}</span>
        <span className={cn('flex size-8 shrink-0 items-center justify-center rounded-lg', tint)}>
          <Icon size={16} />
        </span>
      </div>
      <div className="mt-2 flex min-w-0 items-baseline gap-2">
        <span className={cn('truncate font-extrabold', valueClass)}>{value}</span>
        {beside}
      </div>
      <p className="mt-1 text-[9px] text-slate-400">{caption}</p>
    </Card>
  )
}

// Re-drawn only when the stats or the number of listed records change.
export const CounterCards = memo(function CounterCards() {
  const stats = useRecordingsStore((s) => s.stats)
  const listedCount = useRecordingsStore((s) => s.recordings.length)
  const downloaded = stats?.downloaded_files ?? 0
  const failed = stats?.failed_downloads ?? 0
  const stored = stats?.storage_used ?? 0

  return (
    <div data-testid="counters" className="grid grid-cols-4 gap-6">
      <Counter
        label="Total Cloud Logs"
        icon={Database}
        tint="bg-blue-50 text-blue-500 dark:bg-blue-500/10"
        value={stats?.total_recordings ?? 0}
        caption="Total files indexed from your connected account."
      />
      <Counter
        label="Downloaded Files"
        icon={FileCheck}
        tint="bg-emerald-50 text-emerald-500 dark:bg-emerald-500/10"
        value={downloaded}
        beside={
          <span className="text-[10px] font-semibold text-emerald-500">
            {formatPercent(downloadedShare(downloaded, listedCount))}
          </span>
        }
        caption="Local copy downloads secured on disk."
      />
      <Counter
        label="Queue Transfers"
        icon={Download}
        tint="bg-indigo-50 text-indigo-500 dark:bg-indigo-500/10"
        value={stats?.pending_downloads ?? 0}
        beside={failed > 0 ? <span className="text-[10px] font-semibold text-rose-500">{failed} failed</span> : null}
        caption="Files waiting to download automatically."
      />
      <Counter
        label="Storage Secured"
        icon={HardDrive}
        tint="bg-amber-50 text-amber-500 dark:bg-amber-500/10"
        value={formatBytes(stored)}
        valueClass="text-xl"
        caption={
          <>
            Last Sync:{' '}
            <span className="font-semibold text-slate-500">{formatShortDateTime(stats?.last_sync_time)}</span>
          </>
        }
      />
    </div>
  )
})
