import { describe, expect, it } from 'vitest'
import type { DownloadStatus, Recording } from '../../types'
import { CatalogueIndex } from './catalogueIndex'
import {
  allSelected,
  collator,
  effectivePage,
  hasActiveFilters,
  INITIAL_TABLE_STATE,
  isAbsentValue,
  PAGE_SIZE,
  pageCount,
  passesFilters,
  recordingKind,
  recordingTypeLabel,
  TEXT_KEYS,
  toggleSort,
  type RecordingFilters,
  type SortDirection,
  type SortKey,
} from './recordingList'

// The table's order and filtering in their plain form, built from the
// shared rules; the catalogue index must answer exactly what they answer.

// Keeps the list's order (newest start_time first).
function filterRecordings(recordings: readonly Recording[], filters: RecordingFilters): Recording[] {
  const query = filters.searchQuery.toLowerCase()
  const out: Recording[] = []
  for (const r of recordings) {
    const name = (r.meeting_name ?? '').toLowerCase()
    const id = (r.id ?? '').toLowerCase()
    if (passesFilters(name, id, (r.recording_type ?? '').toLowerCase(), r.download_status, query, filters)) out.push(r)
  }
  return out
}

// Absent values go last in both directions; two absent values keep their
// order, so the comparator stays consistent and the sort stays stable.
function compareRecordings(a: Recording, b: Recording, key: SortKey, direction: SortDirection): number {
  const av = a[key] as string | number | null | undefined
  const bv = b[key] as string | number | null | undefined
  const aAbsent = isAbsentValue(av, key)
  const bAbsent = isAbsentValue(bv, key)
  if (aAbsent || bAbsent) return aAbsent === bAbsent ? 0 : aAbsent ? 1 : -1
  const sign = direction === 'asc' ? 1 : -1
  if (TEXT_KEYS.has(key)) return sign * collator.compare(String(av), String(bv))
  return sign * (Number(av) - Number(bv))
}

function sortRecordings(recordings: readonly Recording[], key: SortKey, direction: SortDirection): Recording[] {
  return [...recordings].sort((a, b) => compareRecordings(a, b, key, direction))
}

function pageRows<T>(sorted: readonly T[], page: number): T[] {
  const start = (effectivePage(page, sorted.length) - 1) * PAGE_SIZE
  return sorted.slice(start, start + PAGE_SIZE)
}

function rec(id: string, fields: Partial<Recording> = {}): Recording {
  return {
    id,
    meeting_id: '81234567890',
    meeting_name: `Meeting ${id}`,
    host: 'host@example.com',
    start_time: '2024-01-05T09:07:00Z',
    duration: 30,
    file_size: 1000,
    recording_type: 'shared_screen_with_speaker_view',
    download_status: 'pending',
    download_progress: 0,
    local_path: null,
    download_url: `https://zoom.invalid/${id}`,
    ...fields,
  }
}

const ALL: RecordingFilters = { searchQuery: '', statusFilter: 'all', typeFilter: 'all' }
const ids = (list: readonly Recording[]) => list.map((r) => r.id)

