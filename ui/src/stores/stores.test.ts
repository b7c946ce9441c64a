import { CommandFailure, emit, installFakeBridge, settle, stubNotifications, type FakeBridge } from '../test/fakeBridge'
import type { CommandName } from '../bridge/commands'
import type { DashboardStats, DownloadProgress, JobStatus, Recording, Settings, SyncHistory } from '../types'

// Fresh modules per test: the stores and the bridge's subscriptions start empty.
async function loadStores() {
  vi.resetModules()
  return import('.')
}

function recording(id: string, overrides: Partial<Recording> = {}): Recording {
  return {
    id,
    meeting_id: '1',
    meeting_name: `Meeting ${id}`,
    host: 'host',
    start_time: '2024-01-05T09:07:00Z',
    duration: 30,
    file_size: 1000,
    recording_type: 'shared_screen_with_speaker_view',
    download_status: 'pending',
    download_progress: 0,
    local_path: null,
    download_url: 'http://127.0.0.1/file',
    ...overrides,
  }
}

function progress(id: string, status: JobStatus, overrides: Partial<DownloadProgress> = {}): DownloadProgress {
  return {
    id,
    status,
    progress: 0,
    bytes_downloaded: 0,
    total_bytes: 0,
    speed_bps: 0,
    eta_seconds: 0,
    error_message: null,
    ...overrides,
  }
}

const SETTINGS: Settings = {
  client_id: 'id',
  client_secret: 'secret',
  redirect_uri: 'http://127.0.0.1:57351/oauth/callback',
  download_folder: '/home/u/Downloads',
  auto_sync_interval: 'off',
  parallel_downloads: 3,
  retry_attempts: 3,
  file_naming_pattern: '{meeting_name}',
  theme: 'dark',
  sync_history_limit: 12,
}

const STATS: DashboardStats = {
  total_recordings: 2,
  downloaded_files: 1,
  pending_downloads: 1,
  failed_downloads: 0,
  storage_used: 1000,
  last_sync_time: null,
}

let bridge: FakeBridge

beforeEach(() => {
  bridge = installFakeBridge()
  document.documentElement.classList.remove('dark')
  vi.spyOn(console, 'error').mockImplementation(() => {})
})

afterEach(() => {
  vi.restoreAllMocks()
})

describe('bridge', () => {
  it('sends the command name with an argument object and unwraps the envelope', async () => {
    const { invoke } = await import('../bridge')
    bridge.answer('get_app_logs', (args: Record<string, unknown>) => [args.limit])
    await expect(invoke('get_app_logs', { limit: 100 })).resolves.toEqual([100])
    await expect(invoke('get_settings')).rejects.toBe('Command get_settings not found')
    expect(bridge.calls[1]).toEqual({ cmd: 'get_settings', args: {} })
  })

  it('rejects with the error text itself, not an Error', async () => {
    const { invoke } = await import('../bridge')
    bridge.answer('sync_recordings_now', new CommandFailure('Not authenticated'))
    const failure = await invoke('sync_recordings_now').catch((e: unknown) => e)
    expect(failure).toBe('Not authenticated')
  })

  describe('reads the envelope from the text the host hands over', () => {
    function replying(reply: unknown) {
      window.webkit = { messageHandlers: { harvio: { postMessage: async () => reply } } }
    }

    it.each<[string, unknown]>([
      ['{"ok":{"b":[1,"x"],"a":null}}', { b: [1, 'x'], a: null }],
      ['{"ok":null}', null],
      ['{"ok":"{\\"ok\\":1}"}', '{"ok":1}'],
      ['{"ok":[]}', []],
    ])('%s resolves with its value', async (text, value) => {
      const { invoke } = await import('../bridge')
      replying(text)
      const answer = await invoke('get_recordings')
      expect(answer).toEqual(value)
      if (value !== null && typeof value === 'object') expect(Object.keys(answer as object)).toEqual(Object.keys(value))
    })

    it.each<[string, string]>([
      ['{"err":"Zoom tokens not found. Please log in again."}', 'Zoom tokens not found. Please log in again.'],
      ['{"err":""}', ''],
      ['{"err":{"code":7}}', '{"code":7}'],
    ])('%s rejects with the text itself', async (text, failure) => {
      const { invoke } = await import('../bridge')
      replying(text)
      await expect(invoke('sync_recordings_now')).rejects.toBe(failure)
    })

    it.each<[string, unknown]>([
      ['a dropped reply', undefined],
      ['an envelope as a value', { ok: 1 }],
      ['text that is no JSON', '{"ok":'],
      ['JSON that is no envelope', '{"value":1}'],
      ['a list', '[1]'],
      ['a JSON string', '"ok"'],
    ])('%s rejects as no answer', async (_, reply) => {
      const { invoke } = await import('../bridge')
      replying(reply)
      await expect(invoke('get_settings')).rejects.toBe('Command get_settings got no answer')
    })
  })

  it('delivers events to every listener until it unsubscribes', async () => {
    const { listen } = await import('../bridge')
    const seen: unknown[] = []
    const stop = await listen('sync-complete', (n) => seen.push(n))
    emit('sync-complete', 3)
    stop()
    emit('sync-complete', 4)
    emit('unknown-event', 5)
    expect(seen).toEqual([3])
  })
})

