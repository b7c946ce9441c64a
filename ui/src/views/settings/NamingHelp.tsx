import { Fragment } from 'react'
import { Info } from 'lucide-react'

const TOKENS: readonly [string, string][] = [
  ['{yyyy}', 'Year'],
  ['{mm}', 'Month Name e.g. "May"'],
  ['{month_num}', 'Month Number e.g. "05"'],
  ['{dd}', 'Day e.g. "28"'],
  ['{meeting_name}', 'Sanitized title'],
  ['{meeting_id}', 'Zoom Meeting ID'],
  ['{recording_type}', 'e.g. "active_speaker", "gallery_view"'],
  ['{id}', 'Unique file ID'],
]

function separator(index: number): string {
  if (index === 0) return ''
  return index === TOKENS.length - 1 ? ', and ' : ', '
}

export function NamingHelp() {
  return (
    <div className="mt-3 rounded-lg bg-slate-50 p-3 dark:bg-slate-900/60">
      <div className="flex items-center gap-1.5 text-[11px] font-semibold text-slate-500">
        <Info size={12} className="text-blue-500" />
        Available Wildcards
      </div>
      <p data-testid="naming-help" className="mt-1.5 text-[9px] leading-relaxed text-slate-500 dark:text-slate-400">
        Use{' '}
        {TOKENS.map(([token, explanation], i) => (
          <Fragment key={token}>
            {separator(i)}
            <code className="rounded bg-slate-200/70 px-1 py-0.5 font-mono text-[9px] text-slate-700 dark:bg-slate-800 dark:text-slate-200">
              {token}
            </code>{' '}
            ({explanation})
          </Fragment>
        ))}{' '}
        to organize folders dynamically.
      </p>
    </div>
  )
}
