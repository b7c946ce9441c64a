import assert from 'node:assert/strict'
import { rmSync } from 'node:fs'
import path from 'node:path'
import { after, before, describe, it } from 'node:test'
import { account } from '../harness/accounts.mjs'
import { expectText } from '../harness/page-helpers.mjs'
import { artifact, startSession } from '../harness/session.mjs'

async function showTab(page, label) {
  await page.getByRole('navigation').getByRole('button', { name: label }).click()
}

const rows = (page) => page.getByTestId('recording-row')

async function waitForStatus(session, id, status, timeoutMs = 30000) {
  const deadline = Date.now() + timeoutMs
  for (;;) {
    const row = (await session.host.call('get_recordings')).find((r) => r.id === id)
    if (row?.download_status === status) return row
    assert.ok(Date.now() < deadline, `${id} is ${row?.download_status}, not ${status}`)
    await new Promise((resolve) => setTimeout(resolve, 100))
  }
}

describe('the recordings table on a synchronised account', () => {
  let session
  let browser

  before(async () => {
    session = await startSession({
      account: account({ count: 12, size: 50_000, served: true }),
      settings: { parallel_downloads: 0, sync_history_limit: 1 },
      credentials: true,
    })
    browser = await session.open()
    const { page } = browser
    const answered = session.playNextConnect()
    await page.getByRole('button', { name: 'Connect Zoom' }).click()
    await answered
    await expectText(page.getByTestId('connection-card'), /Connected to Zoom/, 20000)
    await showTab(page, 'Recordings')
  })
  after(async () => session?.stop())

  it('is filled by a synchronisation', async () => {
    const { page } = browser
    await page.getByText('No recordings stored locally. Connect Zoom to run a sync scan.').waitFor()
    await page.getByRole('button', { name: 'Sync Now' }).click()
    await page.getByText('Showing page 1 of 2 (12 total items)').waitFor({ timeout: 30000 })
    assert.equal(await rows(page).count(), 10)
    // Newest first: the meetings were held an hour apart, the first the latest.
    await expectText(rows(page).first(), /Team Meeting 1\b[\s\S]*ID: 81000000000 • Host: host-1/)
    await expectText(rows(page).first(), /45 mins[\s\S]*48\.8 KB[\s\S]*Shared Screen With Speaker View[\s\S]*Pending/)
  })

  it('searches, sorts and pages the real catalogue', async () => {
    const { page } = browser
    await page.getByRole('button', { name: 'Next page' }).click()
    assert.equal(await rows(page).count(), 2)
    await page.getByPlaceholder('Search recordings...').fill('meeting 1')
    // "Team Meeting 1", "10", "11" and "12", back on page 1.
    await page.waitForFunction(() => document.querySelectorAll('[data-testid=recording-row]').length === 4)
    await page.getByRole('columnheader', { name: /Topic/ }).click()
    const topics = await rows(page).locator('td:nth-child(2) > div:first-child').allInnerTexts()
    assert.deepEqual(topics, ['Team Meeting 12', 'Team Meeting 11', 'Team Meeting 10', 'Team Meeting 1'])
    await page.getByPlaceholder('Search recordings...').fill('')
  })

  it('starts a row, shows it done, and reveals its file through the host', async () => {
    const { page } = browser
    const first = rows(page).first()
    const id = await first.getAttribute('data-id')
    await first.getByRole('button', { name: 'Start Download' }).click()
    const done = await waitForStatus(session, id, 'completed')
    const row = page.locator(`[data-testid=recording-row][data-id="${id}"]`)
    await expectText(row, /✓ Done/)
    const opened = session.host.waitForOpen()
    await row.getByRole('button', { name: 'Reveal File' }).click()
    const { open } = await opened
    assert.equal(open, path.dirname(done.local_path))
    assert.deepEqual(browser.dialogs, [])

    rmSync(done.local_path)
    await row.getByRole('button', { name: 'Reveal File' }).click()
    const deadline = Date.now() + 5000
    while (browser.dialogs.length === 0 && Date.now() < deadline) await new Promise((resolve) => setTimeout(resolve, 50))
    assert.deepEqual(browser.dialogs, ['Error revealing folder: Directory or file does not exist on disk'])
    browser.dialogs.length = 0
  })

  it('downloads a selection in bulk and clears it', async () => {
    const { page } = browser
    const pending = rows(page).filter({ hasText: 'Pending' })
    const ids = [await pending.nth(0).getAttribute('data-id'), await pending.nth(1).getAttribute('data-id')]
    for (const id of ids) await page.locator(`[data-testid=recording-row][data-id="${id}"] input[type=checkbox]`).check()
    await expectText(page.getByRole('region', { name: 'Selection' }), /2 recording\(s\) selected/)
    await page.getByRole('region', { name: 'Selection' }).getByRole('button', { name: 'Download' }).click()
    await page.getByRole('region', { name: 'Selection' }).waitFor({ state: 'detached' })
    // No free slot: bulk_download marks them pending and starts none.
    for (const id of ids) assert.equal((await waitForStatus(session, id, 'pending')).download_progress, 0)
  })
})

