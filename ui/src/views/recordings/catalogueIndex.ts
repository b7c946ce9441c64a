import type { Recording } from '../../types'
import {
  matchesTypeFilter,
  type RecordingFilters,
  type SortDirection,
  type SortKey,
} from './recordingList'

const collator = new Intl.Collator()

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

// Collation ranks of the distinct texts: rows share a rank when the collator
// calls their texts equal, so ordering by rank is ordering by the collator.
function textRanks(values: readonly string[]): Float64Array {
  const distinct = [...new Set(values)].sort(collator.compare)
  const rankOf = new Map<string, number>()
  let rank = 0
  for (let i = 0; i < distinct.length; i++) {
    if (i > 0 && collator.compare(distinct[i - 1], distinct[i]) !== 0) rank = i
    rankOf.set(distinct[i], rank)
  }
  const ranks = new Float64Array(values.length)
  for (let i = 0; i < values.length; i++) ranks[i] = rankOf.get(values[i]) as number
  return ranks
}

interface KeyColumn {
  values: Float64Array
  absent: Uint8Array
}

function keyColumn(recordings: readonly Recording[], key: SortKey): KeyColumn {
  const n = recordings.length
  const absent = new Uint8Array(n)
  const raw: unknown[] = new Array(n)
  for (let i = 0; i < n; i++) {
    const v = recordings[i][key]
    raw[i] = v
    absent[i] = v === null || v === undefined ? 1 : 0
  }
  if (key === 'meeting_name' || key === 'start_time') {
    const texts = raw.map((v, i) => (absent[i] ? '' : String(v)))
    return { values: textRanks(texts), absent }
  }
  return { values: Float64Array.from(raw, (v, i) => (absent[i] ? 0 : Number(v))), absent }
}

function sortedOrder(column: KeyColumn, direction: SortDirection): Int32Array {
  const { values, absent } = column
  const sign = direction === 'asc' ? 1 : -1
  const order = new Int32Array(values.length)
  for (let i = 0; i < order.length; i++) order[i] = i
  // The index breaks ties, which keeps equal keys in list order whatever the
  // engine's sort does.
  order.sort((a, b) => {
    if (absent[a] || absent[b]) return absent[a] === absent[b] ? a - b : absent[a] ? 1 : -1
    const d = sign * (values[a] - values[b])
    return d === 0 || d !== d ? a - b : d
  })
  return order
}

// Caches, for one catalogue list, the lower-cased search texts and each sort
// order, so that a keystroke is one pass over the rows and a change of sort
// is an integer sort. Answers exactly what filterRecordings followed by
// sortRecordings answer.
export class CatalogueIndex {
  private source: readonly Recording[] = []
  private names: string[] = []
  private ids: string[] = []
  private types: string[] = []
  private columns = new Map<SortKey, KeyColumn>()
  private orders = new Map<string, Int32Array>()

  private use(recordings: readonly Recording[]): void {
    if (recordings === this.source) return
    if (!sameImmutableFields(this.source, recordings)) {
      this.names = recordings.map((r) => (r.meeting_name ?? '').toLowerCase())
      this.ids = recordings.map((r) => (r.id ?? '').toLowerCase())
      this.types = recordings.map((r) => (r.recording_type ?? '').toLowerCase())
      this.columns.clear()
      this.orders.clear()
    }
    this.source = recordings
  }

  private order(key: SortKey, direction: SortDirection): Int32Array {
    const name = `${key} ${direction}`
    let order = this.orders.get(name)
    if (!order) {
      let column = this.columns.get(key)
      if (!column) {
        column = keyColumn(this.source, key)
        this.columns.set(key, column)
      }
      order = sortedOrder(column, direction)
      this.orders.set(name, order)
    }
    return order
  }

  rows(recordings: readonly Recording[], filters: RecordingFilters, key: SortKey, direction: SortDirection): Recording[] {
    this.use(recordings)
    const order = this.order(key, direction)
    const query = filters.searchQuery.toLowerCase()
    const { statusFilter, typeFilter } = filters
    const out: Recording[] = []
    for (let k = 0; k < order.length; k++) {
      const i = order[k]
      if (query !== '' && !this.names[i].includes(query) && !this.ids[i].includes(query)) continue
      const r = recordings[i]
      if (statusFilter !== 'all' && r.download_status !== statusFilter) continue
      if (typeFilter !== 'all' && !matchesTypeFilter(this.types[i], typeFilter)) continue
      out.push(r)
    }
    return out
  }
}
