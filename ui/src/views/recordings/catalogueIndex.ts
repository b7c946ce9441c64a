import type { Recording } from '../../types'
import {
  collator,
  effectivePage,
  hasActiveFilters,
  isAbsentValue,
  PAGE_SIZE,
  passesFilters,
  TEXT_KEYS,
  type RecordingFilters,
  type SortDirection,
  type SortKey,
} from './recordingList'

const SEPARATOR = '\u0000'
const KEPT_SEARCHES = 32

const IMMUTABLE_FIELDS = ['id', 'meeting_name', 'start_time', 'duration', 'file_size', 'recording_type'] as const

// Every download-progress event hands out a new list in which only status
// and progress changed; the sort orders stay valid as long as these fields
// are the same row by row.
function sameImmutableFields(a: readonly Recording[], b: readonly Recording[]): boolean {
  if (a.length !== b.length) return false
  for (let i = 0; i < a.length; i++) {
    const ra = a[i]
    const rb = b[i]
    if (ra === rb) continue
    for (const field of IMMUTABLE_FIELDS) if (ra[field] !== rb[field]) return false
  }
  return true
}

// Texts of one form, such as times in RFC 3339, often collate in code-unit
// order; then a check of each neighbour proves the order, with far fewer
// collator calls than a sort by the collator.
function collationSorted(texts: string[]): string[] {
  const byCodeUnit = [...texts].sort()
  for (let d = 1; d < byCodeUnit.length; d++)
    if (collator.compare(byCodeUnit[d - 1], byCodeUnit[d]) > 0) return texts.sort(collator.compare)
  return byCodeUnit
}

// Ranks in ascending order: rows whose values compare equal share a rank, so
// ordering by rank is ordering by value. Absent rows keep rank 0 and are
// told apart by their flag.
function textRanks(recordings: readonly Recording[], key: SortKey, absent: Uint8Array): Float64Array {
  const n = recordings.length
  // Rows of one text form a chain: the map holds the last row, next[] the
  // row before it. No array per distinct text.
  const lastRow = new Map<string, number>()
  const next = new Int32Array(n).fill(-1)
  for (let i = 0; i < n; i++) {
    if (absent[i]) continue
    const text = String(recordings[i][key])
    const last = lastRow.get(text)
    if (last !== undefined) next[i] = last
    lastRow.set(text, i)
  }
  const distinct = collationSorted([...lastRow.keys()])
  const ranks = new Float64Array(n)
  let rank = 0
  for (let d = 0; d < distinct.length; d++) {
    if (d > 0 && collator.compare(distinct[d - 1], distinct[d]) !== 0) rank = d
    for (let i = lastRow.get(distinct[d]) as number; i >= 0; i = next[i]) ranks[i] = rank
  }
  return ranks
}

function numberRanks(recordings: readonly Recording[], key: SortKey, absent: Uint8Array): Float64Array {
  const n = recordings.length
  const values = new Float64Array(n)
  for (let i = 0; i < n; i++) values[i] = absent[i] ? 0 : Number(recordings[i][key])
  const distinct = Float64Array.from(values).sort()
  const ranks = new Float64Array(n)
  for (let i = 0; i < n; i++) {
    let lo = 0
    let hi = n - 1
    while (lo < hi) {
      const mid = (lo + hi) >>> 1
      if (distinct[mid] < values[i]) lo = mid + 1
      else hi = mid
    }
    ranks[i] = lo
  }
  return ranks
}

// Each row's rank under one key, and whether its value is absent.
interface KeyColumn {
  ranks: Float64Array
  absent: Uint8Array
  maxRank: number
}

function keyColumn(recordings: readonly Recording[], key: SortKey): KeyColumn {
  const n = recordings.length
  const absent = new Uint8Array(n)
  for (let i = 0; i < n; i++) absent[i] = isAbsentValue(recordings[i][key], key) ? 1 : 0
  const ranks = TEXT_KEYS.has(key) ? textRanks(recordings, key, absent) : numberRanks(recordings, key, absent)
  let maxRank = 0
  for (let i = 0; i < n; i++) if (!absent[i] && ranks[i] > maxRank) maxRank = ranks[i]
  return { ranks, absent, maxRank }
}

// Sorts one number per row, rank × n + row index, with the engine's native
// numeric sort: the index keeps equal keys in list order, and absent values
// take a rank beyond every other in both directions.
function sortedOrder({ ranks, absent, maxRank }: KeyColumn, direction: SortDirection): Int32Array {
  const n = ranks.length
  const keys = new Float64Array(n)
  for (let i = 0; i < n; i++) {
    const rank = absent[i] ? maxRank + 1 : direction === 'asc' ? ranks[i] : maxRank - ranks[i]
    keys[i] = rank * n + i
  }
  keys.sort()
  const order = new Int32Array(n)
  for (let k = 0; k < n; k++) order[k] = keys[k] % n
  return order
}

// Caches, for one catalogue list, the lower-cased search texts, the rows each
// recent search text found and each sort order, so that a keystroke tests at
// most the rows that the text before it found, and a change of sort is an
// integer sort. Answers exactly what filtering the list and then sorting it
// with the plain comparator of its tests answer.
export class CatalogueIndex {
  private source: readonly Recording[] = []
  private names: string[] = []
  private ids: string[] = []
  // Each row's topic and file id in lower case, joined by a character that a
  // search text without it cannot span.
  private texts: string[] = []
  // Each row's recording type in lower case, as a number into distinctTypes.
  private typeIds = new Int32Array(0)
  private distinctTypes: string[] = []
  private columns = new Map<SortKey, KeyColumn>()
  private orders = new Map<string, Int32Array>()
  private searches = new Map<string, Int32Array>()