describe('every view in both themes', () => {
  let session
  let browser

  // A completed, a failed, a paused and a running download among six meetings.
  before(async () => {
    const described = account({ count: 6, size: 8 * 1024 * 1024, served: true, delayMs: 200 })
    described.files[0].delay_ms = 0
    described.files = described.files.filter((f) => !f.path.includes('file-1-'))
    session = await startSession({
      account: described,
      settings: { parallel_downloads: 0, sync_history_limit: 1 },
      credentials: true,
    })
    await session.connect()
    assert.equal(await session.host.call('sync_recordings_now', {}, 60000), 6)
    await session.host.call('start_download', { id: 'file-0-0' })
    await session.host.call('start_download', { id: 'file-1-0' })
    await waitForStatus(session, 'file-0-0', 'completed')
    await waitForStatus(session, 'file-1-0', 'failed')
    await session.host.call('start_download', { id: 'file-2-0' })
    await waitForStatus(session, 'file-2-0', 'downloading')
    await new Promise((resolve) => setTimeout(resolve, 1500))
    await session.host.call('pause_download', { id: 'file-2-0' })
    browser = await session.open()
    await session.host.call('start_download', { id: 'file-3-0' })
  })
  after(async () => session?.stop())

  for (const theme of ['dark', 'light']) {
    it(`draws each view in the ${theme} theme`, async () => {
      const { page } = browser
      if (theme === 'light') await page.getByTestId('theme-toggle').click()
      await page.waitForFunction((dark) => document.documentElement.classList.contains('dark') === dark, theme === 'dark')

      await showTab(page, 'Recordings')
      await page.getByText('✓ Done').waitFor()
      await page.locator('[data-testid=recording-row][data-id="file-4-0"] input[type=checkbox]').check()
      await page.waitForTimeout(400)
      await page.screenshot({ path: artifact(`recordings-${theme}.png`) })
      const paused = page.locator('[data-testid=recording-row][data-id="file-2-0"]')
      await expectText(paused, /⏸ Paused \(\d+%\)/)
      await paused.screenshot({ path: artifact(`recordings-paused-row-${theme}.png`) })
      await page.getByRole('button', { name: 'Cancel' }).click()

      await showTab(page, 'Downloads')
      await page.getByTestId('job-card').first().waitFor({ timeout: 20000 })
      await expectText(page.locator('main'), /You have 1 failed and 1 paused downloads\./)
      await page.waitForTimeout(400)
      await page.screenshot({ path: artifact(`downloads-${theme}.png`) })

      for (const [tab, name] of [
        ['Settings', 'settings'],
        ['App Logs', 'logs'],
        ['About', 'about'],
      ]) {
        await showTab(page, tab)
        await page.waitForTimeout(600)
        await page.screenshot({ path: artifact(`${name}-${theme}.png`) })
      }
      await showTab(page, 'Settings')
      await page.locator('main').evaluate((main) => main.scrollTo(0, main.scrollHeight))
      await page.waitForTimeout(200)
      await page.screenshot({ path: artifact(`settings-lower-${theme}.png`) })
      assert.deepEqual(browser.dialogs, [])
    })
  }
})
