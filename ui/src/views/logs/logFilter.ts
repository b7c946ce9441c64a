import type { AppLog } from '../../types'

export interface LogFilters {
  category: string
  level: string
  search: string
}

export const INITIAL_LOG_FILTERS: LogFilters = { category: 'all', level: 'all', search: '' }

export const CATEGORY_CHOICES = [
  { value: 'all', label: 'All Categories' },
  { value: 'sync', label: 'Sync Events' },
  { value: 'download', label: 'Download Events' },
  { value: 'auth', label: 'Auth Events' },
] as const

export const LEVEL_CHOICES = [
  { value: 'all', label: 'All Levels' },
  { value: 'info', label: 'Info' },
  { value: 'success', label: 'Success' },
  { value: 'warn', label: 'Warning' },
  { value: 'error', label: 'Error' },
] as const

// Keeps the list's order (newest first). The search looks at the message and
// the category.
export function filterLogs(logs: readonly AppLog[], filters: LogFilters): AppLog[] {
  const query = filters.search.toLowerCase()
  return logs.filter(
    (log) =>
      (filters.category === 'all' || log.category === filters.category) &&
      (filters.level === 'all' || log.level === filters.level) &&
      (query === '' ||
        (log.message ?? '').toLowerCase().includes(query) ||
        (log.category ?? '').toLowerCase().includes(query)),
  )
}

export function capitalize(word: string | null | undefined): string {
  const text = word ?? ''
  return text.charAt(0).toUpperCase() + text.slice(1)
}