describe('settings store', () => {
  it('applies the fetched theme', async () => {
    const { useSettingsStore } = await loadStores()
    bridge.answer('get_settings', SETTINGS)
    await useSettingsStore.getState().fetchSettings()
    expect(useSettingsStore.getState()).toMatchObject({ settings: SETTINGS, loading: false })
    expect(document.documentElement.classList.contains('dark')).toBe(true)
  })

  it('keeps the record and the theme when a save fails or answers false', async () => {
    const { useSettingsStore } = await loadStores()
    useSettingsStore.setState({ settings: SETTINGS })
    bridge.answer('save_settings', new CommandFailure('database is locked'))
    await expect(useSettingsStore.getState().saveSettings({ ...SETTINGS, theme: 'light' })).resolves.toBe(false)
    bridge.answer('save_settings', false)
    await expect(useSettingsStore.getState().saveSettings({ ...SETTINGS, theme: 'light' })).resolves.toBe(false)
    expect(useSettingsStore.getState()).toMatchObject({ settings: SETTINGS, loading: false })
  })

  it('stores the record sent when the save answers true', async () => {
    const { useSettingsStore } = await loadStores()
    document.documentElement.classList.add('dark')
    const light = { ...SETTINGS, theme: 'light' }
    bridge.answer('save_settings', true)
    await expect(useSettingsStore.getState().saveSettings(light)).resolves.toBe(true)
    expect(bridge.calls[0].args).toEqual({ settings: light })
    expect(useSettingsStore.getState().settings).toBe(light)
    expect(document.documentElement.classList.contains('dark')).toBe(false)
  })

  it('puts a picked folder into the record only once one is held', async () => {
    const { useSettingsStore } = await loadStores()
    bridge.answer('select_directory', '/data/zoom')
    await useSettingsStore.getState().selectDirectory()
    expect(useSettingsStore.getState().settings).toBeNull()

    useSettingsStore.setState({ settings: SETTINGS })
    await useSettingsStore.getState().selectDirectory()
    expect(useSettingsStore.getState().settings).toEqual({ ...SETTINGS, download_folder: '/data/zoom' })

    bridge.answer('select_directory', null)
    await useSettingsStore.getState().selectDirectory()
    expect(useSettingsStore.getState().settings?.download_folder).toBe('/data/zoom')
    expect(bridge.names()).not.toContain('save_settings')
  })
})

