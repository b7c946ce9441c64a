import { memo } from 'react'
import { FileText, Music, Video } from 'lucide-react'
import { formatBytes, formatDuration, formatLongDateTime } from '../../format'
import { useRecordingsStore } from '../../stores'
import type { Recording } from '../../types'
import { recordingKind, recordingTypeLabel } from './recordingList'
import { RowAction } from './RowAction'
import { StatusBadge } from './StatusBadge'
import { cn } from '../../components/cn'

function TypeIcon({ recordingType }: { recordingType: string }) {
  switch (recordingKind(recordingType)) {
    case 'audio':
      return <Music size={14} className="shrink-0 text-emerald-500" />
    case 'chat':
      return <FileText size={14} className="shrink-0 text-amber-500" />
    default:
      return <Video size={14} className="shrink-0 text-blue-500" />
  }
}

interface RowProps {
  recording: Recording
  selected: boolean
  connected: boolean
}

export const RecordingRow = memo(function RecordingRow({ recording, selected, connected }: RowProps) {
  const r = recording
  return (
    <tr
      data-testid="recording-row"
      data-id={r.id}
      className={cn(
        'border-t border-slate-100 transition-colors dark:border-slate-800/60',
        selected ? 'bg-blue-50/20 dark:bg-blue-500/5' : 'hover:bg-slate-50/50 dark:hover:bg-slate-800/20',
      )}
    >
      <td className="px-3 py-3">
        <input
          type="checkbox"
          aria-label={`Select ${r.meeting_name}`}
          checked={selected}
          onChange={() => useRecordingsStore.getState().toggleSelect(r.id)}
          className="size-3.5 accent-blue-600"
        />
      </td>
      <td className="px-2 py-3 break-words">
        <div className="font-semibold">{r.meeting_name}</div>
        <div className="text-[10px] text-slate-400">
          ID: {r.meeting_id} • Host: {r.host}
        </div>
      </td>
      <td className="px-2 py-3">{formatLongDateTime(r.start_time)}</td>
      <td className="px-2 py-3 whitespace-nowrap">{formatDuration(r.duration)}</td>
      <td className="px-2 py-3 font-mono whitespace-nowrap">{formatBytes(r.file_size)}</td>
      <td className="px-2 py-3">
        <div className="flex items-center gap-1.5">
          <TypeIcon recordingType={r.recording_type} />
          {recordingTypeLabel(r.recording_type)}
        </div>
      </td>
      <td className="px-2 py-3">
        <StatusBadge recording={r} />
      </td>
      <td className="px-2 py-3 text-right">
        <RowAction recording={r} connected={connected} />
      </td>
    </tr>
  )
})
