import { memo, useMemo } from 'react'
import { TrendingUp } from 'lucide-react'
import { formatClockTime } from '../../format'
import { useRecordingsStore } from '../../stores'
import { Card } from './Card'
import { areaPath, chartPoints, CHART_HEIGHT, CHART_WIDTH, linePath } from './chart'
import { chartEntries } from './derive'

export const TrendChart = memo(function TrendChart() {
  const history = useRecordingsStore((s) => s.syncHistory)
  const entries = useMemo(() => chartEntries(history), [history])
  const points = useMemo(() => chartPoints(entries.map((e) => e.records_found)), [entries])

  return (
    <Card className="col-span-2">
      <div className="flex items-center justify-between">
        <h3 className="text-xs font-semibold">Synchronization Log Trend</h3>
        <span className="flex items-center gap-1.5 text-[10px] text-slate-400">
          <TrendingUp size={14} className="text-blue-500" />
          New records checked
        </span>
      </div>
      <div className="my-3 border-t border-slate-100 dark:border-slate-800" />
      <div className="flex h-36 flex-col justify-center">
        {history.length === 0 ? (
          <p className="text-center text-xs text-slate-400">Run manual sync to plot historical checks.</p>
        ) : (
          <>
            <svg
              data-testid="trend-chart"
              viewBox={`0 0 ${CHART_WIDTH} ${CHART_HEIGHT}`}
              className="h-24 w-full overflow-visible"
            >
              <defs>
                <linearGradient id="trend-gradient" x1="0" y1="0" x2="0" y2="1">
                  <stop offset="0%" stopColor="#3b82f6" stopOpacity={0.25} />
                  <stop offset="100%" stopColor="#3b82f6" stopOpacity={0} />
                </linearGradient>
              </defs>
              <line x1={0} y1={80} x2={320} y2={80} stroke="rgba(156,163,175,0.15)" strokeWidth={1} />
              <line
                x1={0}
                y1={40}
                x2={320}
                y2={40}
                stroke="rgba(156,163,175,0.06)"
                strokeWidth={1}
                strokeDasharray={3}
              />
              <path data-testid="trend-area" d={areaPath(points)} fill="url(#trend-gradient)" />
              <path data-testid="trend-line" d={linePath(points)} fill="none" stroke="#3b82f6" strokeWidth={2.5} />
              {points.map((p, i) => (
                <g key={entries[i].id}>
                  <circle
                    cx={p.x}
                    cy={p.y}
                    r={4}
                    strokeWidth={2}
                    className="fill-white stroke-blue-500 dark:fill-[#0e1017]"
                  />
                  <text
                    x={p.x}
                    y={p.y - 8}
                    textAnchor="middle"
                    className="fill-slate-500 text-[8px] font-semibold dark:fill-slate-400"
                  >
                    {p.value}
                  </text>
                </g>
              ))}
            </svg>
            <div className="mt-2 flex justify-between">
              {entries.map((e) => (
                <span key={e.id} data-testid="trend-label" className="font-mono text-[8px] text-slate-400">
                  {formatClockTime(e.sync_time)}
                </span>
              ))}
            </div>
          </>
        )}
      </div>
    </Card>
  )
})
