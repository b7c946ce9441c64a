import {
  formatBytes,
  formatBytesUpToGB,
  formatClockTime,
  formatDuration,
  formatLogTime,
  formatLongDateTime,
  formatPercent,
  formatPlainDate,
  formatShortDateTime,
  formatSpeed,
  formatTimeLeft,
} from '.'

describe('size rules', () => {
  it.each([
    [0, '0 Bytes'],
    [1, '1 Bytes'],
    [1023, '1023 Bytes'],
    [1024, '1 KB'],
    [1536, '1.5 KB'],
    [1_048_575, '1024 KB'],
    [1_048_576, '1 MB'],
    [1_073_741_824, '1 GB'],
    [1.25 * 1024 ** 4, '1.3 TB'],
    [3 * 1024 ** 5, '3072 TB'],
  ])('byte size of %d is %s', (value, text) => {
    expect(formatBytes(value)).toBe(text)
  })

  it('stops at GB in the Downloads form', () => {
    expect(formatBytesUpToGB(1_073_741_824)).toBe('1 GB')
    expect(formatBytesUpToGB(2 * 1024 ** 4)).toBe('2048 GB')
    expect(formatBytesUpToGB(0)).toBe('0 Bytes')
  })

  it.each([
    [0, '0 B/s'],
    [512, '512 B/s'],
    [1536, '1.5 KB/s'],
    [5 * 1024 ** 2, '5 MB/s'],
    [2 * 1024 ** 3, '2 GB/s'],
  ])('speed of %d is %s', (value, text) => {
    expect(formatSpeed(value)).toBe(text)
  })

  it('keeps the sign of a negative size', () => {
    expect(formatBytes(-1536)).toBe('-1.5 KB')
  })
})

describe('time rules', () => {
  it.each([
    [0, 'Calculating...'],
    [45, '45s'],
    [60, '1m 0s'],
    [3725, '62m 5s'],
  ])('time left of %d is %s', (value, text) => {
    expect(formatTimeLeft(value)).toBe(text)
  })

  it.each([
    [0, '0 mins'],
    [1, '1 mins'],
    [59, '59 mins'],
    [60, '1h 0m'],
    [125, '2h 5m'],
  ])('duration of %d is %s', (value, text) => {
    expect(formatDuration(value)).toBe(text)
  })

  it.each([
    [0, '0%'],
    [49.5, '50%'],
    [33.333, '33%'],
    [100, '100%'],
  ])('percentage of %d is %s', (value, text) => {
    expect(formatPercent(value)).toBe(text)
  })
})

describe('date forms', () => {
  const morning = '2024-01-05T09:07:00+00:00'
  const afternoon = '2025-03-07T14:05:09.123456700+00:00'

  it.each([
    ['UTC', morning, 'Jan 5, 09:07 AM', 'Jan 5, 2024, 09:07 AM', '09:07'],
    ['UTC', afternoon, 'Mar 7, 02:05 PM', 'Mar 7, 2025, 02:05 PM', '14:05'],
    ['America/New_York', morning, 'Jan 5, 04:07 AM', 'Jan 5, 2024, 04:07 AM', '04:07'],
    ['Asia/Tokyo', '2024-01-04T15:07:00+00:00', 'Jan 5, 12:07 AM', 'Jan 5, 2024, 12:07 AM', '00:07'],
  ])('in %s %s reads %s', (zone, text, short, long, clock) => {
    expect(formatShortDateTime(text, zone)).toBe(short)
    expect(formatLongDateTime(text, zone)).toBe(long)
    expect(formatClockTime(text, zone)).toBe(clock)
  })

  it('shows Never for an empty or absent time', () => {
    expect(formatShortDateTime('')).toBe('Never')
    expect(formatShortDateTime(null)).toBe('Never')
    expect(formatLongDateTime(undefined)).toBe('Never')
  })

  it('uses the locale default forms for plain dates and log times', () => {
    const date = new Date(afternoon)
    expect(formatPlainDate(afternoon, 'UTC')).toBe(date.toLocaleDateString(undefined, { timeZone: 'UTC' }))
    expect(formatLogTime(afternoon, 'UTC')).toBe(date.toLocaleString(undefined, { timeZone: 'UTC' }))
  })

  it('shows a text that is not a time unchanged', () => {
    expect(formatShortDateTime('not a time')).toBe('not a time')
    expect(formatClockTime('garbage', 'UTC')).toBe('garbage')
  })
})
