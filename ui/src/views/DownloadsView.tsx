import { useMemo } from 'react'
import { useDownloadsStore, useRecordingsStore } from '../stores'
import type { SetActiveTab } from '../types'
import { interruptedLists, jobList, recordsById } from './downloads/downloadLists'
import { InterruptedList } from './downloads/InterruptedList'
import { JobCard } from './downloads/JobCard'
import { NoActiveDownloads } from './downloads/NoActiveDownloads'
import { QueueActions } from './downloads/QueueActions'

const HEADING = 'mb-3 text-xs font-bold tracking-wider text-slate-400 uppercase'

// Shows the stores as they stand and fetches nothing: running jobs come from
// the progress events, interrupted ones from the catalogue.
export default function DownloadsView({ setActiveTab }: { setActiveTab: SetActiveTab }) {
  const activeJobs = useDownloadsStore((s) => s.activeJobs)
  const recordings = useRecordingsStore((s) => s.recordings)

  const jobs = jobList(activeJobs)
  const byId = useMemo(() => recordsById(recordings), [recordings])
  const { paused, failed, rows } = useMemo(() => interruptedLists(recordings), [recordings])

  return (
    <div className="flex flex-col gap-6">
      {rows.length > 0 && <QueueActions failed={failed.length} paused={paused.length} />}
      <section>
        <h3 className={HEADING}>Active Transfers ({jobs.length})</h3>
        {jobs.length === 0 ? (
          <NoActiveDownloads setActiveTab={setActiveTab} />
        ) : (
          <div className="flex flex-col gap-3">
            {jobs.map((job) => (
              <JobCard key={job.id} job={job} record={byId.get(job.id)} />
            ))}
          </div>
        )}
      </section>
      {rows.length > 0 && (
        <section>
          <h3 className={HEADING}>Inactive / Interrupted Jobs ({rows.length})</h3>
          <InterruptedList rows={rows} />
        </section>
      )}
    </div>
  )
}
