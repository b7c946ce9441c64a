import type { Recording } from '../../types'
import { RecordingRow } from './RecordingRow'
import type { SortDirection, SortKey } from './recordingList'
import { cn } from '../../components/cn'

const SORTABLE: readonly { key: SortKey; label: string }[] = [
  { key: 'meeting_name', label: 'Topic ' },
  { key: 'start_time', label: 'Date & Time ' },
  { key: 'duration', label: 'Duration ' },
  { key: 'file_size', label: 'Size ' },
]

const HEAD = 'px-3 py-3 text-[10px] font-bold tracking-wider text-slate-400 uppercase'

interface TableProps {
  rows: readonly Recording[]
  selectedIds: readonly string[]
  connected: boolean
  headChecked: boolean
  onToggleAll: () => void
  sortKey: SortKey
  sortDirection: SortDirection
  onSort: (key: SortKey) => void
  emptyText: string
}

export function RecordingsTable(props: TableProps) {
  const selected = new Set(props.selectedIds)
  return (
    <div className="shadow-rings rounded-xl">
      <div className="overflow-x-auto rounded-xl border border-slate-200 bg-white dark:border-slate-800 dark:bg-[#0e1017]">
        <table className="w-full text-left text-xs">
          <thead className="bg-slate-50/50 dark:bg-slate-900/30">
            <tr>
              <th className={HEAD}>
                <input
                  type="checkbox"
                  aria-label="Select page"
                  checked={props.headChecked}
                  onChange={props.onToggleAll}
                  className="size-3.5 accent-blue-600"
                />
              </th>
              {SORTABLE.map(({ key, label }) => (
                <th
                  key={key}
                  className={cn(HEAD, 'cursor-pointer whitespace-nowrap hover:text-slate-600 dark:hover:text-slate-200')}
                  onClick={() => props.onSort(key)}
                  aria-sort={props.sortKey === key ? (props.sortDirection === 'asc' ? 'ascending' : 'descending') : undefined}
                >
                  {label}
                  {props.sortKey === key && (props.sortDirection === 'asc' ? '▲' : '▼')}
                </th>
              ))}
              <th className={HEAD}>Type</th>
              <th className={HEAD}>Status</th>
              <th className={cn(HEAD, 'text-right')}>Actions</th>
            </tr>
          </thead>
          <tbody>
            {props.rows.length === 0 ? (
              <tr>
                <td colSpan={8} className="py-12 text-center text-slate-400">
                  {props.emptyText}
                </td>
              </tr>
            ) : (
              props.rows.map((r) => (
                <RecordingRow key={r.id} recording={r} selected={selected.has(r.id)} connected={props.connected} />
              ))
            )}
          </tbody>
        </table>
      </div>
    </div>
  )
}
