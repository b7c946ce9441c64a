import { create } from 'zustand'
import { invoke } from '../bridge'
import type { DashboardStats, Recording, SyncHistory } from '../types'

export interface RecordingsState {
  recordings: Recording[]
  syncHistory: SyncHistory[]
  stats: DashboardStats | null
  loading: boolean
  syncing: boolean
  searchQuery: string
  statusFilter: string
  typeFilter: string
  selectedIds: string[]
  fetchRecordings: () => Promise<void>
  fetchSyncHistory: () => Promise<void>
  fetchStats: () => Promise<void>
  syncRecordingsNow: () => Promise<void>
  setSearchQuery: (query: string) => void
  setStatusFilter: (filter: string) => void
  setTypeFilter: (filter: string) => void
  toggleSelect: (id: string) => void
  toggleSelectAll: (ids: string[]) => void
  clearSelection: () => void
}

export const useRecordingsStore = create<RecordingsState>()((set, get) => ({
  recordings: [],
  syncHistory: [],
  stats: null,
  loading: false,
  syncing: false,
  searchQuery: '',
  statusFilter: 'all',
  typeFilter: 'all',
  selectedIds: [],

  fetchRecordings: async () => {
    set({ loading: true })
    try {
      const recordings = await invoke('get_recordings')
      set({ recordings, loading: false })
    } catch (error) {
      console.error(error)
      set({ loading: false })
    }
  },

  fetchSyncHistory: async () => {
    try {
      const syncHistory = await invoke('get_sync_history')
      set({ syncHistory })
    } catch (error) {
      console.error(error)
    }
  },

  fetchStats: async () => {
    try {
      const stats = await invoke('get_dashboard_stats')
      set({ stats })
    } catch (error) {
      console.error(error)
    }
  },

  // The failure text is passed on so that the shell can show it; nothing is
  // refetched then.
  syncRecordingsNow: async () => {
    set({ syncing: true })
    try {
      await invoke('sync_recordings_now')
      await get().fetchRecordings()
      await get().fetchStats()
      await get().fetchSyncHistory()
    } catch (error) {
      console.error('Manual sync error:', error)
      throw error
    } finally {
      set({ syncing: false })
    }
  },

  setSearchQuery: (searchQuery) => set({ searchQuery }),
  setStatusFilter: (statusFilter) => set({ statusFilter }),
  setTypeFilter: (typeFilter) => set({ typeFilter }),

  toggleSelect: (id) => {
    const { selectedIds } = get()
    set({
      selectedIds: selectedIds.includes(id) ? selectedIds.filter((s) => s !== id) : [...selectedIds, id],
    })
  },

  // Every given id already selected (an empty list counts): those ids are
  // removed. Otherwise the ones not yet selected are appended in order.
  toggleSelectAll: (ids) => {
    const { selectedIds } = get()
    const selected = new Set(selectedIds)
    if (ids.every((id) => selected.has(id))) {
      if (ids.length === 0) return
      const removed = new Set(ids)
      set({ selectedIds: selectedIds.filter((id) => !removed.has(id)) })
      return
    }
    const added: string[] = []
    for (const id of ids) {
      if (!selected.has(id)) {
        selected.add(id)
        added.push(id)
      }
    }
    set({ selectedIds: [...selectedIds, ...added] })
  },

  clearSelection: () => set({ selectedIds: [] }),
}))
