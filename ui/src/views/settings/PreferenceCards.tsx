import type { ReactNode } from 'react'
import {
  MAX_PARALLEL_DOWNLOADS,
  MIN_PARALLEL_DOWNLOADS,
  parseParallelDownloads,
  parseSyncHistoryLimit,
  SYNC_HISTORY_LIMITS,
  SYNC_INTERVALS,
  withStoredChoice,
  type SettingsForm,
} from './settingsForm'
import { FIELD } from './fields'
import { cn } from '../../components/cn'

// The engine draws the list's arrow inside the right padding it adds itself.
const SELECT = cn(FIELD, 'pr-1')

function SmallCard({ label, htmlFor, children }: { label: string; htmlFor?: string; children: ReactNode }) {
  return (
    <div
      data-testid="preference-card"
      className="rounded-xl border border-slate-200 bg-white p-4 shadow-sm dark:border-slate-800 dark:bg-[#0e1017]"
    >
      <label htmlFor={htmlFor} className="mb-2 block text-xs font-semibold text-slate-500">
        {label}
      </label>
      {children}
    </div>
  )
}

function ThemeButton({
  theme,
  label,
  current,
  onChange,
}: {
  theme: string
  label: string
  current: string
  onChange: (theme: string) => void
}) {
  const chosen = current === theme
  return (
    <button
      type="button"
      aria-pressed={chosen}
      onClick={() => onChange(theme)}
      className={cn(
        'flex-1 rounded-lg border px-3 py-2 text-xs font-semibold transition active:scale-95',
        chosen
          ? 'border-blue-500 bg-blue-50 text-blue-600 dark:bg-blue-500/10 dark:text-blue-400'
          : 'border-slate-200 text-slate-500 hover:bg-slate-50 dark:border-slate-800 dark:hover:bg-slate-800',
      )}
    >
      {label}
    </button>
  )
}

interface Props {
  form: SettingsForm
  onChange: (fields: Partial<SettingsForm>) => void
}

export function PreferenceCards({ form, onChange }: Props) {
  return (
    <div className="grid grid-cols-1 gap-4 md:grid-cols-[repeat(4,auto)] md:gap-3">
      <SmallCard label="Auto Sync Schedule" htmlFor="auto_sync_interval">
        <select
          id="auto_sync_interval"
          value={form.auto_sync_interval}
          onChange={(e) => onChange({ auto_sync_interval: e.target.value })}
          className={SELECT}
        >
          {withStoredChoice(SYNC_INTERVALS, form.auto_sync_interval).map((c) => (
            <option key={c.value} value={c.value}>
              {c.label}
            </option>
          ))}
        </select>
      </SmallCard>
      <SmallCard label="Sync History Limit" htmlFor="sync_history_limit">
        <select
          id="sync_history_limit"
          value={String(form.sync_history_limit)}
          onChange={(e) => onChange({ sync_history_limit: parseSyncHistoryLimit(e.target.value) })}
          className={SELECT}
        >
          {withStoredChoice(SYNC_HISTORY_LIMITS, form.sync_history_limit).map((c) => (
            <option key={c.value} value={String(c.value)}>
              {c.label}
            </option>
          ))}
        </select>
      </SmallCard>
      <SmallCard label="Parallel Jobs Limit" htmlFor="parallel_downloads">
        <input
          id="parallel_downloads"
          type="number"
          min={MIN_PARALLEL_DOWNLOADS}
          max={MAX_PARALLEL_DOWNLOADS}
          value={form.parallel_downloads}
          onChange={(e) => onChange({ parallel_downloads: parseParallelDownloads(e.target.value) })}
          className={FIELD}
        />
      </SmallCard>
      <SmallCard label="Interface Theme">
        <div className="flex gap-2">
          <ThemeButton theme="light" label="Light" current={form.theme} onChange={(theme) => onChange({ theme })} />
          <ThemeButton theme="dark" label="Dark" current={form.theme} onChange={(theme) => onChange({ theme })} />
        </div>
      </SmallCard>
    </div>
  )
}
