import type { Recording, SyncHistory } from '../../types'

// The catalogue holds no download time: these are the completed recordings
// of the newest meetings, in the list's order.
export function recentCompleted(recordings: Recording[], count = 3): Recording[] {
  const found: Recording[] = []
  for (const recording of recordings) {
    if (recording.download_status !== 'completed') continue
    found.push(recording)
    if (found.length === count) break
  }
  return found
}

export function listedBytes(recordings: Recording[]): number {
  let total = 0
  for (const recording of recordings) total += recording.file_size
  return total
}

export function storedShare(storedBytes: number, listed: number): number {
  return listed > 0 ? (storedBytes / listed) * 100 : 0
}

// Downloaded files over the records in the list, not over the catalogue's total.
export function downloadedShare(downloadedFiles: number, listedCount: number): number {
  return listedCount > 0 ? (downloadedFiles / listedCount) * 100 : 0
}

// The five newest entries, oldest first (the list arrives newest first).
export function chartEntries(history: SyncHistory[]): SyncHistory[] {
  return history.slice(0, 5).reverse()
}

export function activityEntries(history: SyncHistory[]): SyncHistory[] {
  return history.slice(0, 3)
}
