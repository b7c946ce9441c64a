import { useEffect } from 'react'
import { useRecordingsStore } from '../../stores'
import type { SetActiveTab } from '../../types'
import { CounterCards } from './CounterCards'
import { RecentDownloads } from './RecentDownloads'
import { StorageCard } from './StorageCard'
import { SyncActivity } from './SyncActivity'
import { TrendChart } from './TrendChart'

// Each card reads only its own slice of the recordings store, so an event
// redraws just the cards whose inputs changed.
export default function DashboardView({ setActiveTab }: { setActiveTab: SetActiveTab }) {
  useEffect(() => {
    const { fetchStats, fetchSyncHistory, fetchRecordings } = useRecordingsStore.getState()
    void fetchStats()
    void fetchSyncHistory()
    void fetchRecordings()
  }, [])

  return (
    <div data-testid="dashboard" className="space-y-6">
      <CounterCards />
      <div className="grid grid-cols-3 gap-6">
        <TrendChart />
        <StorageCard />
      </div>
      <div className="grid grid-cols-2 gap-6">
        <RecentDownloads setActiveTab={setActiveTab} />
        <SyncActivity />
      </div>
    </div>
  )
}