describe('filtering', () => {
  const catalogue = [
    rec('AbC-file-1', {
      meeting_name: 'Weekly Standup',
      meeting_id: '999111',
      recording_type: 'shared_screen',
      download_status: 'completed',
    }),
    rec('file-2', { meeting_name: 'Design Review', recording_type: 'audio_only', download_status: 'failed' }),
    rec('file-3', { meeting_name: 'sync planning', recording_type: 'chat_file', download_status: 'paused' }),
    rec('file-4', { meeting_name: 'Retro', recording_type: 'active_speaker', download_status: 'downloading' }),
    rec('file-5', { meeting_name: 'Audio chat', recording_type: 'audio_chat_transcript' }),
    rec('file-6', {
      meeting_name: 'Timeline',
      recording_type: 'TIMELINE',
      download_status: 'queued' as DownloadStatus,
    }), // a word the back end never writes
  ]

  it.each<[string, Partial<RecordingFilters>, string[]]>([
    ['empty search passes all', {}, ['AbC-file-1', 'file-2', 'file-3', 'file-4', 'file-5', 'file-6']],
    ['name, case-insensitive', { searchQuery: 'STANDUP' }, ['AbC-file-1']],
    ['part of the file id', { searchQuery: 'abc-f' }, ['AbC-file-1']],
    ['the meeting number is not searched', { searchQuery: '999111' }, []],
    ['name or id', { searchQuery: 'file-3' }, ['file-3']],
    ['status', { statusFilter: 'failed' }, ['file-2']],
    ['status word outside the list', { statusFilter: 'pending' }, ['file-5']],
    ['video takes screen types', { typeFilter: 'video' }, ['AbC-file-1']],
    ['audio', { typeFilter: 'audio' }, ['file-2', 'file-5']],
    ['chat', { typeFilter: 'chat' }, ['file-3', 'file-5']],
    ['all three together', { searchQuery: 'a', statusFilter: 'pending', typeFilter: 'chat' }, ['file-5']],
    ['a filter that hides everything', { statusFilter: 'completed', typeFilter: 'audio' }, []],
  ])('%s', (_name, filters, expected) => {
    const f = { ...ALL, ...filters }
    expect(ids(filterRecordings(catalogue, f))).toEqual(expected)
    expect(ids(new CatalogueIndex().rows(catalogue, f, 'start_time', 'desc'))).toEqual(
      ids(sortRecordings(filterRecordings(catalogue, f), 'start_time', 'desc')),
    )
  })

  it.each<[Partial<RecordingFilters>, boolean]>([
    [{}, false],
    [{ searchQuery: 'x' }, true],
    [{ statusFilter: 'failed' }, true],
    [{ typeFilter: 'chat' }, true],
  ])('%o counts as filtered: %s', (filters, expected) => {
    expect(hasActiveFilters({ ...ALL, ...filters })).toBe(expected)
  })
})

describe('sorting', () => {
  // Absent values reach the page when a record lacks a field; they sort last
  // both ways, and equal keys keep the list's order.
  const absent = null as unknown as string & number
  const catalogue = [
    rec('a', { meeting_name: 'banana', start_time: '2024-03-01T10:00:00Z', duration: 30, file_size: 300 }),
    rec('b', { meeting_name: absent, start_time: absent, duration: absent, file_size: absent }),
    rec('c', { meeting_name: 'Apple', start_time: '2024-01-01T10:00:00Z', duration: 5, file_size: 300 }),
    rec('d', { meeting_name: 'apple', start_time: '2024-02-01T10:00:00Z', duration: 30, file_size: 20 }),
    rec('e', { meeting_name: 'Éclair', start_time: '2024-03-01T10:00:00Z', duration: 120, file_size: 4000 }),
  ]

  it.each<[SortKey, SortDirection, string[]]>([
    ['meeting_name', 'asc', ['d', 'c', 'a', 'e', 'b']],
    ['meeting_name', 'desc', ['e', 'a', 'c', 'd', 'b']],
    ['start_time', 'asc', ['c', 'd', 'a', 'e', 'b']],
    ['start_time', 'desc', ['a', 'e', 'd', 'c', 'b']],
    ['duration', 'asc', ['c', 'a', 'd', 'e', 'b']],
    ['duration', 'desc', ['e', 'a', 'd', 'c', 'b']],
    ['file_size', 'asc', ['d', 'a', 'c', 'e', 'b']],
    ['file_size', 'desc', ['e', 'a', 'c', 'd', 'b']],
  ])('%s %s', (key, direction, expected) => {
    expect(ids(sortRecordings(catalogue, key, direction))).toEqual(expected)
    expect(ids(new CatalogueIndex().rows(catalogue, ALL, key, direction))).toEqual(expected)
  })

  it('clicking heads: another key starts descending, the same key flips, each click returns to page 1', () => {
    const onPage3 = { ...INITIAL_TABLE_STATE, page: 3 }
    const bySize = toggleSort(onPage3, 'file_size')
    expect(bySize).toEqual({ sortKey: 'file_size', sortDirection: 'desc', page: 1 })
    const flipped = toggleSort({ ...bySize, page: 2 }, 'file_size')
    expect(flipped).toEqual({ sortKey: 'file_size', sortDirection: 'asc', page: 1 })
    expect(toggleSort(flipped, 'file_size').sortDirection).toBe('desc')
  })
})