  private use(recordings: readonly Recording[]): void {
    if (recordings === this.source) return
    if (!sameImmutableFields(this.source, recordings)) {
      this.names = recordings.map((r) => (r.meeting_name ?? '').toLowerCase())
      this.ids = recordings.map((r) => (r.id ?? '').toLowerCase())
      const types = recordings.map((r) => (r.recording_type ?? '').toLowerCase())
      this.texts = this.names.map((name, i) => name + SEPARATOR + this.ids[i])
      const typeIds = new Map<string, number>()
      this.typeIds = Int32Array.from(types, (t) => {
        if (!typeIds.has(t)) typeIds.set(t, typeIds.size)
        return typeIds.get(t) as number
      })
      this.distinctTypes = [...typeIds.keys()]
      this.columns.clear()
      this.orders.clear()
      this.searches.clear()
    }
    this.source = recordings
  }

  private column(key: SortKey): KeyColumn {
    let column = this.columns.get(key)
    if (!column) {
      column = keyColumn(this.source, key)
      this.columns.set(key, column)
    }
    return column
  }

  private order(key: SortKey, direction: SortDirection): Int32Array {
    const name = `${key} ${direction}`
    let order = this.orders.get(name)
    if (!order) {
      order = sortedOrder(this.column(key), direction)
      this.orders.set(name, order)
    }
    return order
  }

  // The orders of every key and direction, one step each, to be run ahead of
  // a click on a head while the page is idle: on a large catalogue collating
  // and sorting are the costly parts of a change of sort.
  preparationSteps(recordings: readonly Recording[]): (() => void)[] {
    const keys: SortKey[] = ['meeting_name', 'file_size', 'duration', 'start_time']
    return keys.flatMap((key) =>
      (['desc', 'asc'] as const).map((direction) => () => {
        this.use(recordings)
        this.order(key, direction)
      }),
    )
  }

  // Which rows pass the filters (a flag per row, in list order) and how many.
  private passing(recordings: readonly Recording[], filters: RecordingFilters): { passes: Uint8Array; total: number } {
    const candidates = this.searchMatches(filters.searchQuery.toLowerCase())
    const passes = new Uint8Array(recordings.length)
    let total = 0
    // The status and type tests are asked once for each status word and type
    // that the rows hold, not once a row: 1 passes, -1 fails, 0 not asked yet.
    const verdicts = new Map<string, Int8Array>()
    const test = (i: number) => {
      const status = recordings[i].download_status
      let byType = verdicts.get(status)
      if (!byType) {
        byType = new Int8Array(this.distinctTypes.length)
        verdicts.set(status, byType)
      }
      const t = this.typeIds[i]
      if (byType[t] === 0) byType[t] = passesFilters('', '', this.distinctTypes[t], status, '', filters) ? 1 : -1
      if (byType[t] === 1) {
        passes[i] = 1
        total++
      }
    }
    if (candidates === null) for (let i = 0; i < recordings.length; i++) test(i)
    else for (let c = 0; c < candidates.length; c++) test(candidates[c])
    return { passes, total }
  }

  // Every row that passes the filters, in sorted order.
  rows(
    recordings: readonly Recording[],
    filters: RecordingFilters,
    key: SortKey,
    direction: SortDirection,
  ): Recording[] {
    this.use(recordings)
    const order = this.order(key, direction)
    const { passes } = this.passing(recordings, filters)
    const out: Recording[] = []
    for (let k = 0; k < order.length; k++) if (passes[order[k]]) out.push(recordings[order[k]])
    return out
  }

  // One page of those rows and their number, without building the whole
  // list; a page beyond the last shows the last.
  page(
    recordings: readonly Recording[],
    filters: RecordingFilters,
    key: SortKey,
    direction: SortDirection,
    page: number,
  ): CataloguePage {
    this.use(recordings)
    const order = this.order(key, direction)
    if (!hasActiveFilters(filters)) {
      const shown = effectivePage(page, order.length)
      const start = (shown - 1) * PAGE_SIZE
      const rows = Array.from(order.subarray(start, start + PAGE_SIZE), (i) => recordings[i])
      return { rows, total: order.length, page: shown }
    }
    const { passes, total } = this.passing(recordings, filters)
    const shown = effectivePage(page, total)
    const start = (shown - 1) * PAGE_SIZE
    const rows: Recording[] = []
    for (let k = 0, seen = 0; k < order.length && rows.length < PAGE_SIZE; k++) {
      if (!passes[order[k]]) continue
      if (seen >= start) rows.push(recordings[order[k]])
      seen++
    }
    return { rows, total, page: shown }
  }

  // The rows, in list order, whose topic or file id contains the search text
  // (already in lower case); null when the text is empty. A keystroke that
  // extends an earlier text only tests that text's rows, and the texts met
  // last are kept, so deleting back to them costs nothing.
  private searchMatches(query: string): Int32Array | null {
    if (query === '') return null
    const known = this.searches.get(query)
    if (known) return known
    let from: Int32Array | null = null
    for (const [text, rows] of this.searches)
      if (query.includes(text) && (from === null || rows.length < from.length)) from = rows
    const matches: number[] = []
    const test = query.includes(SEPARATOR)
      ? (i: number) => this.names[i].includes(query) || this.ids[i].includes(query)
      : (i: number) => this.texts[i].includes(query)
    if (from === null) {
      for (let i = 0; i < this.texts.length; i++) if (test(i)) matches.push(i)
    } else {
      for (let c = 0; c < from.length; c++) if (test(from[c])) matches.push(from[c])
    }
    const found = Int32Array.from(matches)
    if (this.searches.size >= KEPT_SEARCHES) this.searches.delete(this.searches.keys().next().value as string)
    this.searches.set(query, found)
    return found
  }
}

export interface CataloguePage {
  rows: Recording[]
  total: number
  page: number
}
