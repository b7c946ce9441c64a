// Records as the back end sends them. The page keeps them as received and
// never checks their fields; the unions list the only words the back end
// writes.

export interface Settings {
  client_id: string | null
  client_secret: string | null
  redirect_uri: string
  download_folder: string
  auto_sync_interval: string
  parallel_downloads: number
  retry_attempts: number
  file_naming_pattern: string
  theme: string
  sync_history_limit: number
}

export type DownloadStatus = 'pending' | 'downloading' | 'paused' | 'completed' | 'failed'
// A download's status in its progress events: never "pending".
export type JobStatus = Exclude<DownloadStatus, 'pending'>
export type SyncStatus = 'success' | 'failed'
export type LogCategory = 'auth' | 'sync' | 'download'
export type LogLevel = 'info' | 'success' | 'error'

export interface Recording {
  id: string
  meeting_id: string
  meeting_name: string
  host: string
  start_time: string
  duration: number
  file_size: number
  recording_type: string
  download_status: DownloadStatus
  download_progress: number
  local_path: string | null
  download_url: string
}

export interface SyncHistory {
  id: number
  sync_time: string
  status: SyncStatus
  records_found: number
  error_message: string | null
}

export interface AppLog {
  id: number
  timestamp: string
  category: LogCategory
  level: LogLevel
  message: string
}

export interface DashboardStats {
  total_recordings: number
  downloaded_files: number
  pending_downloads: number
  failed_downloads: number
  storage_used: number
  last_sync_time: string | null
}

export interface DownloadProgress {
  id: string
  status: JobStatus
  progress: number
  bytes_downloaded: number
  total_bytes: number
  speed_bps: number
  eta_seconds: number
  error_message: string | null
}

export type TabId = 'dashboard' | 'recordings' | 'downloads' | 'settings' | 'logs' | 'about'

export type SetActiveTab = (tab: TabId) => void
