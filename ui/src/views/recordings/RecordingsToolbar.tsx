import { Funnel, RefreshCw, Search } from 'lucide-react'
import { useRecordingsStore } from '../../stores'

const STATUS_CHOICES = [
  ['all', 'All Statuses'],
  ['pending', 'Pending'],
  ['downloading', 'Downloading'],
  ['completed', 'Completed'],
  ['paused', 'Paused'],
  ['failed', 'Failed'],
] as const

const TYPE_CHOICES = [
  ['all', 'All Types'],
  ['video', 'Videos'],
  ['audio', 'Audios'],
  ['chat', 'Chat Logs'],
] as const

const SELECT =
  'rounded-lg border border-slate-200 bg-white px-3 py-2 text-xs outline-none focus:border-blue-500 dark:border-slate-800 dark:bg-[#0e1017]'

// Every change of the search or a filter sends the table back to page 1.
export function RecordingsToolbar({ onFiltersChanged }: { onFiltersChanged: () => void }) {
  const searchQuery = useRecordingsStore((s) => s.searchQuery)
  const statusFilter = useRecordingsStore((s) => s.statusFilter)
  const typeFilter = useRecordingsStore((s) => s.typeFilter)
  const loading = useRecordingsStore((s) => s.loading)
  const { setSearchQuery, setStatusFilter, setTypeFilter, fetchRecordings } = useRecordingsStore.getState()

  return (
    <div className="shadow-rings rounded-xl">
      <div className="flex flex-wrap items-center gap-3 rounded-xl border border-slate-200 bg-white p-4 dark:border-slate-800 dark:bg-[#0e1017]">
        <div className="relative min-w-[280px] flex-1">
          <Search size={14} className="pointer-events-none absolute top-1/2 left-3 -translate-y-1/2 text-slate-400" />
          <input
            type="text"
            value={searchQuery}
            placeholder="Search recordings..."
            onChange={(e) => {
              setSearchQuery(e.target.value)
              onFiltersChanged()
            }}
            className="w-full rounded-lg border border-slate-200 bg-white py-2 pr-3 pl-9 text-xs outline-none focus:border-blue-500 dark:border-slate-800 dark:bg-[#0e1017]"
          />
        </div>
        <div className="flex items-center gap-2">
          <Funnel size={14} className="text-slate-400" />
          <select
            aria-label="Status"
            value={statusFilter}
            onChange={(e) => {
              setStatusFilter(e.target.value)
              onFiltersChanged()
            }}
            className={SELECT}
          >
            {STATUS_CHOICES.map(([value, label]) => (
              <option key={value} value={value}>
                {label}
              </option>
            ))}
          </select>
        </div>
        <select
          aria-label="Type"
          value={typeFilter}
          onChange={(e) => {
            setTypeFilter(e.target.value)
            onFiltersChanged()
          }}
          className={SELECT}
        >
          {TYPE_CHOICES.map(([value, label]) => (
            <option key={value} value={value}>
              {label}
            </option>
          ))}
        </select>
        <button
          type="button"
          title="Refresh"
          aria-label="Refresh recordings"
          onClick={() => void fetchRecordings()}
          className="flex size-[2.125rem] items-center justify-center rounded-lg border border-slate-200 bg-white transition hover:bg-slate-50 active:scale-95 dark:border-slate-800 dark:bg-slate-900 dark:hover:bg-slate-800"
        >
          <RefreshCw size={14} className={loading ? 'animate-spin text-blue-500' : 'text-slate-500'} />
        </button>
      </div>
    </div>
  )
}
