import type { Settings } from '../../types'

// The form holds every field of Settings as the user sees it: the two
// optional credentials as texts, empty when absent.
export type SettingsForm = { [Field in keyof Settings]-?: NonNullable<Settings[Field]> }

// Shown only while no fetch of the settings has succeeded.
export const INITIAL_FORM: SettingsForm = {
  client_id: '',
  client_secret: '',
  redirect_uri: '',
  download_folder: '',
  auto_sync_interval: '1h',
  parallel_downloads: 3,
  retry_attempts: 3,
  file_naming_pattern: '{yyyy}/{mm}/{meeting_name}_{id}',
  theme: 'dark',
  sync_history_limit: 12,
}

export const DEFAULT_PARALLEL_DOWNLOADS = 3
export const DEFAULT_SYNC_HISTORY_LIMIT = 12
export const MIN_PARALLEL_DOWNLOADS = 1
export const MAX_PARALLEL_DOWNLOADS = 10

export function formFromSettings(settings: Settings | null): SettingsForm {
  if (!settings) return { ...INITIAL_FORM }
  return {
    ...settings,
    client_id: settings.client_id ?? '',
    client_secret: settings.client_secret ?? '',
  }
}

// Empty credentials are sent as absent; every other field goes as it stands,
// untrimmed.
export function settingsFromForm(form: SettingsForm): Settings {
  return {
    ...form,
    client_id: form.client_id === '' ? null : form.client_id,
    client_secret: form.client_secret === '' ? null : form.client_secret,
  }
}

// The number is read from the edit's leading digits; 0 or no number at all
// becomes the default at once. Values outside 1 to 10 stay in the field and
// the form's validation refuses them.
export function parseParallelDownloads(text: string): number {
  return Number.parseInt(text, 10) || DEFAULT_PARALLEL_DOWNLOADS
}

export function parseSyncHistoryLimit(text: string): number {
  const value = Number.parseInt(text, 10)
  return Number.isNaN(value) ? DEFAULT_SYNC_HISTORY_LIMIT : value
}

export interface Choice<T> {
  value: T
  label: string
}

export const SYNC_INTERVALS: readonly Choice<string>[] = [
  { value: '15m', label: 'Every 15 Minutes' },
  { value: '1h', label: 'Hourly' },
  { value: '1d', label: 'Daily' },
  { value: 'off', label: 'Off (Manual Sync)' },
]

export const SYNC_HISTORY_LIMITS: readonly Choice<number>[] = [
  { value: 1, label: 'Last 30 Days (1 Month)' },
  { value: 3, label: 'Last 3 Months' },
  { value: 6, label: 'Last 6 Months' },
  { value: 12, label: 'Last 12 Months (1 Year)' },
  { value: 24, label: 'Last 24 Months (2 Years)' },
]

// A stored value that none of the choices offers stays selected (shown as it
// is) until the user picks another.
export function withStoredChoice<T>(choices: readonly Choice<T>[], stored: T): readonly Choice<T>[] {
  if (choices.some((c) => c.value === stored)) return choices
  return [...choices, { value: stored, label: String(stored) }]
}
