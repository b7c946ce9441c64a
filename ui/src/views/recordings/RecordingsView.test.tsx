import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react'
import { useAuthStore, useRecordingsStore } from '../../stores'
import { CommandFailure, installFakeBridge, settle, type FakeBridge } from '../../test/fakeBridge'
import type { CommandName } from '../../bridge/commands'
import type { DownloadStatus, Recording } from '../../types'
import RecordingsView from '../RecordingsView'

function rec(id: string, fields: Partial<Recording> = {}): Recording {
  return {
    id,
    meeting_id: '81234567890',
    meeting_name: `Meeting ${id}`,
    host: 'host@example.com',
    start_time: '2024-01-05T09:07:00Z',
    duration: 30,
    file_size: 1024,
    recording_type: 'shared_screen_with_speaker_view',
    download_status: 'pending',
    download_progress: 0,
    local_path: null,
    download_url: 'http://127.0.0.1/f',
    ...fields,
  }
}

// Newest first, as get_recordings answers.
const numbered = (n: number) =>
  Array.from({ length: n }, (_, i) =>
    rec(`r${String(n - i).padStart(2, '0')}`, { start_time: `2024-01-${String(n - i).padStart(2, '0')}T10:00:00Z` }),
  )

let bridge: FakeBridge
let alerts: string[]

async function show(recordings: Recording[], connected = true) {
  bridge.answer('get_recordings', recordings)
  useAuthStore.setState({ connected })
  render(<RecordingsView />)
  await act(settle)
}

const rowIds = () => screen.queryAllByTestId('recording-row').map((r) => r.dataset.id)
const row = (id: string) => screen.getAllByTestId('recording-row').find((r) => r.dataset.id === id)!

beforeEach(() => {
  bridge = installFakeBridge()
  useRecordingsStore.setState(useRecordingsStore.getInitialState())
  useAuthStore.setState(useAuthStore.getInitialState())
  alerts = []
  vi.spyOn(window, 'alert').mockImplementation((text) => void alerts.push(String(text)))
  vi.spyOn(console, 'error').mockImplementation(() => {})
})

afterEach(() => {
  cleanup()
  vi.restoreAllMocks()
})

describe('rows', () => {
  it.each<[DownloadStatus, number, string, string]>([
    ['completed', 100, '✓ Done', 'Reveal File'],
    ['downloading', 41.6, '42%', 'Pause'],
    ['paused', 12.4, '⏸ Paused (12%)', 'Start Download'],
    ['failed', 0, 'Error', 'Start Download'],
    ['pending', 0, 'Pending', 'Start Download'],
    // A word the back end never writes.
    ['queued' as DownloadStatus, 0, 'Pending', 'Start Download'],
  ])('%s at %s% shows %s and offers %s', async (status, progress, badge, action) => {
    await show([rec('a', { download_status: status, download_progress: progress })])
    const r = row('a')
    expect(within(r).getByText(badge)).toBeInTheDocument()
    expect(
      within(r)
        .getAllByRole('button')
        .map((b) => b.getAttribute('aria-label')),
    ).toEqual([action])
    expect(within(r).getByTestId('action-tooltip')).toHaveTextContent(action)
  })

  it("names a downloading row's bar by its file", async () => {
    await show([
      rec('a', {
        meeting_name: 'Weekly',
        recording_type: 'gallery_view',
        download_status: 'downloading',
        download_progress: 41.6,
      }),
    ])
    const bar = within(row('a')).getByRole('progressbar', { name: 'Download progress of Weekly (Gallery View)' })
    expect(bar).toHaveAttribute('aria-valuenow', '42')
  })

  it('offline, disables only the start button', async () => {
    await show(
      [
        rec('done', { download_status: 'completed', local_path: '/x/done.mp4' }),
        rec('busy', { download_status: 'downloading' }),
        rec('stop', { download_status: 'paused' }),
      ],
      false,
    )
    expect(within(row('done')).getByRole('button', { name: 'Reveal File' })).toBeEnabled()
    expect(within(row('busy')).getByRole('button', { name: 'Pause' })).toBeEnabled()
    expect(within(row('stop')).getByRole('button', { name: 'Start Download' })).toBeDisabled()
  })

  it("follows the row's current action in its button and tooltip, with no title left behind", async () => {
    await show([rec('a', { download_status: 'failed' })])
    const steps: [DownloadStatus, string][] = [
      ['downloading', 'Pause'],
      ['paused', 'Start Download'],
      ['completed', 'Reveal File'],
    ]
    for (const [status, action] of steps) {
      act(() => useRecordingsStore.setState({ recordings: [rec('a', { download_status: status })] }))
      expect(within(row('a')).getByRole('button')).toHaveAccessibleName(action)
      expect(within(row('a')).getByTestId('action-tooltip')).toHaveTextContent(action)
      // A title's tooltip stays up with its old text until the pointer moves.
      expect(row('a').querySelectorAll('[title]')).toHaveLength(0)
    }
  })

  it('shows topic, ids, date, duration, size and type label', async () => {
    await show([rec('a', { meeting_name: 'Weekly', duration: 125, file_size: 1536, recording_type: 'audio_only' })])
    expect(row('a')).toHaveTextContent('Weekly')
    expect(row('a')).toHaveTextContent('ID: 81234567890 • Host: host@example.com')
    expect(row('a')).toHaveTextContent('2h 5m')
    expect(row('a')).toHaveTextContent('1.5 KB')
    expect(row('a')).toHaveTextContent('Audio Only')
  })

  it('starts and pauses through the download commands', async () => {
    bridge.answer('start_download', null)
    bridge.answer('pause_download', null)
    await show([rec('a'), rec('b', { download_status: 'downloading' })])
    fireEvent.click(within(row('a')).getByRole('button', { name: 'Start Download' }))
    fireEvent.click(within(row('b')).getByRole('button', { name: 'Pause' }))
    await act(settle)
    expect(bridge.calls.slice(1)).toEqual([
      { cmd: 'start_download', args: { id: 'a' } },
      { cmd: 'pause_download', args: { id: 'b' } },
    ])
  })

  it('reveals a file and shows a failure with its own prefix', async () => {
    bridge.answer('open_file_path', new CommandFailure('Directory or file does not exist on disk'))
    await show([
      rec('gone', { download_status: 'completed', local_path: '/x/gone.mp4' }),
      rec('nopath', { download_status: 'completed', local_path: '' }),
    ])
    fireEvent.click(within(row('gone')).getByRole('button', { name: 'Reveal File' }))
    fireEvent.click(within(row('nopath')).getByRole('button', { name: 'Reveal File' }))
    await act(settle)
    expect(bridge.calls.filter((c) => c.cmd === 'open_file_path')).toEqual([
      { cmd: 'open_file_path', args: { path: '/x/gone.mp4' } },
    ])
    expect(alerts).toEqual(['Error revealing folder: Directory or file does not exist on disk'])
  })
})

