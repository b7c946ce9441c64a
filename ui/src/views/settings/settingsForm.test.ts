import { describe, expect, it } from 'vitest'
import type { Settings } from '../../types'
import {
  formFromSettings,
  INITIAL_FORM,
  parseParallelDownloads,
  parseSyncHistoryLimit,
  settingsFromForm,
  SYNC_INTERVALS,
  withStoredChoice,
} from './settingsForm'

const stored: Settings = {
  client_id: 'cid',
  client_secret: 's3cret',
  redirect_uri: 'http://127.0.0.1:57351/callback',
  download_folder: '/home/u/Downloads',
  auto_sync_interval: '15m',
  parallel_downloads: 5,
  retry_attempts: 7,
  file_naming_pattern: '{yyyy}/{id}',
  theme: 'light',
  sync_history_limit: 6,
}

describe('settings form', () => {
  it('starts from the initial values while nothing was fetched', () => {
    expect(formFromSettings(null)).toEqual({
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
    })
  })

  it('round-trips a stored record unchanged, retry_attempts included', () => {
    expect(settingsFromForm(formFromSettings(stored))).toEqual(stored)
  })

  it.each<[string, Partial<Settings>, Partial<Settings>]>([
    [
      'absent credentials show as empty and go back absent',
      { client_id: null, client_secret: null },
      { client_id: null, client_secret: null },
    ],
    [
      'texts are sent untrimmed',
      { file_naming_pattern: ' {id} ', download_folder: ' /x ' },
      { file_naming_pattern: ' {id} ', download_folder: ' /x ' },
    ],
  ])('%s', (_name, fields, expected) => {
    const sent = settingsFromForm(formFromSettings({ ...stored, ...fields }))
    expect(sent).toMatchObject(expected)
  })

  it('a cleared Client ID is sent as null, not as an empty text', () => {
    const form = { ...formFromSettings(stored), client_id: '' }
    expect(settingsFromForm(form).client_id).toBeNull()
    expect(settingsFromForm(INITIAL_FORM).client_secret).toBeNull()
  })

  it.each<[string, number]>([
    ['5', 5],
    ['0', 3],
    ['', 3],
    ['abc', 3],
    ['15', 15],
    ['7x', 7],
    ['10', 10],
    ['-2', -2],
  ])('parallel jobs edit %j reads %i', (text, value) => {
    expect(parseParallelDownloads(text)).toBe(value)
  })

  it.each<[string, number]>([
    ['1', 1],
    ['24', 24],
    ['', 12],
    ['x', 12],
  ])('history limit %j reads %i', (text, value) => {
    expect(parseSyncHistoryLimit(text)).toBe(value)
  })

  it('keeps a stored interval that no choice offers', () => {
    expect(withStoredChoice(SYNC_INTERVALS, '1h')).toBe(SYNC_INTERVALS)
    expect(withStoredChoice(SYNC_INTERVALS, '2h').map((c) => c.value)).toEqual(['15m', '1h', '1d', 'off', '2h'])
  })
})
