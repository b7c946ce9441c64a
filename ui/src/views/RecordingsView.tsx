import { useEffect, useMemo, useState } from 'react'
import { useAuthStore, useRecordingsStore } from '../stores'
import { CatalogueIndex } from './recordings/catalogueIndex'
import { Pager } from './recordings/Pager'
import { RecordingsTable } from './recordings/RecordingsTable'
import { RecordingsToolbar } from './recordings/RecordingsToolbar'
import {
  allSelected,
  effectivePage,
  hasActiveFilters,
  INITIAL_TABLE_STATE,
  pageCount,
  pageRows,
  toggleSort,
  type SortKey,
  type TableState,
} from './recordings/recordingList'
import { SelectionBar } from './recordings/SelectionBar'

// Shared by every showing of the view: its caches follow the store's list.
const catalogueIndex = new CatalogueIndex()

export default function RecordingsView() {
  const recordings = useRecordingsStore((s) => s.recordings)
  const searchQuery = useRecordingsStore((s) => s.searchQuery)
  const statusFilter = useRecordingsStore((s) => s.statusFilter)
  const typeFilter = useRecordingsStore((s) => s.typeFilter)
  const selectedIds = useRecordingsStore((s) => s.selectedIds)
  const connected = useAuthStore((s) => s.connected)
  const [table, setTable] = useState<TableState>(INITIAL_TABLE_STATE)

  useEffect(() => {
    void useRecordingsStore.getState().fetchRecordings()
  }, [])

  const filters = useMemo(() => ({ searchQuery, statusFilter, typeFilter }), [searchQuery, statusFilter, typeFilter])
  const sorted = useMemo(
    () => catalogueIndex.rows(recordings, filters, table.sortKey, table.sortDirection),
    [recordings, filters, table.sortKey, table.sortDirection],
  )
  const pages = pageCount(sorted.length)
  const page = effectivePage(table.page, sorted.length)
  const rows = pageRows(sorted, page)
  const shownIds = rows.map((r) => r.id)

  const emptyText = hasActiveFilters(filters)
    ? 'No recordings matched your queries.'
    : 'No recordings stored locally. Connect Zoom to run a sync scan.'

  return (
    <div className="flex flex-col gap-4 pb-20">
      <RecordingsToolbar onFiltersChanged={() => setTable((t) => ({ ...t, page: 1 }))} />
      <RecordingsTable
        rows={rows}
        selectedIds={selectedIds}
        connected={connected}
        headChecked={allSelected(shownIds, selectedIds)}
        onToggleAll={() => useRecordingsStore.getState().toggleSelectAll(shownIds)}
        sortKey={table.sortKey}
        sortDirection={table.sortDirection}
        onSort={(key: SortKey) => setTable((t) => toggleSort(t, key))}
        emptyText={emptyText}
      />
      {pages > 1 && <Pager page={page} pages={pages} total={sorted.length} onPage={(p) => setTable((t) => ({ ...t, page: p }))} />}
      {selectedIds.length > 0 && <SelectionBar count={selectedIds.length} />}
    </div>
  )
}
