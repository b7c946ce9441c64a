// Never run: `tsc -b` checks it. Each line under a @ts-expect-error must fail
// to compile, so the command map keeps rejecting what it is there to reject;
// the other lines must compile.

import { invoke, listen } from '.'
import type { AppLog, DownloadProgress, DownloadStatus, LogLevel, Recording } from '../types'

export async function callsThatCompile(): Promise<unknown[]> {
  const recordings: Recording[] = await invoke('get_recordings')
  const logs: AppLog[] = await invoke('get_app_logs', { limit: 100 })
  const folder: string | null = await invoke('select_directory')
  const connected: boolean = await invoke('get_auth_status')
  const added: number = await invoke('sync_recordings_now')
  await invoke('bulk_download', { ids: ['a', 'b'] })
  await invoke('get_settings', {})
  const stop = await listen('download-progress', (progress: DownloadProgress) => console.log(progress.status))
  return [recordings, logs, folder, connected, added, stop]
}

export async function callsThatDoNotCompile(): Promise<unknown[]> {
  // @ts-expect-error a misspelt command
  await invoke('get_recording')
  // @ts-expect-error a misspelt argument
  await invoke('get_app_logs', { limt: 100 })
  // @ts-expect-error an argument of the wrong type
  await invoke('start_download', { id: 7 })
  // @ts-expect-error a missing argument
  await invoke('open_file_path')
  // @ts-expect-error an argument the command does not read
  await invoke('get_settings', { limit: 1 })
  // @ts-expect-error an argument besides the one the command reads
  await invoke('pause_download', { id: 'a', ids: ['a'] })
  // @ts-expect-error the answer is a list of recordings, not of log rows
  const logs: AppLog[] = await invoke('get_recordings')
  // @ts-expect-error the answer is a folder or null
  const folder: string = await invoke('select_directory')
  // @ts-expect-error a download status the back end never writes
  const status: DownloadStatus = 'queued'
  // @ts-expect-error a log level the back end never writes
  const level: LogLevel = 'warn'
  // @ts-expect-error a misspelt event
  await listen('download-progres', () => {})
  // @ts-expect-error the payload of "sync-complete" is a number
  await listen('sync-complete', (count: string) => console.log(count))
  return [logs, folder, status, level]
}
