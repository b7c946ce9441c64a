import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react'
import { useAuthStore, useDownloadsStore, useRecordingsStore } from '../../stores'
import { installFakeBridge, settle, type FakeBridge } from '../../test/fakeBridge'
import type { DownloadProgress, Recording } from '../../types'
import DownloadsView from '../DownloadsView'

const rec = (id: string, fields: Partial<Recording> = {}): Recording => ({
  id,
  meeting_id: '1',
  meeting_name: `Meeting ${id}`,
  host: 'h',
  start_time: '2024-01-05T09:07:00Z',
  duration: 30,
  file_size: 1024,
  recording_type: 'gallery_view',
  download_status: 'pending',
  download_progress: 0,
  local_path: null,
  download_url: 'http://127.0.0.1/f',
  ...fields,
})

const job = (id: string, fields: Partial<DownloadProgress> = {}): DownloadProgress => ({
  id,
  status: 'downloading',
  progress: 0,
  bytes_downloaded: 0,
  total_bytes: 0,
  speed_bps: 0,
  eta_seconds: 0,
  error_message: null,
  ...fields,
})

let bridge: FakeBridge
const setActiveTab = vi.fn()

function show(recordings: Recording[], jobs: DownloadProgress[] = []) {
  useRecordingsStore.setState({ recordings })
  useDownloadsStore.setState({ activeJobs: new Map(jobs.map((j) => [j.id, j])) })
  render(<DownloadsView setActiveTab={setActiveTab} />)
}

const card = (id: string) => screen.getAllByTestId('job-card').find((c) => c.dataset.id === id)!

beforeEach(() => {
  bridge = installFakeBridge()
  for (const cmd of ['start_download', 'pause_download', 'retry_failed_downloads'] as const) bridge.answer(cmd, null)
  useRecordingsStore.setState(useRecordingsStore.getInitialState())
  useDownloadsStore.setState(useDownloadsStore.getInitialState())
  useAuthStore.setState(useAuthStore.getInitialState())
  setActiveTab.mockReset()
})

afterEach(cleanup)

describe('active transfers', () => {
  it('shows a first event of zeros as such', () => {
    show([rec('a', { meeting_name: 'Weekly', recording_type: 'shared_screen_with_gallery_view' })], [job('a')])
    expect(screen.getByText('Active Transfers (1)')).toBeInTheDocument()
    const c = card('a')
    expect(c).toHaveTextContent('Weekly')
    expect(c).toHaveTextContent('Shared Screen With Gallery View')
    expect(c).toHaveTextContent('0 B/s')
    expect(c).toHaveTextContent('ETA: Calculating...')
    expect(c).toHaveTextContent('0 Bytes / 0 Bytes')
    expect(c).toHaveTextContent('0%')
  })

  it('names a job of an unlisted recording by its id', () => {
    show([], [job('zz9')])
    expect(card('zz9')).toHaveTextContent('Job ID: zz9')
    expect(within(card('zz9')).getByText('File')).toBeInTheDocument()
  })

  it.each<[Partial<DownloadProgress>, string[]]>([
    [
      { progress: 49.6, bytes_downloaded: 1536, total_bytes: 1073741824, speed_bps: 1048576, eta_seconds: 3725 },
      ['50%', '1 MB/s', 'ETA: 62m 5s', '1.5 KB / 1 GB'],
    ],
    // Its byte size has no TB: 2 TiB read 2048 GB.
    [
      { bytes_downloaded: 2 * 1024 ** 4, total_bytes: 3 * 1024 ** 4, eta_seconds: 45 },
      ['2048 GB / 3072 GB', 'ETA: 45s'],
    ],
  ])('shows %o as %o', (fields, texts) => {
    show([rec('a')], [job('a', fields)])
    for (const text of texts) expect(card('a')).toHaveTextContent(text)
  })

  it('names each bar by the file it shows, its value the rounded percent', () => {
    show(
      [rec('a', { meeting_name: 'Weekly', recording_type: 'audio_only' })],
      [job('a', { progress: 49.6 }), job('zz9')],
    )
    expect(screen.getByRole('progressbar', { name: 'Download progress of Weekly (Audio Only)' })).toHaveAttribute(
      'aria-valuenow',
      '50',
    )
    expect(screen.getByRole('progressbar', { name: 'Download progress of Job ID: zz9 (File)' })).toHaveAttribute(
      'aria-valuenow',
      '0',
    )
  })

  it('lists jobs in the order they first arrived and pauses one', async () => {
    show([], [job('b'), job('a'), job('c')])
    expect(screen.getAllByTestId('job-card').map((c) => c.dataset.id)).toEqual(['b', 'a', 'c'])
    fireEvent.click(within(card('a')).getByTitle('Pause'))
    await act(settle)
    expect(bridge.calls).toEqual([{ cmd: 'pause_download', args: { id: 'a' } }])
  })

  it('offers the Recordings view when nothing runs', () => {
    show([])
    expect(screen.getByText('Active Transfers (0)')).toBeInTheDocument()
    expect(screen.getByText('No active downloads')).toBeInTheDocument()
    fireEvent.click(screen.getByRole('button', { name: 'Browse Recordings' }))
    expect(setActiveTab).toHaveBeenCalledWith('recordings')
  })
})

describe('interrupted jobs', () => {
  it('hides the queue card and the list with nothing interrupted', () => {
    show([rec('a'), rec('b', { download_status: 'completed' })])
    expect(screen.queryByText('Queue Actions')).toBeNull()
    expect(screen.queryByText(/Inactive \/ Interrupted Jobs/)).toBeNull()
  })

  it.each<[string, Recording[], string, boolean]>([
    ['only paused', [rec('p', { download_status: 'paused' })], 'You have 0 failed and 1 paused downloads.', false],
    [
      'failed and paused',
      [rec('f', { download_status: 'failed' }), rec('p', { download_status: 'paused' })],
      'You have 1 failed and 1 paused downloads.',
      true,
    ],
  ])('%s: counts, and a retry button only for failures', (_name, list, text, retry) => {
    show(list)
    expect(screen.getByText(text)).toBeInTheDocument()
    expect(!!screen.queryByRole('button', { name: 'Retry Failed Jobs' })).toBe(retry)
  })

  it('retries failed jobs without refetching', async () => {
    show([rec('f', { download_status: 'failed' })])
    fireEvent.click(screen.getByRole('button', { name: 'Retry Failed Jobs' }))
    await act(settle)
    expect(bridge.names()).toEqual(['retry_failed_downloads'])
  })

  it('lists paused before failed, and starts one even while offline', async () => {
    show([
      rec('f1', { download_status: 'failed', file_size: 3 * 1024 ** 4 }),
      rec('p1', { download_status: 'paused', download_progress: 33.4 }),
      rec('f2', { download_status: 'failed' }),
      rec('p2', { download_status: 'paused' }),
    ])
    expect(screen.getByText('Inactive / Interrupted Jobs (4)')).toBeInTheDocument()
    const rows = screen.getAllByTestId('interrupted-row')
    expect(rows.map((r) => r.dataset.id)).toEqual(['p1', 'p2', 'f1', 'f2'])
    expect(rows[0]).toHaveTextContent('Size: 1 KB • Paused (33%)')
    expect(rows[2]).toHaveTextContent('Size: 3072 GB • Failed')
    const start = within(rows[2]).getByTitle('Start Download')
    expect(start).toBeEnabled()
    fireEvent.click(start)
    await act(settle)
    expect(bridge.calls).toEqual([{ cmd: 'start_download', args: { id: 'f1' } }])
  })
})
