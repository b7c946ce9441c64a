import assert from 'node:assert/strict'
import { after, before, describe, it } from 'node:test'
import { account } from '../harness/accounts.mjs'
import { counter, expectText, waitForCounter } from '../harness/page-helpers.mjs'
import { startSession } from '../harness/session.mjs'

async function waitForNotification(browser, title, timeoutMs) {
  await browser.page.waitForFunction((t) => window.__notifications.some((n) => n.title === t), title, { timeout: timeoutMs })
  return (await browser.notifications()).find((n) => n.title === title)
}

// The only session that keeps the scheduler on: its first pass comes 10 s
// after the host starts and synchronises the connected account by itself.
// The files are not served, so a download fails on the server. Nothing
// starts from the queue (no free slots).
describe('events from the back end', () => {
  let session
  let browser
  const events = []

  before(async () => {
    session = await startSession({
      account: account({ count: 3 }),
      settings: { auto_sync_interval: '1h', parallel_downloads: 0, sync_history_limit: 1 },
      credentials: true,
    })
    session.host.onEvent((name, payload) => events.push({ name, payload }))
    await session.connect()
    browser = await session.open()
  })
  after(async () => session?.stop())

  it('shows a scheduled synchronisation in a notification and on the dashboard', async () => {
    const { page } = browser
    const notification = await waitForNotification(browser, 'Sync Complete', 60000)
    assert.deepEqual(events.filter((e) => e.name === 'sync-complete'), [{ name: 'sync-complete', payload: 3 }])
    assert.deepEqual(notification, { title: 'Sync Complete', body: 'Found and added 3 new recordings.' })
    await waitForCounter(page, 'Total Cloud Logs', '3')
    assert.equal(await counter(page, 'Queue Transfers'), '3')
    await expectText(page.getByTestId('sync-activity'), /Cloud Sync Scan Complete[\s\S]*3 new cloud logs indexed/)
    await page.waitForFunction(() => document.querySelectorAll('[data-testid=trend-chart] circle').length === 1)
    assert.equal(browser.invoked.includes('sync_recordings_now'), false)
    assert.deepEqual(browser.dialogs, [])
  })

  it("shows a download that fails on the server with the back end's text", async () => {
    const { page } = browser
    await page.getByRole('navigation').getByRole('button', { name: 'Recordings' }).click()
    const row = page.getByTestId('recording-row').first()
    const name = (await row.locator('td:nth-child(2) > div:first-child').innerText()).trim()
    await row.getByRole('button', { name: 'Start Download' }).click()
    const notification = await waitForNotification(browser, 'Download Failed', 30000)
    const failed = events.find((e) => e.name === 'download-progress' && e.payload.status === 'failed')
    assert.ok(failed?.payload.error_message, 'the failed event carries no text')
    assert.deepEqual(notification, {
      title: 'Download Failed',
      body: `Failed to download: ${name}. ${failed.payload.error_message}`,
    })
    await expectText(row, /Error/)
    assert.deepEqual(browser.dialogs, [])
  })
})
