import type { DownloadProgress, Recording } from '../../types'

export interface InterruptedLists {
  paused: Recording[]
  failed: Recording[]
  // Every paused row before every failed one, each in the list's order.
  rows: Recording[]
}

export function interruptedLists(recordings: readonly Recording[]): InterruptedLists {
  const paused = recordings.filter((r) => r.download_status === 'paused')
  const failed = recordings.filter((r) => r.download_status === 'failed')
  return { paused, failed, rows: [...paused, ...failed] }
}

// Jobs in the order in which their ids were first added.
export function jobList(activeJobs: ReadonlyMap<string, DownloadProgress>): DownloadProgress[] {
  return [...activeJobs.values()]
}

export function recordsById(recordings: readonly Recording[]): Map<string, Recording> {
  const byId = new Map<string, Recording>()
  for (const r of recordings) if (!byId.has(r.id)) byId.set(r.id, r)
  return byId
}
