import { TriangleAlert } from 'lucide-react'
import type { Recording } from '../../types'
import { cn } from '../../components/cn'
import { ProgressBar } from '../../components/ProgressBar'
import { recordingTypeLabel } from './recordingList'

const PILL = 'inline-flex items-center gap-1 rounded-full px-2 py-0.5 text-[10px] font-semibold whitespace-nowrap'

export function StatusBadge({ recording }: { recording: Recording }) {
  const progress = recording.download_progress
  const p = Math.round(progress)
  switch (recording.download_status) {
    case 'completed':
      return (
        <span className={cn(PILL, 'bg-emerald-50 text-emerald-600 dark:bg-emerald-500/10 dark:text-emerald-400')}>
          ✓ Done
        </span>
      )
    case 'downloading':
      return (
        <div className="w-24">
          <span className={cn(PILL, 'bg-blue-50 text-blue-600 dark:bg-blue-500/10 dark:text-blue-400')}>
            <span className="relative flex size-1.5">
              <span className="absolute inline-flex size-full animate-ping rounded-full bg-blue-400 opacity-75" />
              <span className="relative inline-flex size-1.5 rounded-full bg-blue-500" />
            </span>
            {p}%
          </span>
          <ProgressBar
            fileName={recording.meeting_name}
            fileType={recordingTypeLabel(recording.recording_type)}
            progress={progress}
            trackClassName="mt-1 h-1"
            fillClassName="bg-blue-500"
          />
        </div>
      )
    case 'paused':
      return (
        <span className={cn(PILL, 'bg-amber-50 text-amber-600 dark:bg-amber-500/10 dark:text-amber-400')}>
          ⏸ Paused ({p}%)
        </span>
      )
    case 'failed':
      return (
        <span className={cn(PILL, 'bg-rose-50 text-rose-600 dark:bg-rose-500/10 dark:text-rose-400')}>
          <TriangleAlert size={12} /> Error
        </span>
      )
    default:
      return (
        <span className={cn(PILL, 'bg-slate-100 text-slate-500 dark:bg-slate-800 dark:text-slate-400')}>Pending</span>
      )
  }
}
