import { RefreshCw, Search, Trash2 } from 'lucide-react'
import { useLogsStore } from '../../stores'
import { CATEGORY_CHOICES, LEVEL_CHOICES, type LogFilters } from './logFilter'

export const CLEAR_CONFIRMATION = 'Are you sure you want to clear all logs? This cannot be undone.'

const SELECT =
  'rounded-lg border border-slate-200 bg-white px-3 py-2 text-xs outline-none focus:border-blue-500 dark:border-slate-800 dark:bg-[#0e1017]'

interface Props {
  filters: LogFilters
  onChange: (fields: Partial<LogFilters>) => void
}

// Clearing deletes every entry of the log, not only the ones shown.
export function LogsToolbar({ filters, onChange }: Props) {
  const loading = useLogsStore((s) => s.loading)
  const empty = useLogsStore((s) => s.logs.length === 0)

  const onClear = () => {
    if (window.confirm(CLEAR_CONFIRMATION)) void useLogsStore.getState().clearLogs()
  }

  return (
    <div className="flex flex-wrap items-center gap-3 rounded-xl border border-slate-200 bg-white p-4 shadow-sm dark:border-slate-800 dark:bg-[#0e1017]">
      <div className="relative max-w-sm min-w-[200px] flex-1">
        <Search size={14} className="pointer-events-none absolute top-1/2 left-3 -translate-y-1/2 text-slate-400" />
        <input
          type="text"
          placeholder="Search logs..."
          value={filters.search}
          onChange={(e) => onChange({ search: e.target.value })}
          className="w-full rounded-lg border border-slate-200 bg-white py-2 pr-3 pl-9 text-xs outline-none focus:border-blue-500 dark:border-slate-800 dark:bg-[#0e1017]"
        />
      </div>
      <select
        aria-label="Category"
        value={filters.category}
        onChange={(e) => onChange({ category: e.target.value })}
        className={SELECT}
      >
        {CATEGORY_CHOICES.map((c) => (
          <option key={c.value} value={c.value}>
            {c.label}
          </option>
        ))}
      </select>
      <select
        aria-label="Level"
        value={filters.level}
        onChange={(e) => onChange({ level: e.target.value })}
        className={SELECT}
      >
        {LEVEL_CHOICES.map((c) => (
          <option key={c.value} value={c.value}>
            {c.label}
          </option>
        ))}
      </select>
      <div className="ml-auto flex gap-2">
        <button
          type="button"
          disabled={loading}
          onClick={() => void useLogsStore.getState().fetchLogs(100)}
          className="flex items-center gap-2 rounded-lg border border-slate-200 bg-white px-3 py-2 text-xs font-semibold transition hover:bg-slate-50 active:scale-95 disabled:opacity-50 dark:border-slate-800 dark:bg-slate-900 dark:hover:bg-slate-800"
        >
          <RefreshCw size={14} className={loading ? 'animate-spin text-blue-500' : ''} />
          Refresh
        </button>
        <button
          type="button"
          disabled={loading || empty}
          onClick={onClear}
          className="flex items-center gap-2 rounded-lg border border-red-200 bg-red-50 px-3 py-2 text-xs font-semibold text-red-600 transition hover:bg-red-100 active:scale-95 disabled:opacity-50 dark:border-red-900/40 dark:bg-red-950/20 dark:text-red-400"
        >
          <Trash2 size={14} />
          Clear Logs
        </button>
      </div>
    </div>
  )
}
