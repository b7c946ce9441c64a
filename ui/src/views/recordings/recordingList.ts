import type { Recording } from '../../types'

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

// Keeps the list's order (newest start_time first).
export function filterRecordings(recordings: readonly Recording[], filters: RecordingFilters): Recording[] {
  const query = filters.searchQuery.toLowerCase()
  const out: Recording[] = []
  for (const r of recordings) {
    const name = (r.meeting_name ?? '').toLowerCase()
    const id = (r.id ?? '').toLowerCase()
    if (passesFilters(name, id, (r.recording_type ?? '').toLowerCase(), r.download_status, query, filters)) out.push(r)
  }
  return out
}

// A size or duration that is not a number counts as absent, like a missing one.
export function isAbsentValue(value: unknown, key: SortKey): boolean {
  if (value === null || value === undefined) return true
  return !TEXT_KEYS.has(key) && Number.isNaN(Number(value))
}

// Absent values go last in both directions; two absent values keep their
// order, so the comparator stays consistent and the sort stays stable.
export function compareRecordings(a: Recording, b: Recording, key: SortKey, direction: SortDirection): number {
  const av = a[key] as string | number | null | undefined
  const bv = b[key] as string | number | null | undefined
  const aAbsent = isAbsentValue(av, key)
  const bAbsent = isAbsentValue(bv, key)
  if (aAbsent || bAbsent) return aAbsent === bAbsent ? 0 : aAbsent ? 1 : -1
  const sign = direction === 'asc' ? 1 : -1
  if (TEXT_KEYS.has(key)) return sign * collator.compare(String(av), String(bv))
  return sign * (Number(av) - Number(bv))
}

export function sortRecordings(
  recordings: readonly Recording[],
  key: SortKey,
  direction: SortDirection,
): Recording[] {
  return [...recordings].sort((a, b) => compareRecordings(a, b, key, direction))
}

export function pageCount(total: number): number {
  return Math.ceil(total / PAGE_SIZE)
}

// A page beyond the last (the filtered list shrank under it, e.g. when rows
// leave a status filter as their downloads end) shows the last page instead.
export function effectivePage(page: number, total: number): number {
  return Math.min(Math.max(page, 1), Math.max(pageCount(total), 1))
}

export function pageRows<T>(sorted: readonly T[], page: number): T[] {
  const start = (effectivePage(page, sorted.length) - 1) * PAGE_SIZE
  return sorted.slice(start, start + PAGE_SIZE)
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
  return (recordingType ?? '').replace(/_/g, ' ').replace(/(^|\s)(\S)/g, (_m, sep: string, ch: string) => sep + ch.toUpperCase())
}

export type RecordingKind = 'audio' | 'chat' | 'video'

export function recordingKind(recordingType: string | null | undefined): RecordingKind {
  const t = (recordingType ?? '').toLowerCase()
  if (t.includes('audio')) return 'audio'
  if (t.includes('chat')) return 'chat'
  return 'video'
}
