// Formatting rules shared by the views. Pure functions; the date forms take
// an optional time zone so that tests can pin it (the page always shows the
// machine's local time).

const BYTE_UNITS = ['Bytes', 'KB', 'MB', 'GB', 'TB'] as const
const BYTE_UNITS_UP_TO_GB = ['Bytes', 'KB', 'MB', 'GB'] as const
const SPEED_UNITS = ['B/s', 'KB/s', 'MB/s', 'GB/s'] as const

// Rounds after the unit is chosen, so 1,048,575 bytes read "1024 KB".
// Values beyond the last unit stay in the last unit; a negative value keeps
// its sign in front of the size of its magnitude.
function scaled(value: number, units: readonly string[], zero: string): string {
  if (value === 0) return zero
  if (!Number.isFinite(value)) return `${value} ${units[0]}`
  if (value < 0) return `-${scaled(-value, units, zero)}`
  const index = Math.max(0, Math.min(units.length - 1, Math.floor(Math.log(value) / Math.log(1024))))
  const amount = parseFloat((value / 1024 ** index).toFixed(1))
  return `${amount} ${units[index]}`
}

export function formatBytes(bytes: number): string {
  return scaled(bytes, BYTE_UNITS, '0 Bytes')
}

// The Downloads view's byte size: its unit list ends at "GB".
export function formatBytesUpToGB(bytes: number): string {
  return scaled(bytes, BYTE_UNITS_UP_TO_GB, '0 Bytes')
}

export function formatSpeed(bytesPerSecond: number): string {
  return scaled(bytesPerSecond, SPEED_UNITS, '0 B/s')
}

export function formatTimeLeft(seconds: number): string {
  if (seconds === 0) return 'Calculating...'
  const minutes = Math.floor(seconds / 60)
  const rest = seconds % 60
  return minutes > 0 ? `${minutes}m ${rest}s` : `${rest}s`
}

export function formatDuration(minutes: number): string {
  const hours = Math.floor(minutes / 60)
  const rest = minutes % 60
  return hours > 0 ? `${hours}h ${rest}m` : `${rest} mins`
}

export function formatPercent(value: number): string {
  return `${Math.round(value)}%`
}

// One formatter per form and time zone: creating Intl formatters is costly
// and the tables format thousands of rows.
const formatters = new Map<string, Intl.DateTimeFormat>()

function formatter(
  key: string,
  locale: string | undefined,
  options: Intl.DateTimeFormatOptions,
  timeZone: string | undefined,
): Intl.DateTimeFormat {
  const cacheKey = `${key}|${timeZone ?? ''}`
  let found = formatters.get(cacheKey)
  if (!found) {
    found = new Intl.DateTimeFormat(locale, timeZone ? { ...options, timeZone } : options)
    formatters.set(cacheKey, found)
  }
  return found
}

// A text that is not a time is shown as it came rather than breaking the view.
function formatTimestamp(
  text: string,
  key: string,
  locale: string | undefined,
  options: Intl.DateTimeFormatOptions,
  timeZone: string | undefined,
): string {
  const date = new Date(text)
  if (Number.isNaN(date.getTime())) return text
  return formatter(key, locale, options, timeZone).format(date)
}

const SHORT: Intl.DateTimeFormatOptions = { month: 'short', day: 'numeric', hour: '2-digit', minute: '2-digit' }
const LONG: Intl.DateTimeFormatOptions = { ...SHORT, year: 'numeric' }
// hourCycle alone: together with hour12 engines disagree about the hour after midnight.
const CLOCK: Intl.DateTimeFormatOptions = { hour: '2-digit', minute: '2-digit', hourCycle: 'h23' }
const PLAIN_DATE: Intl.DateTimeFormatOptions = { year: 'numeric', month: 'numeric', day: 'numeric' }
const LOG_TIME: Intl.DateTimeFormatOptions = {
  year: 'numeric',
  month: 'numeric',
  day: 'numeric',
  hour: 'numeric',
  minute: 'numeric',
  second: 'numeric',
}

// "Jan 5, 09:07 AM"; "Never" for an empty or absent value.
export function formatShortDateTime(text: string | null | undefined, timeZone?: string): string {
  if (!text) return 'Never'
  return formatTimestamp(text, 'short', 'en-US', SHORT, timeZone)
}

// "Jan 5, 2024, 09:07 AM"; "Never" for an empty or absent value.
export function formatLongDateTime(text: string | null | undefined, timeZone?: string): string {
  if (!text) return 'Never'
  return formatTimestamp(text, 'long', 'en-US', LONG, timeZone)
}

// "14:05"
export function formatClockTime(text: string, timeZone?: string): string {
  return formatTimestamp(text, 'clock', 'en-US', CLOCK, timeZone)
}

// The user's locale's default date form.
export function formatPlainDate(text: string, timeZone?: string): string {
  return formatTimestamp(text, 'date', undefined, PLAIN_DATE, timeZone)
}

// The user's locale's default date-and-time form.
export function formatLogTime(text: string, timeZone?: string): string {
  return formatTimestamp(text, 'log', undefined, LOG_TIME, timeZone)
}
