import { useEffect, useMemo, useState } from 'react'
import { useAuthStore, useRecordingsStore } from '../stores'
import { CatalogueIndex } from './recordings/catalogueIndex'
import { Pager } from './recordings/Pager'
import { RecordingsTable } from './recordings/RecordingsTable'
import { RecordingsToolbar } from './recordings/RecordingsToolbar'
import {
  allSelected,
  hasActiveFilters,
  INITIAL_TABLE_STATE,
  pageCount,
  toggleSort,
  type SortKey,
  type TableState,
} from './recordings/recordingList'
import { SelectionBar } from './recordings/SelectionBar'

// Shared by every showing of the view: its caches follow the store's list.
const catalogueIndex = new CatalogueIndex()

// Runs work when the page is idle (or soon, where the engine lacks idle
// callbacks); the returned function cancels it.
function whenIdle(work: () => void): () => void {
  if (typeof window.requestIdleCallback === 'function') {
    const handle = window.requestIdleCallback(work, { timeout: 2000 })
    return () => window.cancelIdleCallback(handle)
  }
  const handle = window.setTimeout(work, 200)
  return () => window.clearTimeout(handle)
}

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

  useEffect(() => {
    const steps = catalogueIndex.preparationSteps(recordings)
    let cancel = () => {}
    const run = (step: number) => {
      if (step < steps.length)
        cancel = whenIdle(() => {
          steps[step]()
          run(step + 1)
        })
    }
    run(0)
    return () => cancel()
  }, [recordings])

  const filters = useMemo(() => ({ searchQuery, statusFilter, typeFilter }), [searchQuery, statusFilter, typeFilter])
  const shown = useMemo(
    () => catalogueIndex.page(recordings, filters, table.sortKey, table.sortDirection, table.page),
    [recordings, filters, table.sortKey, table.sortDirection, table.page],
  )
  const { rows, total, page } = shown
  const pages = pageCount(total)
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
      {pages > 1 && (
        <Pager page={page} pages={pages} total={total} onPage={(p) => setTable((t) => ({ ...t, page: p }))} />
      )}
      {selectedIds.length > 0 && <SelectionBar count={selectedIds.length} />}
    </div>
  )
}
