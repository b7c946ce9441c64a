import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react'
import { useLogsStore } from '../../stores'
import { CommandFailure, installFakeBridge, settle, type FakeBridge } from '../../test/fakeBridge'
import type { AppLog, LogCategory, LogLevel } from '../../types'
import LogsView from '../LogsView'

const log = (id: number, category: LogCategory, level: LogLevel, message: string): AppLog => ({
  id,
  timestamp: '2024-01-05T09:07:00+00:00',
  category,
  level,
  message,
})

const LOGS = [
  log(3, 'download', 'error', 'Failed to download Weekly: disk full'),
  log(2, 'sync', 'success', 'Synchronization finished'),
  log(1, 'auth', 'info', 'Token refreshed'),
]

let bridge: FakeBridge
let confirmAnswer = true

async function show(logs: AppLog[]) {
  bridge.answer('get_app_logs', logs)
  render(<LogsView />)
  await act(settle)
}

const rows = () => screen.queryAllByTestId('log-row')

beforeEach(() => {
  bridge = installFakeBridge()
  useLogsStore.setState(useLogsStore.getInitialState())
  vi.spyOn(window, 'confirm').mockImplementation(() => confirmAnswer)
  vi.spyOn(console, 'error').mockImplementation(() => {})
})

afterEach(() => {
  cleanup()
  vi.restoreAllMocks()
})

it('fetches the newest 100 when shown and draws each entry', async () => {
  await show(LOGS)
  expect(bridge.calls).toEqual([{ cmd: 'get_app_logs', args: { limit: 100 } }])
  expect(rows()).toHaveLength(3)
  const first = rows()[0]
  expect(first).toHaveTextContent('Download')
  expect(within(first).getByText('Error')).toHaveAttribute('data-level', 'error')
  expect(within(rows()[2]).getByText('Info')).toBeInTheDocument()
})

it('draws a level it does not know, an inherited property name included, as an info pill', async () => {
  // Words the back end never writes, passed on as the page would receive them.
  await show([
    log(5, 'sync', 'constructor' as LogLevel, 'Odd level'),
    log(4, 'sync', 'debug' as LogLevel, 'Other level'),
  ])
  expect(within(rows()[0]).getByText('Constructor')).toHaveClass('bg-blue-50')
  expect(within(rows()[1]).getByText('Debug')).toHaveClass('bg-blue-50')
})

it.each<[string, () => void, number, string | null]>([
  [
    '"Warning" over entries that exist',
    () => fireEvent.change(screen.getByLabelText('Level'), { target: { value: 'warn' } }),
    0,
    'Try adjusting your search query or filters.',
  ],
  [
    'search "sync" finds the category',
    () => fireEvent.change(screen.getByPlaceholderText('Search logs...'), { target: { value: 'SYNC' } }),
    1,
    null,
  ],
  ['category', () => fireEvent.change(screen.getByLabelText('Category'), { target: { value: 'auth' } }), 1, null],
])('%s', async (_name, change, count, empty) => {
  await show(LOGS)
  change()
  expect(rows()).toHaveLength(count)
  if (empty) {
    expect(screen.getByText('No log events recorded.')).toBeInTheDocument()
    expect(screen.getByText(empty)).toBeInTheDocument()
  }
})

it('clears only after the confirmation, then shows the empty log', async () => {
  bridge.answer('clear_app_logs', true)
  await show(LOGS)
  confirmAnswer = false
  fireEvent.click(screen.getByRole('button', { name: 'Clear Logs' }))
  await act(settle)
  expect(bridge.names()).toEqual(['get_app_logs'])
  expect(window.confirm).toHaveBeenCalledWith('Are you sure you want to clear all logs? This cannot be undone.')

  confirmAnswer = true
  fireEvent.click(screen.getByRole('button', { name: 'Clear Logs' }))
  await act(settle)
  expect(bridge.names()).toEqual(['get_app_logs', 'clear_app_logs'])
  expect(screen.getByText('No log events recorded.')).toBeInTheDocument()
  expect(screen.getByText('Log events will show up here once sync tasks or downloads start.')).toBeInTheDocument()
  expect(screen.getByRole('button', { name: 'Clear Logs' })).toBeDisabled()
})

it('keeps the list when the clear fails', async () => {
  bridge.answer('clear_app_logs', new CommandFailure('database is locked'))
  await show(LOGS)
  fireEvent.click(screen.getByRole('button', { name: 'Clear Logs' }))
  await act(settle)
  expect(rows()).toHaveLength(3)
})

it('refreshes on request, and is busy while it loads', async () => {
  await show([])
  let answer: (logs: AppLog[]) => void = () => {}
  bridge.answer('get_app_logs', () => new Promise((resolve) => (answer = resolve)))
  fireEvent.click(screen.getByRole('button', { name: 'Refresh' }))
  expect(screen.getByRole('button', { name: 'Refresh' })).toBeDisabled()
  await act(async () => {
    answer(LOGS)
    await settle()
  })
  expect(bridge.names()).toEqual(['get_app_logs', 'get_app_logs'])
  expect(rows()).toHaveLength(3)
  expect(screen.getByRole('button', { name: 'Clear Logs' })).toBeEnabled()
})
