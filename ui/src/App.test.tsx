import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react'
import { CommandFailure, emit, installFakeBridge, settle, stubNotifications, type FakeBridge } from './test/fakeBridge'
import type { CommandName } from './bridge/commands'
import type { DashboardStats, DownloadStatus, Recording, Settings, SyncHistory } from './types'

const SETTINGS: Settings = {
  client_id: null,
  client_secret: null,
  redirect_uri: 'http://127.0.0.1:57351/oauth/callback',
  download_folder: '/home/u/Downloads',
  auto_sync_interval: 'off',
  parallel_downloads: 3,
  retry_attempts: 3,
  file_naming_pattern: '{meeting_name}',
  theme: 'light',
  sync_history_limit: 12,
}

const EMPTY_STATS: DashboardStats = {
  total_recordings: 0,
  downloaded_files: 0,
  pending_downloads: 0,
  failed_downloads: 0,
  storage_used: 0,
  last_sync_time: null,
}

function recording(id: string, status: DownloadStatus, overrides: Partial<Recording> = {}): Recording {
  return {
    id,
    meeting_id: '1',
    meeting_name: `Meeting ${id}`,
    host: 'h',
    start_time: '2024-01-05T09:07:00Z',
    duration: 30,
    file_size: 1024,
    recording_type: 'audio_only',
    download_status: status,
    download_progress: status === 'completed' ? 100 : 0,
    local_path: status === 'completed' ? `/files/${id}.m4a` : null,
    download_url: 'http://127.0.0.1/f',
    ...overrides,
  }
}

let bridge: FakeBridge
let alerts: string[]

async function renderPage(answers: Partial<Record<CommandName, unknown>> = {}) {
  bridge.answer('get_auth_status', false)
  bridge.answer('get_settings', SETTINGS)
  bridge.answer('get_recordings', [])
  bridge.answer('get_dashboard_stats', EMPTY_STATS)
  bridge.answer('get_sync_history', [])
  // Object.entries gives its keys as plain strings; they are command names.
  for (const [cmd, value] of Object.entries(answers)) bridge.answer(cmd as CommandName, value)
  vi.resetModules()
  const { default: App } = await import('./App')
  const stores = await import('./stores')
  render(<App />)
  await act(settle)
  return stores
}

beforeEach(() => {
  bridge = installFakeBridge()
  stubNotifications('granted')
  alerts = []
  vi.spyOn(window, 'alert').mockImplementation((text) => void alerts.push(String(text)))
  vi.spyOn(console, 'error').mockImplementation(() => {})
  document.documentElement.classList.remove('dark')
})

afterEach(() => {
  cleanup()
  vi.restoreAllMocks()
})