describe('auth store', () => {
  it('passes a connect failure on and clears loading', async () => {
    const { useAuthStore } = await loadStores()
    bridge.answer('connect_zoom', new CommandFailure('Client ID not configured'))
    const pending = useAuthStore.getState().connect()
    expect(useAuthStore.getState().loading).toBe(true)
    await expect(pending).rejects.toBe('Client ID not configured')
    expect(useAuthStore.getState()).toMatchObject({ connected: false, loading: false })
  })

  it('keeps the connection state when the check fails', async () => {
    const { useAuthStore } = await loadStores()
    useAuthStore.setState({ connected: true })
    bridge.answer('get_auth_status', new CommandFailure('Decryption failed'))
    await useAuthStore.getState().checkConnection()
    expect(useAuthStore.getState().connected).toBe(true)
  })
})

describe('recordings store', () => {
  it('refetches recordings, stats and history one after the other after a sync', async () => {
    const { useRecordingsStore } = await loadStores()
    bridge.answer('sync_recordings_now', 4)
    bridge.answer('get_recordings', [recording('a')])
    bridge.answer('get_dashboard_stats', STATS)
    bridge.answer('get_sync_history', [])
    const pending = useRecordingsStore.getState().syncRecordingsNow()
    expect(useRecordingsStore.getState().syncing).toBe(true)
    await pending
    expect(bridge.names()).toEqual(['sync_recordings_now', 'get_recordings', 'get_dashboard_stats', 'get_sync_history'])
    expect(useRecordingsStore.getState()).toMatchObject({ syncing: false, stats: STATS })
  })

  it('passes a sync failure on and refetches nothing', async () => {
    const { useRecordingsStore } = await loadStores()
    bridge.answer('sync_recordings_now', new CommandFailure('Not authenticated'))
    await expect(useRecordingsStore.getState().syncRecordingsNow()).rejects.toBe('Not authenticated')
    expect(bridge.names()).toEqual(['sync_recordings_now'])
    expect(useRecordingsStore.getState().syncing).toBe(false)
  })

  it('keeps the earlier list when a fetch fails', async () => {
    const { useRecordingsStore } = await loadStores()
    const list = [recording('a')]
    useRecordingsStore.setState({ recordings: list, stats: STATS })
    await useRecordingsStore.getState().fetchRecordings()
    await useRecordingsStore.getState().fetchStats()
    expect(useRecordingsStore.getState()).toMatchObject({ recordings: list, stats: STATS, loading: false })
  })

  it('toggles single ids and whole lists of ids', async () => {
    const { useRecordingsStore } = await loadStores()
    const store = () => useRecordingsStore.getState()
    store().toggleSelect('x')
    store().toggleSelect('a')
    store().toggleSelect('x')
    expect(store().selectedIds).toEqual(['a'])

    store().toggleSelectAll(['a', 'b', 'c'])
    expect(store().selectedIds).toEqual(['a', 'b', 'c'])
    store().toggleSelect('z')
    store().toggleSelectAll(['b', 'c'])
    expect(store().selectedIds).toEqual(['a', 'z'])
    store().toggleSelectAll([])
    expect(store().selectedIds).toEqual(['a', 'z'])
    store().clearSelection()
    expect(store().selectedIds).toEqual([])
  })
})

describe('logs store', () => {
  it('asks for 100 entries by default and keeps the list when clearing fails', async () => {
    const { useLogsStore } = await loadStores()
    const logs = [{ id: 1, timestamp: 't', category: 'sync', level: 'info', message: 'm' }]
    bridge.answer('get_app_logs', logs)
    await useLogsStore.getState().fetchLogs()
    expect(bridge.calls[0].args).toEqual({ limit: 100 })
    bridge.answer('clear_app_logs', new CommandFailure('database is locked'))
    await useLogsStore.getState().clearLogs()
    expect(useLogsStore.getState()).toMatchObject({ logs, loading: false })
    bridge.answer('clear_app_logs', true)
    await useLogsStore.getState().clearLogs()
    expect(useLogsStore.getState().logs).toEqual([])
  })
})

