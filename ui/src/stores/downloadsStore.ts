import { create } from 'zustand'
import { invoke, listen } from '../bridge'
import type { CommandArgs, CommandName } from '../bridge/commands'
import type { DownloadProgress } from '../types'
import { handleDownloadProgress, handleSyncComplete } from './events'
import { requestNotificationPermission } from './notifications'

export interface DownloadsState {
  // Keys keep the order in which their ids were first added.
  activeJobs: Map<string, DownloadProgress>
  listenerInitialized: boolean
  initListener: () => void
  startDownload: (id: string) => Promise<void>
  pauseDownload: (id: string) => Promise<void>
  bulkDownload: (ids: string[]) => Promise<void>
  bulkPause: (ids: string[]) => Promise<void>
  retryFailed: () => Promise<void>
}

// None of the download actions refetches: the events bring the changes.
async function run<N extends CommandName>(name: N, ...args: CommandArgs<N>): Promise<void> {
  try {
    await invoke(name, ...args)
  } catch (error) {
    console.error(error)
  }
}

export const useDownloadsStore = create<DownloadsState>()((set, get) => ({
  activeJobs: new Map(),
  listenerInitialized: false,

  initListener: () => {
    if (get().listenerInitialized) return
    requestNotificationPermission()
    // Not awaited: the subscriptions hold for the life of the page.
    listen('download-progress', handleDownloadProgress).catch((error) => console.error(error))
    listen('sync-complete', handleSyncComplete).catch((error) => console.error(error))
    set({ listenerInitialized: true })
  },

  startDownload: (id) => run('start_download', { id }),
  pauseDownload: (id) => run('pause_download', { id }),
  bulkDownload: (ids) => run('bulk_download', { ids }),
  bulkPause: (ids) => run('bulk_pause', { ids }),
  retryFailed: () => run('retry_failed_downloads'),
}))
