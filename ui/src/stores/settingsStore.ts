import { create } from 'zustand'
import { invoke } from '../bridge'
import type { Settings } from '../types'

export interface SettingsState {
  settings: Settings | null
  loading: boolean
  fetchSettings: () => Promise<void>
  saveSettings: (settings: Settings) => Promise<boolean>
  selectDirectory: () => Promise<void>
  applyTheme: (theme: string) => void
}

// Store listeners run inside the update that calls them. This is true only
// while a folder pick puts its folder into the record, so that a listener
// can tell a pick's update from a fetch's or a save's, however many picks,
// fetches and saves are outstanding.
let applyingFolderPick = false
export const isFolderPickUpdate = (): boolean => applyingFolderPick

export const useSettingsStore = create<SettingsState>()((set, get) => ({
  settings: null,
  loading: false,

  fetchSettings: async () => {
    set({ loading: true })
    try {
      const settings = await invoke('get_settings')
      set({ settings, loading: false })
      get().applyTheme(settings.theme)
    } catch (error) {
      console.error(error)
      set({ loading: false })
    }
  },

  saveSettings: async (settings) => {
    set({ loading: true })
    try {
      const saved = await invoke('save_settings', { settings })
      if (saved === true) {
        set({ settings })
        get().applyTheme(settings.theme)
      }
      set({ loading: false })
      return saved
    } catch (error) {
      console.error(error)
      set({ loading: false })
      return false
    }
  },

  // The folder only replaces the store's copy; it is saved by a later save.
  selectDirectory: async () => {
    try {
      const folder = await invoke('select_directory')
      const current = get().settings
      if (folder !== null && folder !== undefined && current !== null) {
        applyingFolderPick = true
        try {
          set({ settings: { ...current, download_folder: folder } })
        } finally {
          applyingFolderPick = false
        }
      }
    } catch (error) {
      console.error('Directory selection error:', error)
    }
  },

  applyTheme: (theme) => {
    document.documentElement.classList.toggle('dark', theme === 'dark')
  },
}))