describe('download events', () => {
  async function listening(permission: NotificationPermission | 'missing' = 'granted') {
    const shown = stubNotifications(permission)
    const stores = await loadStores()
    bridge.answer('get_recordings', [])
    bridge.answer('get_dashboard_stats', STATS)
    bridge.answer('get_sync_history', [])
    stores.useDownloadsStore.getState().initListener()
    return { ...stores, shown }
  }

  it('subscribes once and asks for permission only while undecided', async () => {
    stubNotifications('default')
    const { useDownloadsStore } = await loadStores()
    useDownloadsStore.getState().initListener()
    useDownloadsStore.getState().initListener()
    expect(Notification.requestPermission).toHaveBeenCalledTimes(1)
    expect(useDownloadsStore.getState().listenerInitialized).toBe(true)
    emit('download-progress', progress('a', 'downloading'))
    expect(useDownloadsStore.getState().activeJobs.size).toBe(1)
  })

  it('tracks running jobs in the order first seen and updates the row', async () => {
    const { useDownloadsStore, useRecordingsStore } = await listening()
    const other = recording('b')
    useRecordingsStore.setState({ recordings: [recording('a'), other] })
    emit('download-progress', progress('b', 'downloading', { progress: 10 }))
    emit('download-progress', progress('a', 'downloading', { progress: 5 }))
    emit('download-progress', progress('b', 'downloading', { progress: 20 }))

    const jobs = useDownloadsStore.getState().activeJobs
    expect([...jobs.keys()]).toEqual(['b', 'a'])
    expect(jobs.get('b')?.progress).toBe(20)
    const [a, b] = useRecordingsStore.getState().recordings
    expect(a).toMatchObject({ download_status: 'downloading', download_progress: 5 })
    expect(b).toMatchObject({ download_status: 'downloading', download_progress: 20 })
    expect(bridge.calls).toEqual([])
  })

  it('adds a job for an unknown id without touching the list', async () => {
    const { useDownloadsStore, useRecordingsStore } = await listening()
    const list = [recording('a')]
    useRecordingsStore.setState({ recordings: list })
    emit('download-progress', progress('ghost', 'downloading'))
    expect(useDownloadsStore.getState().activeJobs.has('ghost')).toBe(true)
    expect(useRecordingsStore.getState().recordings).toBe(list)
  })

  it('ends a job, refetches and notifies with the name before the refetch answers', async () => {
    const { useDownloadsStore, useRecordingsStore, shown } = await listening()
    useRecordingsStore.setState({ recordings: [recording('a', { meeting_name: 'Weekly' })] })
    emit('download-progress', progress('a', 'downloading'))
    emit('download-progress', progress('a', 'completed', { progress: 100 }))
    expect(useDownloadsStore.getState().activeJobs.size).toBe(0)
    expect(useRecordingsStore.getState().recordings[0]).toMatchObject({
      download_status: 'completed',
      download_progress: 100,
    })
    expect(bridge.names()).toEqual(['get_recordings', 'get_dashboard_stats'])
    expect(shown).toEqual([{ title: 'Download Complete', body: 'Successfully downloaded: Weekly' }])
  })

  it('notifies a failure with its text, or a trailing space without one', async () => {
    const { useRecordingsStore, shown } = await listening()
    useRecordingsStore.setState({ recordings: [recording('a', { meeting_name: '' })] })
    emit('download-progress', progress('a', 'failed', { error_message: 'Disk full' }))
    emit('download-progress', progress('nobody', 'failed'))
    expect(shown).toEqual([
      { title: 'Download Failed', body: 'Failed to download: Meeting recording. Disk full' },
      { title: 'Download Failed', body: 'Failed to download: Meeting recording. ' },
    ])
  })

  it('refetches without a notification for a pause, or when not granted', async () => {
    const { shown } = await listening('denied')
    emit('download-progress', progress('a', 'paused'))
    expect(shown).toEqual([])
    expect(bridge.names()).toEqual(['get_recordings', 'get_dashboard_stats'])
  })

  it('still updates the stores when the notification interface is missing', async () => {
    const { useRecordingsStore } = await listening('missing')
    useRecordingsStore.setState({ recordings: [recording('a')] })
    emit('download-progress', progress('a', 'completed', { progress: 100 }))
    expect(useRecordingsStore.getState().recordings[0].download_status).toBe('completed')
  })

  it.each([
    [0, 'No new recordings found.'],
    [1, 'Found and added 1 new recordings.'],
    [12, 'Found and added 12 new recordings.'],
  ])('sync-complete with %d refetches and notifies "%s"', async (count, body) => {
    const { useRecordingsStore, shown } = await listening()
    const history: SyncHistory[] = [
      { id: 1, sync_time: 't', status: 'success', records_found: count, error_message: null },
    ]
    bridge.answer('get_sync_history', history)
    emit('sync-complete', count)
    await settle()
    expect(bridge.names()).toEqual(['get_recordings', 'get_dashboard_stats', 'get_sync_history'])
    expect(useRecordingsStore.getState().syncHistory).toEqual(history)
    expect(shown).toEqual([{ title: 'Sync Complete', body }])
  })
})

