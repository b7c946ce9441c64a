import { useEffect, useMemo, useState } from 'react'
import { useLogsStore } from '../stores'
import { filterLogs, INITIAL_LOG_FILTERS, type LogFilters } from './logs/logFilter'
import { LogsTable } from './logs/LogsTable'
import { LogsToolbar } from './logs/LogsToolbar'

// Shows the newest 100 entries; new ones appear after Refresh or when the
// view is shown again.
export default function LogsView() {
  const logs = useLogsStore((s) => s.logs)
  const [filters, setFilters] = useState<LogFilters>(INITIAL_LOG_FILTERS)

  useEffect(() => {
    void useLogsStore.getState().fetchLogs(100)
  }, [])

  const rows = useMemo(() => filterLogs(logs, filters), [logs, filters])

  return (
    <div className="flex flex-col gap-4">
      <LogsToolbar filters={filters} onChange={(fields) => setFilters((f) => ({ ...f, ...fields }))} />
      <LogsTable rows={rows} nothingFetched={logs.length === 0} />
    </div>
  )
}
