import { create } from 'zustand'
import { invoke } from '../bridge'

export interface AuthState {
  connected: boolean
  loading: boolean
  checkConnection: () => Promise<void>
  connect: () => Promise<boolean>
}

export const useAuthStore = create<AuthState>()((set) => ({
  connected: false,
  loading: false,

  checkConnection: async () => {
    try {
      const connected = await invoke('get_auth_status')
      set({ connected })
    } catch (error) {
      console.error(error)
    }
  },

  // Answers only when the browser flow has ended; the failure text is passed
  // on so that the shell can show it.
  connect: async () => {
    set({ loading: true })
    try {
      const connected = await invoke('connect_zoom')
      set({ connected, loading: false })
      return connected
    } catch (error) {
      console.error('Zoom Connection Error:', error)
      set({ loading: false })
      throw error
    }
  },
}))
