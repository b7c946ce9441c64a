import { memo } from 'react'
import { Clock, Pause, TrendingUp } from 'lucide-react'
import { formatBytesUpToGB, formatPercent, formatSpeed, formatTimeLeft } from '../../format'
import { ProgressBar } from '../../components/ProgressBar'
import { useDownloadsStore } from '../../stores'
import type { DownloadProgress, Recording } from '../../types'
import { recordingTypeLabel } from '../recordings/recordingList'

// A job may run for a recording the page has not listed yet: it is then
// named by its id.
export const JobCard = memo(function JobCard({ job, record }: { job: DownloadProgress; record?: Recording }) {
  const title = record ? record.meeting_name : `Job ID: ${job.id}`
  const typeLabel = record ? recordingTypeLabel(record.recording_type) : 'File'
  return (
    <div
      data-testid="job-card"
      data-id={job.id}
      className="rounded-xl border border-slate-200 bg-white p-4 shadow-sm dark:border-slate-800 dark:bg-[#0e1017]"
    >
      <div className="flex items-center justify-between gap-4">
        <div className="min-w-0 flex-1">
          <div className="flex min-w-0 items-center gap-2">
            <span className="truncate text-xs font-semibold">{title}</span>
            <span className="shrink-0 rounded bg-slate-100 px-1.5 py-0.5 text-[9px] font-semibold dark:bg-slate-800">
              {typeLabel}
            </span>
          </div>
          <div className="mt-1.5 flex flex-wrap items-center gap-4 text-[10px] font-medium text-slate-400">
            <span className="flex items-center gap-1">
              <TrendingUp size={12} className="text-blue-500" />
              {formatSpeed(job.speed_bps)}
            </span>
            <span className="flex items-center gap-1">
              <Clock size={12} className="text-indigo-500" />
              ETA: {formatTimeLeft(job.eta_seconds)}
            </span>
            <span className="font-mono">
              {formatBytesUpToGB(job.bytes_downloaded)} / {formatBytesUpToGB(job.total_bytes)}
            </span>
          </div>
        </div>
        <div className="flex shrink-0 items-center gap-3">
          <span className="text-xs font-bold">{formatPercent(job.progress)}</span>
          <button
            type="button"
            title="Pause"
            onClick={() => void useDownloadsStore.getState().pauseDownload(job.id)}
            className="flex size-7 items-center justify-center rounded-lg border border-slate-200 bg-white text-slate-500 transition hover:bg-slate-50 active:scale-95 dark:border-slate-800 dark:bg-slate-900 dark:hover:bg-slate-800"
          >
            <Pause size={14} />
          </button>
        </div>
      </div>
      <ProgressBar
        fileName={title}
        fileType={typeLabel}
        progress={job.progress}
        trackClassName="mt-3 h-1.5"
        fillClassName="bg-gradient-to-r from-blue-500 to-indigo-500"
      />
    </div>
  )
})
