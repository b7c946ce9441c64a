// The back end's commands, as its dispatcher's table lists them: the
// arguments each reads and the value it answers with. A command that only
// reports success answers true. `invoke` takes its types from here, so a
// misspelt command or argument does not compile.

import type { AppLog, DashboardStats, DownloadProgress, Recording, Settings, SyncHistory } from '../types'

type NoArgs = Record<string, never>

interface Command<Args, Answer> {
  args: Args
  answer: Answer
}

export interface Commands {
  get_settings: Command<NoArgs, Settings>
  save_settings: Command<{ settings: Settings }, true>
  connect_zoom: Command<NoArgs, true>
  disconnect_zoom: Command<NoArgs, true>
  get_auth_status: Command<NoArgs, boolean>
  get_recordings: Command<NoArgs, Recording[]>
  get_sync_history: Command<NoArgs, SyncHistory[]>
  get_app_logs: Command<{ limit: number }, AppLog[]>
  clear_app_logs: Command<NoArgs, true>
  get_dashboard_stats: Command<NoArgs, DashboardStats>
  start_download: Command<{ id: string }, true>
  pause_download: Command<{ id: string }, true>
  bulk_pause: Command<{ ids: string[] }, true>
  bulk_download: Command<{ ids: string[] }, true>
  retry_failed_downloads: Command<NoArgs, true>
  // The number of recordings the listing held (the history row's records_found).
  sync_recordings_now: Command<NoArgs, number>
  open_file_path: Command<{ path: string }, true>
  // The chosen folder; null when the picker was closed without one.
  select_directory: Command<NoArgs, string | null>
}

export type CommandName = keyof Commands
export type CommandAnswer<N extends CommandName> = Commands[N]['answer']

// The arguments after the name: optional for a command that reads none.
export type CommandArgs<N extends CommandName> = NoArgs extends Commands[N]['args']
  ? [args?: Commands[N]['args']]
  : [args: Commands[N]['args']]

// The events the host emits and the payload of each.
export interface Events {
  'download-progress': DownloadProgress
  // The number of recordings a scheduled synchronisation listed.
  'sync-complete': number
}

export type EventName = keyof Events
