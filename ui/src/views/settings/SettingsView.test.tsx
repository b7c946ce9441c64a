import { act, cleanup, fireEvent, render, screen } from '@testing-library/react'
import { useSettingsStore } from '../../stores'
import { CommandFailure, installFakeBridge, settle, type FakeBridge } from '../../test/fakeBridge'
import type { Settings } from '../../types'
import SettingsView from '../SettingsView'

const STORED: Settings = {
  client_id: 'cid-1',
  client_secret: 'secret-1',
  redirect_uri: 'http://127.0.0.1:57351/oauth/callback',
  download_folder: '/home/u/Downloads',
  auto_sync_interval: '1d',
  parallel_downloads: 4,
  retry_attempts: 5,
  file_naming_pattern: '{yyyy}/{id}',
  theme: 'light',
  sync_history_limit: 6,
}

let bridge: FakeBridge
let saved: Settings[]

async function show(fetched: Settings | CommandFailure = STORED, held: Settings | null = null) {
  useSettingsStore.setState({ settings: held })
  bridge.answer('get_settings', fetched)
  render(<SettingsView />)
  await act(settle)
}

const field = (label: string) => screen.getByLabelText(label) as HTMLInputElement
const type = (label: string, value: string) => fireEvent.change(field(label), { target: { value } })
const save = async () => {
  fireEvent.click(screen.getByRole('button', { name: 'Save Config' }))
  await act(settle)
}

beforeEach(() => {
  bridge = installFakeBridge()
  saved = []
  bridge.answer('save_settings', ({ settings }: Record<string, unknown>) => {
    saved.push(settings as Settings)
    return true
  })
  useSettingsStore.setState(useSettingsStore.getInitialState())
  vi.spyOn(console, 'error').mockImplementation(() => {})
})

afterEach(() => {
  cleanup()
  vi.useRealTimers()
  vi.restoreAllMocks()
})

describe('filling', () => {
  it('fills at once from a held record, reads "Updating..." during its fetch, then takes the answer', async () => {
    let answer: (s: Settings) => void = () => {}
    useSettingsStore.setState({ settings: { ...STORED, client_id: null } })
    bridge.answer('get_settings', () => new Promise((resolve) => (answer = resolve)))
    render(<SettingsView />)
    expect(field('Client ID')).toHaveValue('')
    expect(field('Download Target Path')).toHaveValue('/home/u/Downloads')
    expect(screen.getByRole('button', { name: 'Updating...' })).toBeDisabled()
    await act(async () => {
      answer(STORED)
      await settle()
    })
    expect(field('Client ID')).toHaveValue('cid-1')
    expect(field('Client Secret')).toHaveAttribute('type', 'password')
    expect(field('Client Secret')).toHaveValue('secret-1')
    expect(field('Auto Sync Schedule')).toHaveValue('1d')
    expect(field('Sync History Limit')).toHaveValue('6')
    expect(field('Parallel Jobs Limit')).toHaveValue(4)
    expect(screen.getByRole('button', { name: 'Light' })).toHaveAttribute('aria-pressed', 'true')
  })

  it('without any record, shows and saves the initial values', async () => {
    await show(new CommandFailure('database is locked'))
    expect(field('Naming Template Structure')).toHaveValue('{yyyy}/{mm}/{meeting_name}_{id}')
    await save()
    expect(saved).toEqual([
      {
        client_id: null,
        client_secret: null,
        redirect_uri: '',
        download_folder: '',
        auto_sync_interval: '1h',
        parallel_downloads: 3,
        retry_attempts: 3,
        file_naming_pattern: '{yyyy}/{mm}/{meeting_name}_{id}',
        theme: 'dark',
        sync_history_limit: 12,
      },
    ])
  })

  it('drops unsaved edits when the header saves the stored record', async () => {
    await show()
    type('Naming Template Structure', '{id}')
    await act(async () => {
      await useSettingsStore.getState().saveSettings({ ...STORED, theme: 'dark' })
    })
    expect(field('Naming Template Structure')).toHaveValue('{yyyy}/{id}')
    expect(screen.getByRole('button', { name: 'Dark' })).toHaveAttribute('aria-pressed', 'true')
  })
})