describe('paging', () => {
  const many = (n: number) => Array.from({ length: n }, (_, i) => `r${i + 1}`)

  it.each<[number, number]>([
    [0, 0],
    [1, 1],
    [10, 1],
    [11, 2],
    [30, 3],
    [31, 4],
  ])('%i rows make %i pages', (rows, pages) => {
    expect(pageCount(rows)).toBe(pages)
  })

  it('page 2 of 11 rows holds the eleventh', () => {
    expect(pageRows(many(11), 2)).toEqual(['r11'])
    expect(pageRows(many(11), 1)).toHaveLength(10)
  })

  it.each<[number, number, number]>([
    [1, 0, 1],
    [3, 25, 3],
    [3, 12, 2],
    [5, 3, 1],
    [0, 30, 1],
  ])('page %i of %i rows is shown as page %i', (page, rows, shown) => {
    expect(effectivePage(page, rows)).toBe(shown)
    expect(pageRows(many(rows), page)).toEqual(pageRows(many(rows), shown))
  })
})

describe('head check box', () => {
  it.each<[string[], string[], boolean]>([
    [[], [], false],
    [[], ['a'], false],
    [['a', 'b'], ['b', 'a', 'z'], true],
    [['a', 'b'], ['a'], false],
  ])('page %o with selection %o is ticked: %s', (page, selected, expected) => {
    expect(allSelected(page, selected)).toBe(expected)
  })
})

describe('recording type', () => {
  it.each<[string, string, string]>([
    ['shared_screen_with_speaker_view', 'Shared Screen With Speaker View', 'video'],
    ['audio_only', 'Audio Only', 'audio'],
    ['chat_file', 'Chat File', 'chat'],
    ['audio_chat', 'Audio Chat', 'audio'],
    ['TIMELINE', 'TIMELINE', 'video'],
    ['', '', 'video'],
  ])('%s reads %s with the %s icon', (type, label, kind) => {
    expect(recordingTypeLabel(type)).toBe(label)
    expect(recordingKind(type)).toBe(kind)
  })
})

