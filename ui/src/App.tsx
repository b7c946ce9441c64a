import { useLayoutEffect, useRef, useState } from 'react'
import { Header } from './components/Header'
import { Sidebar } from './components/Sidebar'
import { normaliseTab } from './components/tabs'
import { useAuthStore, useDownloadsStore, useRecordingsStore, useSettingsStore } from './stores'
import type { TabId } from './types'
import DashboardView from './views/dashboard/DashboardView'
import AboutView from './views/AboutView'
import DownloadsView from './views/DownloadsView'
import LogsView from './views/LogsView'
import RecordingsView from './views/RecordingsView'
import SettingsView from './views/SettingsView'

// Started once after the first drawing, in this order, none awaited.
function startUp(): void {
  void useAuthStore.getState().checkConnection()
  void useSettingsStore.getState().fetchSettings()
  useDownloadsStore.getState().initListener()
  void useRecordingsStore.getState().fetchRecordings()
  void useRecordingsStore.getState().fetchStats()
  void useRecordingsStore.getState().fetchSyncHistory()
}

function ActiveView({ tab, setActiveTab }: { tab: TabId; setActiveTab: (tab: TabId) => void }) {
  switch (normaliseTab(tab)) {
    case 'recordings':
      return <RecordingsView />
    case 'downloads':
      return <DownloadsView setActiveTab={setActiveTab} />
    case 'settings':
      return <SettingsView />
    case 'logs':
      return <LogsView />
    case 'about':
      return <AboutView />
    default:
      return <DashboardView setActiveTab={setActiveTab} />
  }
}

export default function App() {
  const [activeTab, setActiveTab] = useState<TabId>('dashboard')
  const started = useRef(false)
  const main = useRef<HTMLElement>(null)

  // A layout effect, so that the start-up requests go out before the first
  // view's own fetches.
  useLayoutEffect(() => {
    if (started.current) return
    started.current = true
    startUp()
  }, [])

  // The views share one scrolling area: a view that kept the previous one's
  // offset would open with its top out of sight. Reset before it is drawn.
  useLayoutEffect(() => {
    if (main.current) main.current.scrollTop = 0
  }, [activeTab])

  return (
    <div className="flex h-screen w-screen overflow-hidden bg-slate-50 text-slate-800 transition-colors duration-300 dark:bg-[#08090d] dark:text-slate-100">
      <Sidebar activeTab={activeTab} setActiveTab={setActiveTab} />
      <div className="flex min-w-0 flex-1 flex-col">
        <Header activeTab={activeTab} />
        <main ref={main} className="flex-1 overflow-y-auto px-8 py-6">
          <ActiveView key={activeTab} tab={activeTab} setActiveTab={setActiveTab} />
        </main>
      </div>
    </div>
  )
}