describe('empty table', () => {
  it.each<[string, Recording[], () => void, string]>([
    ['an empty catalogue', [], () => {}, 'No recordings stored locally. Connect Zoom to run a sync scan.'],
    [
      'a status filter that hides everything',
      [rec('a')],
      () => fireEvent.change(screen.getByLabelText('Status'), { target: { value: 'failed' } }),
      'No recordings matched your queries.',
    ],
    [
      'a search without a match',
      [rec('a')],
      () => fireEvent.change(screen.getByPlaceholderText('Search recordings...'), { target: { value: 'zzz' } }),
      'No recordings matched your queries.',
    ],
  ])('%s', async (_name, list, act_, text) => {
    await show(list)
    act_()
    expect(screen.getByText(text)).toBeInTheDocument()
  })
})

describe('paging and sorting', () => {
  it('has no pager for 10 rows; 11 rows make two pages', async () => {
    await show(numbered(10))
    expect(screen.queryByText(/Showing page/)).toBeNull()
    cleanup()
    await show(numbered(11))
    expect(screen.getByText('Showing page 1 of 2 (11 total items)')).toBeInTheDocument()
    expect(screen.getByLabelText('Previous page')).toBeDisabled()
    fireEvent.click(screen.getByLabelText('Next page'))
    expect(rowIds()).toEqual(['r01'])
    expect(screen.getByLabelText('Next page')).toBeDisabled()
  })

  it('returns to page 1 when the search narrows to one page', async () => {
    await show(numbered(25))
    fireEvent.click(screen.getByLabelText('Next page'))
    fireEvent.click(screen.getByLabelText('Next page'))
    expect(screen.getByText('Showing page 3 of 3 (25 total items)')).toBeInTheDocument()
    fireEvent.change(screen.getByPlaceholderText('Search recordings...'), { target: { value: 'r1' } })
    expect(rowIds()).toEqual(['r19', 'r18', 'r17', 'r16', 'r15', 'r14', 'r13', 'r12', 'r11', 'r10'])
    expect(screen.queryByText(/Showing page/)).toBeNull()
  })

  it('sorts by a clicked head, descending first, and marks it', async () => {
    await show([rec('s', { file_size: 10 }), rec('l', { file_size: 3000 }), rec('m', { file_size: 500 })])
    const head = screen.getByRole('button', { name: /Size/ })
    expect(screen.getByRole('columnheader', { name: /Date & Time/ })).toHaveTextContent('Date & Time ▼')
    fireEvent.click(head)
    expect(head).toHaveTextContent('Size ▼')
    expect(rowIds()).toEqual(['l', 'm', 's'])
    fireEvent.click(head)
    expect(head).toHaveTextContent('Size ▲')
    expect(rowIds()).toEqual(['s', 'm', 'l'])
  })

  it('makes each sortable head a button and marks every head with aria-sort', async () => {
    await show([rec('s', { file_size: 10 }), rec('l', { file_size: 3000 })])
    const sorts = () => screen.getAllByRole('columnheader').map((th) => [th.textContent, th.getAttribute('aria-sort')])
    expect(sorts()).toEqual([
      ['', null],
      ['Topic ', 'none'],
      ['Date & Time ▼', 'descending'],
      ['Duration ', 'none'],
      ['Size ', 'none'],
      ['Type', null],
      ['Status', null],
      ['Actions', null],
    ])
    const size = within(screen.getByRole('columnheader', { name: /Size/ })).getByRole('button')
    expect(size).toHaveAttribute('type', 'button')
    size.focus()
    expect(size).toHaveFocus()
    fireEvent.click(size)
    fireEvent.click(size)
    expect(sorts().slice(1, 5)).toEqual([
      ['Topic ', 'none'],
      ['Date & Time ', 'none'],
      ['Duration ', 'none'],
      ['Size ▲', 'ascending'],
    ])
    expect(rowIds()).toEqual(['s', 'l'])
  })

  it('goes back to page 1 on a sort', async () => {
    await show(numbered(15))
    fireEvent.click(screen.getByLabelText('Next page'))
    fireEvent.click(screen.getByRole('button', { name: /Topic/ }))
    expect(screen.getByText('Showing page 1 of 2 (15 total items)')).toBeInTheDocument()
  })

  it('shows the last page when rows leave the filter under it', async () => {
    const list = numbered(12).map((r): Recording => ({ ...r, download_status: 'downloading' }))
    await show(list)
    fireEvent.change(screen.getByLabelText('Status'), { target: { value: 'downloading' } })
    fireEvent.click(screen.getByLabelText('Next page'))
    act(() =>
      useRecordingsStore.setState({
        recordings: list.map((r, i) => (i < 3 ? { ...r, download_status: 'completed' } : r)),
      }),
    )
    expect(rowIds()).toHaveLength(9)
    expect(screen.queryByText(/Showing page/)).toBeNull()
  })
})