describe('saving', () => {
  it('sends the untouched record back, secret and retry attempts included', async () => {
    await show()
    await save()
    expect(saved).toEqual([STORED])
    expect(document.documentElement).not.toHaveClass('dark')
  })

  it('sends a cleared Client ID as null and every other edit as typed', async () => {
    await show()
    type('Client ID', '')
    type('Naming Template Structure', ' {meeting_name} ')
    fireEvent.change(field('Auto Sync Schedule'), { target: { value: 'off' } })
    fireEvent.change(field('Sync History Limit'), { target: { value: '24' } })
    fireEvent.click(screen.getByRole('button', { name: 'Dark' }))
    await save()
    expect(saved).toEqual([
      {
        ...STORED,
        client_id: null,
        file_naming_pattern: ' {meeting_name} ',
        auto_sync_interval: 'off',
        sync_history_limit: 24,
        theme: 'dark',
      },
    ])
    expect(document.documentElement).toHaveClass('dark')
  })

  it.each<[string, number, boolean]>([
    ['0', 3, true],
    ['', 3, true],
    ['10', 10, true],
    ['15', 15, false],
  ])('parallel jobs %j reads %i; saved: %s', async (text, shown, accepted) => {
    await show()
    type('Parallel Jobs Limit', text)
    expect(field('Parallel Jobs Limit')).toHaveValue(shown)
    await save()
    expect(saved.map((s) => s.parallel_downloads)).toEqual(accepted ? [shown] : [])
  })

  it('shows the success text for 3 seconds from the first of two saves', async () => {
    await show()
    vi.useFakeTimers()
    fireEvent.click(screen.getByRole('button', { name: 'Save Config' }))
    await act(() => vi.advanceTimersByTimeAsync(0))
    expect(screen.getByText('Settings updated successfully!')).toBeInTheDocument()
    await act(() => vi.advanceTimersByTimeAsync(1000))
    fireEvent.click(screen.getByRole('button', { name: 'Save Config' }))
    await act(() => vi.advanceTimersByTimeAsync(1999))
    expect(screen.getByText('Settings updated successfully!')).toBeInTheDocument()
    await act(() => vi.advanceTimersByTimeAsync(1))
    expect(screen.queryByText('Settings updated successfully!')).toBeNull()
    expect(saved).toHaveLength(2)
  })

  it('shows nothing for a failed save and keeps the form', async () => {
    bridge.answer('save_settings', new CommandFailure('database is locked'))
    await show()
    type('Client ID', 'new-id')
    await save()
    expect(screen.queryByText('Settings updated successfully!')).toBeNull()
    expect(field('Client ID')).toHaveValue('new-id')
    expect(screen.getByRole('button', { name: 'Save Config' })).toBeEnabled()
  })
})

