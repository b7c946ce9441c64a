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

const HEAD = 'px-2 py-3 text-[10px] font-bold tracking-wider whitespace-nowrap text-slate-400 uppercase'

// Every column but Topic has a fixed width, so that a row changing its status
// (a downloading badge is wider than the others) never moves a column, and the
// eight columns fit the default window. Topic takes what is left and wraps.
function ColumnWidths() {
  return (
    <colgroup>
      <col className="w-10" />
      <col />
      <col className="w-[6.25rem]" />
      <col className="w-[5.5rem]" />
      <col className="w-[5.75rem]" />
      <col className="w-36" />
      <col className="w-28" />
      <col className="w-[4.25rem]" />
    </colgroup>
  )
}

interface SortHeadProps {
  label: string
  direction: SortDirection | null
  onSort: () => void
}

function SortHead({ label, direction, onSort }: SortHeadProps) {
  const ariaSort = direction === null ? 'none' : direction === 'asc' ? 'ascending' : 'descending'
  return (
    <th aria-sort={ariaSort} className={cn(HEAD, 'p-0')}>
      <button
        type="button"
        onClick={onSort}
        className="w-full cursor-pointer px-2 py-3 text-left tracking-wider uppercase outline-none hover:text-slate-600 focus-visible:text-slate-600 focus-visible:ring-2 focus-visible:ring-blue-500 focus-visible:ring-inset dark:hover:text-slate-200 dark:focus-visible:text-slate-200"
      >
        {label}
        {direction !== null && (direction === 'asc' ? '▲' : '▼')}
      </button>
    </th>
  )
}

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
        <table className="w-full min-w-[46rem] table-fixed text-left text-xs">
          <ColumnWidths />
          <thead className="bg-slate-50/50 dark:bg-slate-900/30">
            <tr>
              <th className={cn(HEAD, 'px-3')}>
                <input
                  type="checkbox"
                  aria-label="Select page"
                  checked={props.headChecked}
                  onChange={props.onToggleAll}
                  className="size-3.5 accent-blue-600"
                />
              </th>
              {SORTABLE.map(({ key, label }) => (
                <SortHead
                  key={key}
                  label={label}
                  direction={props.sortKey === key ? props.sortDirection : null}
                  onSort={() => props.onSort(key)}
                />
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