describe('start-up and shell', () => {
  it('fetches in order, then shows the offline card, zeros and no badge', async () => {
    await renderPage()
    expect(bridge.names()).toEqual([
      'get_auth_status',
      'get_settings',
      'get_recordings',
      'get_dashboard_stats',
      'get_sync_history',
      'get_dashboard_stats',
      'get_sync_history',
      'get_recordings',
    ])
    expect(screen.getByText('Zoom Offline')).toBeInTheDocument()
    expect(screen.queryByText('Sync Now')).toBeNull()
    expect(screen.queryByTestId('downloads-badge')).toBeNull()
    const counters = screen.getByTestId('counters')
    expect(within(counters).getByText('0%')).toBeInTheDocument()
    expect(within(counters).getByText('Never')).toBeInTheDocument()
    expect(screen.getByText('Run manual sync to plot historical checks.')).toBeInTheDocument()
    expect(screen.getByTestId('storage-remaining')).toHaveTextContent('0 Bytes')
  })

  it('titles the App Logs view "Logs" and ignores a click on the active tab', async () => {
    await renderPage()
    fireEvent.click(screen.getByRole('button', { name: 'App Logs' }))
    expect(screen.getByRole('heading', { level: 2 })).toHaveTextContent(/^Logs$/)
    await act(settle)
    fireEvent.click(screen.getByRole('button', { name: 'App Logs' }))
    await act(settle)
    expect(screen.getByRole('heading', { level: 2 })).toHaveTextContent(/^Logs$/)
    // A second click neither remounts the view nor fetches again.
    expect(bridge.names().filter((name) => name === 'get_app_logs')).toHaveLength(1)
  })

  it('shows a failed connect in full and then lands on Settings', async () => {
    let fail: (f: CommandFailure) => void = () => {}
    await renderPage({ connect_zoom: () => new Promise((resolve) => (fail = resolve)) })
    fireEvent.click(screen.getByRole('button', { name: 'Connect Zoom' }))
    const busy = screen.getByRole('button', { name: 'Initializing...' })
    expect(busy).toBeDisabled()
    await act(async () => {
      fail(new CommandFailure('Client ID not configured'))
      await settle()
    })
    expect(alerts).toEqual([
      'Connection failed: Client ID not configured\n\n' +
        'Please configure your Client ID and Client Secret in the Settings page before connecting.',
    ])
    expect(screen.getByRole('heading', { level: 2 })).toHaveTextContent('Settings')
  })

  it('toggles the theme by saving the stored record', async () => {
    const { useSettingsStore } = await renderPage({ save_settings: true })
    fireEvent.click(screen.getByTestId('theme-toggle'))
    await act(settle)
    const save = bridge.calls.find((c) => c.cmd === 'save_settings')
    expect(save?.args).toEqual({ settings: { ...SETTINGS, theme: 'dark' } })
    expect(document.documentElement).toHaveClass('dark')
    expect(useSettingsStore.getState().settings?.theme).toBe('dark')
  })

  it('does nothing on the theme toggle before the settings arrive', async () => {
    await renderPage({ get_settings: new CommandFailure('database is locked') })
    fireEvent.click(screen.getByTestId('theme-toggle'))
    await act(settle)
    expect(bridge.names()).not.toContain('save_settings')
  })

  it('shows the sync failure text alone', async () => {
    await renderPage({ get_auth_status: true, sync_recordings_now: new CommandFailure('Not authenticated') })
    fireEvent.click(screen.getByRole('button', { name: 'Sync Now' }))
    await act(settle)
    expect(alerts).toEqual(['Not authenticated'])
  })

  it('opens each view at its top, whatever the previous one was scrolled to', async () => {
    await renderPage()
    const main = screen.getByRole('main')
    fireEvent.click(screen.getByRole('button', { name: 'Settings' }))
    main.scrollTop = 480
    fireEvent.click(screen.getByRole('button', { name: 'Recordings' }))
    expect(main.scrollTop).toBe(0)
    main.scrollTop = 120
    fireEvent.click(screen.getByRole('button', { name: 'Recordings' }))
    expect(main.scrollTop).toBe(120)
  })

  it('counts active jobs on the Downloads badge', async () => {
    await renderPage()
    act(() => {
      emit('download-progress', { id: 'x', status: 'downloading', progress: 1 })
      emit('download-progress', { id: 'y', status: 'downloading', progress: 1 })
    })
    expect(screen.getByTestId('downloads-badge')).toHaveTextContent('2')
  })
})

