import { describe, expect, it } from 'vitest'
import type { AppLog, LogCategory, LogLevel } from '../../types'
import { capitalize, filterLogs, INITIAL_LOG_FILTERS, type LogFilters } from './logFilter'

const log = (id: number, category: LogCategory, level: LogLevel, message: string): AppLog => ({
  id,
  timestamp: '2024-01-05T09:07:00+00:00',
  category,
  level,
  message,
})

const logs = [
  log(5, 'download', 'error', 'Failed to download Weekly Sync: disk full'),
  log(4, 'sync', 'success', 'Synchronization finished: 3 recordings'),
  log(3, 'auth', 'info', 'Token refreshed'),
  log(2, 'download', 'success', 'Downloaded /home/u/Zoom/REVIEW.mp4'),
  log(1, 'sync', 'error', 'Listing failed'),
]

describe('log filters', () => {
  it.each<[string, Partial<LogFilters>, number[]]>([
    ['nothing set passes everything, newest first', {}, [5, 4, 3, 2, 1]],
    ['category', { category: 'download' }, [5, 2]],
    ['level', { level: 'error' }, [5, 1]],
    ['"Warning" finds nothing the back end writes', { level: 'warn' }, []],
    ['search finds the category and the message', { search: 'sync' }, [5, 4, 1]],
    ['search ignores case', { search: 'review' }, [2]],
    ['search in paths', { search: '/home/u' }, [2]],
    ['all three', { category: 'sync', level: 'error', search: 'list' }, [1]],
  ])('%s', (_name, filters, expected) => {
    expect(filterLogs(logs, { ...INITIAL_LOG_FILTERS, ...filters }).map((l) => l.id)).toEqual(expected)
  })

  it.each<[string, string]>([
    ['sync', 'Sync'],
    ['download', 'Download'],
    ['', ''],
  ])('%j reads %j', (word, shown) => {
    expect(capitalize(word)).toBe(shown)
  })
})