describe('refetches after terminal download events', () => {
  // Holds every get_recordings and get_dashboard_stats answer until the test
  // lets it go, and records when each call came and the most of each that
  // were in flight at once.
  function heldAnswers() {
    const waiting: (() => void)[] = []
    const inFlight = new Map<string, number>()
    const most = new Map<string, number>()
    const starts = new Map<string, number[]>()
    for (const cmd of ['get_recordings', 'get_dashboard_stats'] as const) {
      starts.set(cmd, [])
      bridge.answer(cmd, () => {
        starts.get(cmd)!.push(Date.now())
        inFlight.set(cmd, (inFlight.get(cmd) ?? 0) + 1)
        most.set(cmd, Math.max(most.get(cmd) ?? 0, inFlight.get(cmd)!))
        return new Promise((resolve) =>
          waiting.push(() => {
            inFlight.set(cmd, inFlight.get(cmd)! - 1)
            resolve(cmd === 'get_recordings' ? useRecordings().getState().recordings : STATS)
          }),
        )
      })
    }
    let useRecordings: () => Awaited<ReturnType<typeof loadStores>>['useRecordingsStore']
    return {
      bind: (store: () => Awaited<ReturnType<typeof loadStores>>['useRecordingsStore']) => (useRecordings = store),
      answerAll: () => waiting.splice(0).forEach((answer) => answer()),
      most: (cmd: string) => most.get(cmd) ?? 0,
      starts: (cmd: string) => starts.get(cmd)!,
    }
  }

  async function listening() {
    vi.useFakeTimers()
    stubNotifications('denied')
    const stores = await loadStores()
    stores.useDownloadsStore.getState().initListener()
    const held = heldAnswers()
    held.bind(() => stores.useRecordingsStore)
    return { ...stores, held }
  }

  afterEach(() => {
    vi.useRealTimers()
  })

  it('keeps one refetch of each in flight through a burst and runs one more after it', async () => {
    const { useRecordingsStore, held } = await listening()
    const ids = Array.from({ length: 50 }, (_, i) => `r${i}`)
    useRecordingsStore.setState({ recordings: ids.map((id) => recording(id)) })
    ids.forEach((id, i) => {
      emit('download-progress', progress(id, i % 10 === 9 ? 'failed' : 'completed', { progress: 100 }))
      expect(useRecordingsStore.getState().recordings[i].download_status).toBe(i % 10 === 9 ? 'failed' : 'completed')
    })
    expect(bridge.names()).toEqual(['get_recordings', 'get_dashboard_stats'])

    await vi.advanceTimersByTimeAsync(5000)
    expect(bridge.names()).toHaveLength(2)
    held.answerAll()
    await vi.advanceTimersByTimeAsync(0)
    expect(bridge.names()).toEqual(['get_recordings', 'get_dashboard_stats', 'get_recordings', 'get_dashboard_stats'])
    held.answerAll()
    await vi.advanceTimersByTimeAsync(10000)
    expect(bridge.names()).toHaveLength(4)
    expect(held.most('get_recordings')).toBe(1)
    expect(held.most('get_dashboard_stats')).toBe(1)
  })

  it('starts at most one of each a second while events keep coming, and one after the last', async () => {
    const { useRecordingsStore, held } = await listening()
    useRecordingsStore.setState({ recordings: [recording('a')] })
    for (let tick = 0; tick < 50; tick++) {
      emit('download-progress', progress('a', tick % 3 === 2 ? 'paused' : 'completed'))
      held.answerAll()
      await vi.advanceTimersByTimeAsync(100)
    }
    const lastEvent = Date.now() - 100
    for (let i = 0; i < 30; i++) {
      held.answerAll()
      await vi.advanceTimersByTimeAsync(100)
    }
    for (const cmd of ['get_recordings', 'get_dashboard_stats'] as const) {
      const starts = held.starts(cmd)
      const gaps = starts.slice(1).map((t, i) => t - starts[i])
      expect(Math.min(...gaps)).toBeGreaterThanOrEqual(1000)
      expect(starts.length).toBeGreaterThanOrEqual(5)
      expect(starts.at(-1)).toBeGreaterThan(lastEvent)
    }
  })

  it('refetches once an event follows a quiet second, and lets a sync share the refetch', async () => {
    const { useRecordingsStore, held } = await listening()
    bridge.answer('get_sync_history', [])
    useRecordingsStore.setState({ recordings: [recording('a')] })
    emit('download-progress', progress('a', 'completed'))
    held.answerAll()
    await vi.advanceTimersByTimeAsync(1500)
    emit('download-progress', progress('a', 'paused'))
    emit('sync-complete', 0)
    expect(bridge.names()).toEqual([
      'get_recordings',
      'get_dashboard_stats',
      'get_recordings',
      'get_dashboard_stats',
      'get_sync_history',
    ])
    held.answerAll()
    await vi.advanceTimersByTimeAsync(1000)
    held.answerAll()
    await vi.advanceTimersByTimeAsync(5000)
    expect(held.starts('get_recordings')).toHaveLength(3)
  })
})