describe('choosing a folder', () => {
  it('changes only the folder and keeps other edits; saving sends both', async () => {
    bridge.answer('select_directory', '/mnt/archive')
    await show()
    type('Naming Template Structure', '{dd}/{id}')
    fireEvent.click(screen.getByRole('button', { name: 'Choose Folder' }))
    await act(settle)
    expect(field('Download Target Path')).toHaveValue('/mnt/archive')
    expect(field('Naming Template Structure')).toHaveValue('{dd}/{id}')
    expect(saved).toEqual([])
    await save()
    expect(saved).toEqual([{ ...STORED, download_folder: '/mnt/archive', file_naming_pattern: '{dd}/{id}' }])
  })

  it('fills from a record that first arrives while the dialog is open', async () => {
    let answerFetch: (s: Settings) => void = () => {}
    let answerPick: (folder: string) => void = () => {}
    bridge.answer('get_settings', () => new Promise((resolve) => (answerFetch = resolve)))
    bridge.answer('select_directory', () => new Promise((resolve) => (answerPick = resolve)))
    render(<SettingsView />)
    fireEvent.click(screen.getByRole('button', { name: 'Choose Folder' }))
    await act(async () => {
      answerFetch(STORED)
      await settle()
      answerPick('/mnt/archive')
      await settle()
    })
    expect(field('Client ID')).toHaveValue('cid-1')
    expect(field('Download Target Path')).toHaveValue('/mnt/archive')
    await save()
    expect(saved).toEqual([{ ...STORED, download_folder: '/mnt/archive' }])
  })

  // Each pick waits for its own answer, which the test gives in order.
  function pendingPicks() {
    const answers: ((folder: string | null) => void)[] = []
    bridge.answer('select_directory', () => new Promise((resolve) => answers.push(resolve)))
    return async (folder: string | null) => {
      await act(async () => {
        answers.shift()!(folder)
        await settle()
      })
    }
  }
  const chooseFolder = async () => {
    fireEvent.click(screen.getByRole('button', { name: 'Choose Folder' }))
    await act(settle)
  }

  it('keeps every edit through two overlapping picks and takes the folder of the last answer', async () => {
    const answerPick = pendingPicks()
    await show()
    type('Naming Template Structure', '{dd}/{id}')
    type('Client ID', 'typed-id')
    await chooseFolder()
    await chooseFolder()
    await answerPick('/mnt/first')
    expect(field('Download Target Path')).toHaveValue('/mnt/first')
    await answerPick('/mnt/second')
    expect(field('Download Target Path')).toHaveValue('/mnt/second')
    expect(field('Naming Template Structure')).toHaveValue('{dd}/{id}')
    expect(field('Client ID')).toHaveValue('typed-id')
    await save()
    expect(saved).toEqual([
      { ...STORED, client_id: 'typed-id', download_folder: '/mnt/second', file_naming_pattern: '{dd}/{id}' },
    ])
  })

  it('keeps the saved edits when a pick answers after a save', async () => {
    const answerPick = pendingPicks()
    await show()
    await chooseFolder()
    type('Client ID', 'typed-id')
    await save()
    expect(saved).toEqual([{ ...STORED, client_id: 'typed-id' }])
    type('Naming Template Structure', '{id}')
    await answerPick('/mnt/archive')
    expect(field('Client ID')).toHaveValue('typed-id')
    expect(field('Naming Template Structure')).toHaveValue('{id}')
    expect(field('Download Target Path')).toHaveValue('/mnt/archive')
    expect(useSettingsStore.getState().settings).toEqual({
      ...STORED,
      client_id: 'typed-id',
      download_folder: '/mnt/archive',
    })
  })

  it('refills from a fetch that answers during a pick, then takes the picked folder', async () => {
    const answerPick = pendingPicks()
    let answerFetch: (s: Settings) => void = () => {}
    useSettingsStore.setState({ settings: STORED })
    bridge.answer('get_settings', () => new Promise((resolve) => (answerFetch = resolve)))
    render(<SettingsView />)
    await chooseFolder()
    await act(async () => {
      answerFetch({ ...STORED, client_id: 'fetched-id' })
      await settle()
    })
    expect(field('Client ID')).toHaveValue('fetched-id')
    type('Naming Template Structure', '{id}')
    await answerPick('/mnt/archive')
    expect(field('Client ID')).toHaveValue('fetched-id')
    expect(field('Naming Template Structure')).toHaveValue('{id}')
    expect(field('Download Target Path')).toHaveValue('/mnt/archive')
  })

  it('changes nothing when the dialog is cancelled', async () => {
    bridge.answer('select_directory', null)
    await show()
    type('Client ID', 'edited')
    fireEvent.click(screen.getByRole('button', { name: 'Choose Folder' }))
    await act(settle)
    expect(field('Download Target Path')).toHaveValue('/home/u/Downloads')
    expect(field('Client ID')).toHaveValue('edited')
  })
})

it('explains the eight naming tokens in one sentence', async () => {
  await show()
  expect(screen.getByTestId('naming-help')).toHaveTextContent(
    'Use {yyyy} (Year), {mm} (Month Name e.g. "May"), {month_num} (Month Number e.g. "05"), {dd} (Day e.g. "28"), ' +
      '{meeting_name} (Sanitized title), {meeting_id} (Zoom Meeting ID), ' +
      '{recording_type} (e.g. "active_speaker", "gallery_view"), and {id} (Unique file ID) to organize folders dynamically.',
  )
})
