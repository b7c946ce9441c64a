import { memo, useCallback } from 'react'
import { Moon, RefreshCw, Sun } from 'lucide-react'
import { useAuthStore, useRecordingsStore, useSettingsStore } from '../stores'
import { tabTitle } from './tabs'

function SyncNowButton() {
  const syncing = useRecordingsStore((s) => s.syncing)
  const syncRecordingsNow = useRecordingsStore((s) => s.syncRecordingsNow)

  const onSync = useCallback(async () => {
    try {
      await syncRecordingsNow()
    } catch (error) {
      window.alert(String(error))
    }
  }, [syncRecordingsNow])

  return (
    <button
      type="button"
      onClick={onSync}
      disabled={syncing}
      className="flex items-center gap-2 rounded-lg border border-slate-200 bg-white px-3 py-1.5 text-xs font-semibold shadow-sm transition hover:bg-slate-50 active:scale-95 disabled:opacity-60 dark:border-slate-800 dark:bg-slate-900 dark:hover:bg-slate-800"
    >
      <RefreshCw size={14} className={syncing ? 'animate-spin text-blue-500' : ''} />
      {syncing ? 'Syncing...' : 'Sync Now'}
    </button>
  )
}

// Saves the store's record with the other theme; the page follows only when
// the save answers true.
function ThemeToggle() {
  const dark = useSettingsStore((s) => s.settings?.theme === 'dark')
  const onToggle = useCallback(() => {
    const { settings, saveSettings } = useSettingsStore.getState()
    if (settings === null) return
    void saveSettings({ ...settings, theme: settings.theme === 'dark' ? 'light' : 'dark' })
  }, [])

  return (
    <button
      type="button"
      aria-label="Toggle theme"
      data-testid="theme-toggle"
      onClick={onToggle}
      className="flex size-[2.125rem] items-center justify-center rounded-lg border border-slate-200 bg-white shadow-sm transition hover:bg-slate-50 active:scale-95 dark:border-slate-800 dark:bg-slate-900 dark:hover:bg-slate-800"
    >
      {dark ? <Sun size={16} className="text-amber-400" /> : <Moon size={16} className="text-slate-500" />}
    </button>
  )
}

export const Header = memo(function Header({ activeTab }: { activeTab: string }) {
  const connected = useAuthStore((s) => s.connected)
  return (
    <header className="flex h-16 shrink-0 items-center justify-between border-b border-slate-200/80 bg-white/40 px-8 backdrop-blur-md dark:border-slate-800/40 dark:bg-[#08090d]/40">
      <h2 className="text-lg font-bold">{tabTitle(activeTab)}</h2>
      <div className="flex items-center gap-3">
        {connected && <SyncNowButton />}
        <ThemeToggle />
      </div>
    </header>
  )
})