describe('console texts of failed actions', () => {
  type Stores = Awaited<ReturnType<typeof loadStores>>
  it.each<[string, CommandName, (stores: Stores) => Promise<unknown>]>([
    ['Directory selection error:', 'select_directory', (s) => s.useSettingsStore.getState().selectDirectory()],
    ['Zoom Connection Error:', 'connect_zoom', (s) => s.useAuthStore.getState().connect()],
    ['Manual sync error:', 'sync_recordings_now', (s) => s.useRecordingsStore.getState().syncRecordingsNow()],
  ])('writes "%s" with the text of a failed %s', async (prefix, cmd, act) => {
    const stores = await loadStores()
    bridge.answer(cmd, new CommandFailure('No display'))
    await act(stores).catch(() => {})
    expect(vi.mocked(console.error).mock.calls).toEqual([[prefix, 'No display']])
  })
})

describe('download actions', () => {
  it('send their arguments and swallow failures', async () => {
    const { useDownloadsStore } = await loadStores()
    const store = useDownloadsStore.getState()
    await store.startDownload('a')
    await store.pauseDownload('a')
    await store.bulkDownload(['a', 'b'])
    await store.bulkPause([])
    await store.retryFailed()
    expect(bridge.calls).toEqual([
      { cmd: 'start_download', args: { id: 'a' } },
      { cmd: 'pause_download', args: { id: 'a' } },
      { cmd: 'bulk_download', args: { ids: ['a', 'b'] } },
      { cmd: 'bulk_pause', args: { ids: [] } },
      { cmd: 'retry_failed_downloads', args: {} },
    ])
  })
})
