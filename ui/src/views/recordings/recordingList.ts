export const PAGE_SIZE = 10

export type SortKey = 'meeting_name' | 'start_time' | 'duration' | 'file_size'
export type SortDirection = 'asc' | 'desc'

export interface RecordingFilters {
  searchQuery: string
  statusFilter: string
  typeFilter: string
}

export interface TableState {
  sortKey: SortKey
  sortDirection: SortDirection
  page: number
}

export const INITIAL_TABLE_STATE: TableState = {
  sortKey: 'start_time',
  sortDirection: 'desc',
  page: 1,
}

// One collator for every comparison, the catalogue index's included, so that
// both order alike: passing locale arguments to localeCompare is two orders
// of magnitude slower on large catalogues. The engine's default locale orders
// the Topic column.
export const collator = new Intl.Collator()

export const TEXT_KEYS: ReadonlySet<SortKey> = new Set(['meeting_name', 'start_time'])

// The type test on a recording type already in lower case.
function lowerTypePasses(t: string, filter: string): boolean {
  switch (filter) {
    case 'all':
      return true
    case 'video':
      return t.includes('video') || t.includes('screen')
    case 'audio':
      return t.includes('audio')
    case 'chat':
      return t.includes('chat')
    default:
      return false
  }
}

export function hasActiveFilters(filters: RecordingFilters): boolean {
  return filters.searchQuery !== '' || filters.statusFilter !== 'all' || filters.typeFilter !== 'all'
}

// The table's three filter tests in one place, for the plain list below and
// for the catalogue index, which keeps each row's texts in lower case: the
// search text (in lower case) is in the topic or the file id, the status
// equals the status filter, the type passes the type filter.
export function passesFilters(
  lowerName: string,
  lowerId: string,
  lowerType: string,
  status: string,
  lowerQuery: string,
  filters: RecordingFilters,
): boolean {
  if (lowerQuery !== '' && !lowerName.includes(lowerQuery) && !lowerId.includes(lowerQuery)) return false
  if (filters.statusFilter !== 'all' && status !== filters.statusFilter) return false
  return lowerTypePasses(lowerType, filters.typeFilter)
}

// A size or duration that is not a number counts as absent, like a missing one.
export function isAbsentValue(value: unknown, key: SortKey): boolean {
  if (value === null || value === undefined) return true
  return !TEXT_KEYS.has(key) && Number.isNaN(Number(value))
}

export function pageCount(total: number): number {
  return Math.ceil(total / PAGE_SIZE)
}

// A page beyond the last (the filtered list shrank under it, e.g. when rows
// leave a status filter as their downloads end) shows the last page instead.
export function effectivePage(page: number, total: number): number {
  return Math.min(Math.max(page, 1), Math.max(pageCount(total), 1))
}

export function toggleSort(state: TableState, key: SortKey): TableState {
  if (state.sortKey === key) {
    return { ...state, sortDirection: state.sortDirection === 'asc' ? 'desc' : 'asc', page: 1 }
  }
  return { sortKey: key, sortDirection: 'desc', page: 1 }
}

export function allSelected(ids: readonly string[], selectedIds: readonly string[]): boolean {
  if (ids.length === 0) return false
  const selected = new Set(selectedIds)
  return ids.every((id) => selected.has(id))
}

// "shared_screen_with_speaker_view" reads "Shared Screen With Speaker View".
export function recordingTypeLabel(recordingType: string | null | undefined): string {
  return (recordingType ?? '')
    .replace(/_/g, ' ')
    .replace(/(^|\s)(\S)/g, (_m, sep: string, ch: string) => sep + ch.toUpperCase())
}

export type RecordingKind = 'audio' | 'chat' | 'video'

export function recordingKind(recordingType: string | null | undefined): RecordingKind {
  const t = (recordingType ?? '').toLowerCase()
  if (t.includes('audio')) return 'audio'
  if (t.includes('chat')) return 'chat'
  return 'video'
}