describe('selection', () => {
  it('ticks the head per page and adds or removes only that page', async () => {
    await show(numbered(15))
    const head = () => screen.getByLabelText('Select page')
    fireEvent.click(head())
    expect(useRecordingsStore.getState().selectedIds).toHaveLength(10)
    expect(head()).toBeChecked()
    fireEvent.click(screen.getByLabelText('Next page'))
    expect(head()).not.toBeChecked()
    fireEvent.click(head())
    expect(useRecordingsStore.getState().selectedIds).toHaveLength(15)
    fireEvent.click(head())
    expect(useRecordingsStore.getState().selectedIds).toEqual(
      numbered(15)
        .slice(0, 10)
        .map((r) => r.id),
    )
    expect(screen.getByText('10 recording(s) selected')).toBeInTheDocument()
  })

  it.each<[string, CommandName]>([
    ['Download', 'bulk_download'],
    ['Pause', 'bulk_pause'],
  ])('%s acts on every selected id, hidden ones too, then clears and refetches', async (button, cmd) => {
    bridge.answer(cmd, new CommandFailure('database is locked'))
    await show([rec('a', { meeting_name: 'Alpha' }), rec('b', { meeting_name: 'Beta' })])
    fireEvent.click(screen.getByLabelText('Select Alpha'))
    fireEvent.click(screen.getByLabelText('Select Beta'))
    fireEvent.change(screen.getByPlaceholderText('Search recordings...'), { target: { value: 'alp' } })
    const bar = screen.getByRole('region', { name: 'Selection' })
    expect(bar).toHaveTextContent('2 recording(s) selected')
    fireEvent.click(within(bar).getByRole('button', { name: button }))
    await act(settle)
    expect(bridge.names().slice(1)).toEqual([cmd, 'get_recordings'])
    expect(bridge.calls[1].args).toEqual({ ids: ['a', 'b'] })
    expect(screen.queryByRole('region', { name: 'Selection' })).toBeNull()
  })

  it('Cancel clears the selection without a command', async () => {
    await show([rec('a')])
    fireEvent.click(screen.getByLabelText('Select Meeting a'))
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }))
    expect(useRecordingsStore.getState().selectedIds).toEqual([])
    expect(bridge.names()).toEqual(['get_recordings'])
  })
})

it('fetches when shown and keeps search, filters and selection from the store', async () => {
  useRecordingsStore.setState({ searchQuery: 'beta', typeFilter: 'audio', selectedIds: ['b'] })
  await show([rec('a', { meeting_name: 'Beta' }), rec('b', { meeting_name: 'Beta', recording_type: 'audio_only' })])
  expect(bridge.names()).toEqual(['get_recordings'])
  expect(screen.getByPlaceholderText('Search recordings...')).toHaveValue('beta')
  expect(rowIds()).toEqual(['b'])
  expect(screen.getByLabelText('Select Beta')).toBeChecked()
})