describe('catalogue index', () => {
  const names = ['Weekly', 'weekly', 'Équipe', 'Board', 'board ', 'Zoom', '', 'a', 'A', 'ä']
  const types = ['audio_only', 'chat_file', 'shared_screen', 'active_speaker', 'gallery_view']
  const statuses: DownloadStatus[] = ['pending', 'completed', 'failed', 'paused', 'downloading']
  const random = (seed: number) => () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648

  function catalogue(n: number, seed: number): Recording[] {
    const next = random(seed)
    // One value in twenty is absent, or no number where a number belongs.
    const maybe = <T>(value: T, garbage: unknown = null) => (next() < 0.05 ? (garbage as T) : value)
    return Array.from({ length: n }, (_, i) =>
      rec(`id-${i}-${Math.floor(next() * 50)}`, {
        meeting_name: maybe(names[Math.floor(next() * names.length)]),
        start_time: maybe(`2024-0${1 + Math.floor(next() * 3)}-0${1 + Math.floor(next() * 3)}T10:00:00Z`),
        duration: maybe(Math.floor(next() * 4), 'n/a'),
        file_size: maybe(Math.floor(next() * 5)),
        recording_type: types[Math.floor(next() * types.length)],
        download_status: statuses[Math.floor(next() * statuses.length)],
      }),
    )
  }

  const keys: SortKey[] = ['meeting_name', 'start_time', 'duration', 'file_size']
  const filterCases: RecordingFilters[] = [
    ALL,
    { searchQuery: 'week', statusFilter: 'all', typeFilter: 'all' },
    { searchQuery: '1', statusFilter: 'failed', typeFilter: 'all' },
    { searchQuery: '', statusFilter: 'all', typeFilter: 'video' },
  ]

  it('answers what filtering then sorting answers, for every key, direction and filter', () => {
    const list = catalogue(400, 7)
    const index = new CatalogueIndex()
    for (const key of keys)
      for (const direction of ['asc', 'desc'] as const)
        for (const filters of filterCases)
          expect(ids(index.rows(list, filters, key, direction))).toEqual(
            ids(sortRecordings(filterRecordings(list, filters), key, direction)),
          )
  })

  it('pages like slicing the whole list, a page beyond the last included', () => {
    const list = catalogue(95, 11)
    const index = new CatalogueIndex()
    for (const filters of filterCases) {
      const all = index.rows(list, filters, 'file_size', 'asc')
      for (const page of [1, 2, 5, 10, 11]) {
        const shown = index.page(list, filters, 'file_size', 'asc', page)
        expect([shown.total, shown.page, ids(shown.rows)]).toEqual([
          all.length,
          effectivePage(page, all.length),
          ids(pageRows(all, page)),
        ])
      }
    }
  })

  it('answers each text of a search typed and deleted again, a status change between them', () => {
    const list = catalogue(300, 5)
    const index = new CatalogueIndex()
    const text = 'weekly 1'
    const typed = [...text].map((_, i) => text.slice(0, i + 1))
    const changed = list.map((r, i): Recording => (i % 3 ? r : { ...r, download_status: 'failed' }))
    for (const [query, rows] of [
      ...typed.map((q) => [q, list] as const),
      ...[...typed].reverse().map((q) => [q, changed] as const),
    ])
      for (const statusFilter of ['all', 'failed']) {
        const filters = { ...ALL, searchQuery: query, statusFilter }
        expect(ids(index.rows(rows, filters, 'start_time', 'desc'))).toEqual(
          ids(sortRecordings(filterRecordings(rows, filters), 'start_time', 'desc')),
        )
      }
  })

  it('never finds a text across the end of the topic and the start of the file id', () => {
    const list = [rec('cd-file', { meeting_name: 'ab' }), rec('x', { meeting_name: 'a\u0000cd' })]
    const index = new CatalogueIndex()
    for (const searchQuery of ['bcd', 'b\u0000c', 'a\u0000c', '\u0000'])
      expect(ids(index.rows(list, { ...ALL, searchQuery }, 'start_time', 'desc'))).toEqual(
        ids(filterRecordings(list, { ...ALL, searchQuery })),
      )
  })

  it('follows status changes and notices a list with other rows', () => {
    const index = new CatalogueIndex()
    const list = catalogue(50, 3)
    const failed: RecordingFilters = { ...ALL, statusFilter: 'failed' }
    index.rows(list, failed, 'meeting_name', 'asc')

    const changed = list.map((r, i): Recording => (i % 2 ? { ...r, download_status: 'failed' } : r))
    expect(ids(index.rows(changed, failed, 'meeting_name', 'asc'))).toEqual(
      ids(sortRecordings(filterRecordings(changed, failed), 'meeting_name', 'asc')),
    )

    const renamed = changed.map((r, i) => (i === 0 ? { ...r, meeting_name: '0 first' } : r))
    const grown = [...renamed, rec('new-row', { meeting_name: '0 zero' })]
    for (const next of [renamed, grown])
      expect(ids(index.rows(next, ALL, 'meeting_name', 'asc'))).toEqual(
        ids(sortRecordings(next, 'meeting_name', 'asc')),
      )
  })
})