describe('dashboard', () => {
  const history: SyncHistory[] = [
    { id: 3, sync_time: '2024-01-05T09:07:00Z', status: 'failed', records_found: 0, error_message: null },
    { id: 2, sync_time: '2024-01-04T09:07:00Z', status: 'success', records_found: 7, error_message: null },
  ]

  it('divides downloaded files by the listed records and shows failures', async () => {
    await renderPage({
      get_recordings: [recording('a', 'completed'), recording('b', 'pending'), recording('c', 'failed')],
      get_dashboard_stats: { ...EMPTY_STATS, total_recordings: 10, downloaded_files: 1, failed_downloads: 2 },
      get_sync_history: history,
    })
    const counters = screen.getByTestId('counters')
    expect(within(counters).getByText('33%')).toBeInTheDocument()
    expect(within(counters).getByText('2 failed')).toBeInTheDocument()
    expect(screen.getByText('Sync Scan Fault')).toBeInTheDocument()
    expect(screen.getByText('Network credentials timeout')).toBeInTheDocument()
    expect(screen.getByText('7 new cloud logs indexed')).toBeInTheDocument()
    expect(screen.getByTestId('trend-chart').querySelectorAll('circle')).toHaveLength(2)
  })

  it('reveals a completed file and shows a failure with its own prefix', async () => {
    await renderPage({
      get_recordings: [recording('a', 'completed'), recording('b', 'completed', { local_path: null })],
      open_file_path: new CommandFailure('Directory or file does not exist on disk'),
    })
    const rows = within(screen.getByTestId('recent-downloads')).getAllByRole('button', { name: 'Reveal file' })
    fireEvent.click(rows[1])
    await act(settle)
    expect(bridge.names()).not.toContain('open_file_path')
    fireEvent.click(rows[0])
    await act(settle)
    expect(bridge.calls.find((c) => c.cmd === 'open_file_path')?.args).toEqual({ path: '/files/a.m4a' })
    expect(alerts).toEqual(['Error revealing: Directory or file does not exist on disk'])
  })

  describe('storage ring', () => {
    const CIRCUMFERENCE = 2 * Math.PI * 36
    // Four listed files of 1 KB each.
    const listed = ['a', 'b', 'c', 'd'].map((id) => recording(id, 'pending'))

    it.each<[string, number, string, number, string, string]>([
      ['nothing stored', 0, '0%', CIRCUMFERENCE, '0 Bytes', '4 KB'],
      ['a quarter stored', 1024, '25%', 0.75 * CIRCUMFERENCE, '1 KB', '3 KB'],
      ['everything stored', 4096, '100%', 0, '4 KB', '0 Bytes'],
      ['more stored than listed', 8192, '200%', 0, '8 KB', '0 Bytes'],
    ])('%s: %i bytes read %s', async (_case, stored, share, offset, local, remaining) => {
      await renderPage({ get_recordings: listed, get_dashboard_stats: { ...EMPTY_STATS, storage_used: stored } })
      const arc = screen.getByTestId('storage-arc')
      expect(Number(arc.getAttribute('stroke-dasharray'))).toBeCloseTo(CIRCUMFERENCE, 9)
      expect(Number(arc.getAttribute('stroke-dashoffset'))).toBeCloseTo(offset, 9)
      expect(screen.getByTestId('storage-share')).toHaveTextContent(share)
      expect(screen.getByTestId('storage-local')).toHaveTextContent(local)
      expect(screen.getByTestId('storage-remaining')).toHaveTextContent(remaining)
    })
  })

  describe('trend chart', () => {
    const entry = (id: number, sync_time: string, records_found: number): SyncHistory => ({
      id,
      sync_time,
      status: 'success',
      records_found,
      error_message: null,
    })
    // The clock form of the machine's local time, worked out without Intl.
    const clock = (text: string) => {
      const d = new Date(text)
      return `${String(d.getHours()).padStart(2, '0')}:${String(d.getMinutes()).padStart(2, '0')}`
    }
    const drawn = () => {
      const chart = screen.getByTestId('trend-chart')
      return {
        circles: [...chart.querySelectorAll('circle')].map((c) => [
          Number(c.getAttribute('cx')),
          Number(c.getAttribute('cy')),
        ]),
        values: [...chart.querySelectorAll('text')].map((t) => [
          Number(t.getAttribute('x')),
          Number(t.getAttribute('y')),
          t.textContent,
        ]),
        line: screen.getByTestId('trend-line').getAttribute('d'),
        area: screen.getByTestId('trend-area').getAttribute('d'),
        labels: screen.getAllByTestId('trend-label').map((l) => l.textContent),
      }
    }

    it('draws the entries oldest first, with their values and clock times', async () => {
      const times = ['2024-01-05T14:05:00Z', '2024-01-05T08:30:00Z', '2024-01-04T23:59:00Z']
      await renderPage({ get_sync_history: [entry(3, times[0], 10), entry(2, times[1], 5), entry(1, times[2], 0)] })
      expect(drawn()).toEqual({
        circles: [
          [0, 72],
          [160, 40],
          [320, 8],
        ],
        values: [
          [0, 64, '0'],
          [160, 32, '5'],
          [320, 0, '10'],
        ],
        line: 'M 0 72 L 160 40 L 320 8',
        area: 'M 0 80 L 0 72 L 160 40 L 320 8 L 320 80 Z',
        labels: [clock(times[2]), clock(times[1]), clock(times[0])],
      })
    })

    it('draws one entry at the left edge with one label', async () => {
      await renderPage({ get_sync_history: [entry(1, '2024-01-05T09:07:00Z', 0)] })
      expect(drawn()).toEqual({
        circles: [[0, 72]],
        values: [[0, 64, '0']],
        line: 'M 0 72',
        area: 'M 0 80 L 0 72 L 320 80 Z',
        labels: [clock('2024-01-05T09:07:00Z')],
      })
    })
  })

  it('opens the catalogue from All Files', async () => {
    await renderPage()
    fireEvent.click(screen.getByRole('button', { name: /All Files/ }))
    expect(screen.getByRole('heading', { level: 2 })).toHaveTextContent('Recordings')
  })
})
