import type { DownloadProgress, Recording } from '../types'
import { coalesced } from './coalesced'
import { useDownloadsStore } from './downloadsStore'
import { showNotification } from './notifications'
import { useRecordingsStore } from './recordingsStore'

const TERMINAL = new Set(['completed', 'failed', 'paused'])

// Each refetch of the whole catalogue is answered on the host's main thread,
// and a bulk download ends a job many times a second: the refetches that the
// events ask for are merged, one a second at most, the last one after the
// last event. The rows themselves change with each event.
const REFETCH_GAP_MS = 1000
const refetchRecordings = coalesced(() => useRecordingsStore.getState().fetchRecordings(), REFETCH_GAP_MS)
const refetchStats = coalesced(() => useRecordingsStore.getState().fetchStats(), REFETCH_GAP_MS)

function withJob(jobs: Map<string, DownloadProgress>, progress: DownloadProgress): Map<string, DownloadProgress> {
  const next = new Map(jobs)
  if (TERMINAL.has(progress.status)) next.delete(progress.id)
  else next.set(progress.id, progress)
  return next
}

// Only the row with the payload's id gets a new object, so views memoised on
// the other rows keep their work; an unknown id keeps the very same list.
function withRowProgress(recordings: Recording[], progress: DownloadProgress): Recording[] {
  const index = recordings.findIndex((r) => r.id === progress.id)
  if (index < 0) return recordings
  const next = recordings.slice()
  next[index] = { ...recordings[index], download_status: progress.status, download_progress: progress.progress }
  return next
}

export function handleDownloadProgress(progress: DownloadProgress): void {
  const downloads = useDownloadsStore.getState()
  if (!TERMINAL.has(progress.status) || downloads.activeJobs.has(progress.id)) {
    useDownloadsStore.setState({ activeJobs: withJob(downloads.activeJobs, progress) })
  }

  const recordingsStore = useRecordingsStore.getState()
  const recordings = withRowProgress(recordingsStore.recordings, progress)
  if (recordings !== recordingsStore.recordings) useRecordingsStore.setState({ recordings })

  if (!TERMINAL.has(progress.status)) return
  refetchRecordings()
  refetchStats()

  const name = recordings.find((r) => r.id === progress.id)?.meeting_name || 'Meeting recording'
  if (progress.status === 'completed') {
    showNotification('Download Complete', `Successfully downloaded: ${name}`)
  } else if (progress.status === 'failed') {
    showNotification('Download Failed', `Failed to download: ${name}. ${progress.error_message ?? ''}`)
  }
}

export function handleSyncComplete(count: number): void {
  refetchRecordings()
  refetchStats()
  void useRecordingsStore.getState().fetchSyncHistory()
  showNotification('Sync Complete', count > 0 ? `Found and added ${count} new recordings.` : 'No new recordings found.')
}
