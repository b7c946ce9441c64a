import { memo } from 'react'
import { formatBytes, formatPercent } from '../../format'
import { useRecordingsStore } from '../../stores'
import { Card } from './Card'
import { listedBytes, storedShare } from './derive'

const RADIUS = 36
const CIRCUMFERENCE = 2 * Math.PI * RADIUS

export const StorageCard = memo(function StorageCard() {
  // Numbers, so a progress event that leaves both sums alone draws nothing.
  const listed = useRecordingsStore((s) => listedBytes(s.recordings))
  const stored = useRecordingsStore((s) => s.stats?.storage_used ?? 0)
  const share = storedShare(stored, listed)
  // Stats newer than the list can make the stored share exceed the listed
  // bytes: the ring is then full and nothing remains.
  const drawn = Math.min(Math.max(share, 0), 100)
  const remaining = Math.max(listed - stored, 0)

  return (
    <Card>
      <h3 className="text-xs font-semibold">Storage Distribution</h3>
      <div className="mt-4 flex items-center gap-5">
        <div className="relative size-24 shrink-0">
          <svg viewBox="0 0 96 96" className="size-24 -rotate-90">
            <circle
              cx={48}
              cy={48}
              r={RADIUS}
              fill="none"
              strokeWidth={8}
              className="stroke-slate-100 dark:stroke-slate-800"
            />
            <circle
              data-testid="storage-arc"
              cx={48}
              cy={48}
              r={RADIUS}
              fill="none"
              strokeWidth={8}
              strokeLinecap="round"
              strokeDasharray={CIRCUMFERENCE}
              strokeDashoffset={CIRCUMFERENCE - (drawn / 100) * CIRCUMFERENCE}
              className="stroke-blue-500"
              style={{ transition: 'stroke-dashoffset 500ms ease' }}
            />
          </svg>
          <div className="absolute inset-0 flex flex-col items-center justify-center">
            <span data-testid="storage-share" className="text-xs font-extrabold">
              {formatPercent(share)}
            </span>
            <span className="text-[8px] font-bold uppercase text-slate-400">Secured</span>
          </div>
        </div>
        <div className="space-y-3 text-[10px]">
          <div>
            <div className="flex items-center gap-1.5">
              <span className="size-2 rounded-full bg-blue-500" />
              Local Copy
            </div>
            <div data-testid="storage-local" className="mt-0.5 font-mono font-semibold">
              {formatBytes(stored)}
            </div>
          </div>
          <div>
            <div className="flex items-center gap-1.5">
              <span className="size-2 rounded-full bg-slate-300 dark:bg-slate-600" />
              Remaining
            </div>
            <div data-testid="storage-remaining" className="mt-0.5 font-mono font-semibold">
              {formatBytes(remaining)}
            </div>
          </div>
        </div>
      </div>
    </Card>
  )
})
