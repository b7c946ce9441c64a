import type { DownloadProgress, Recording } from '../types'
import { useDownloadsStore } from './downloadsStore'
import { showNotification } from './notifications'
import { useRecordingsStore } from './recordingsStore'

const TERMINAL = new Set(['completed', 'failed', 'paused'])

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
  void recordingsStore.fetchRecordings()
  void recordingsStore.fetchStats()

  const name = recordings.find((r) => r.id === progress.id)?.meeting_name || 'Meeting recording'
  if (progress.status === 'completed') {
    showNotification('Download Complete', `Successfully downloaded: ${name}`)
  } else if (progress.status === 'failed') {
    showNotification('Download Failed', `Failed to download: ${name}. ${progress.error_message ?? ''}`)
  }
}

export function handleSyncComplete(count: number): void {
  const recordingsStore = useRecordingsStore.getState()
  void recordingsStore.fetchRecordings()
  void recordingsStore.fetchStats()
  void recordingsStore.fetchSyncHistory()
  showNotification('Sync Complete', count > 0 ? `Found and added ${count} new recordings.` : 'No new recordings found.')
}
