import { create } from 'zustand'
import { invoke } from '../bridge'
import type { AppLog } from '../types'

export interface LogsState {
  logs: AppLog[]
  loading: boolean
  fetchLogs: (limit?: number) => Promise<void>
  clearLogs: () => Promise<void>
}

export const useLogsStore = create<LogsState>()((set) => ({
  logs: [],
  loading: false,

  fetchLogs: async (limit = 100) => {
    set({ loading: true })
    try {
      const logs = await invoke('get_app_logs', { limit })
      set({ logs, loading: false })
    } catch (error) {
      console.error(error)
      set({ loading: false })
    }
  },

  clearLogs: async () => {
    set({ loading: true })
    try {
      await invoke('clear_app_logs')
      set({ logs: [], loading: false })
    } catch (error) {
      console.error(error)
      set({ loading: false })
    }
  },
}))
