import assert from 'node:assert/strict'
import { after, before, describe, it } from 'node:test'
import { startSession } from '../harness/session.mjs'
import { counter, expectText } from '../harness/page-helpers.mjs'

describe('start-up with an empty catalogue', () => {
  let session
  let browser

  before(async () => {
    session = await startSession()
    browser = await session.open()
  })
  after(async () => session?.stop())

  it('shows the offline card and zeros', async () => {
    const { page } = browser
    await expectText(page.getByTestId('connection-card'), /Zoom Offline/)
    assert.equal(await page.getByRole('button', { name: 'Connect Zoom' }).isEnabled(), true)
    assert.equal(await page.getByRole('button', { name: 'Sync Now' }).count(), 0)
    assert.equal(await counter(page, 'Total Cloud Logs'), '0')
    assert.equal(await counter(page, 'Downloaded Files'), '0 0%')
    assert.equal(await counter(page, 'Queue Transfers'), '0')
    assert.equal(await counter(page, 'Storage Secured'), '0 Bytes')
    await expectText(page.getByTestId('counters'), /Last Sync: Never/)
    await expectText(page.locator('body'), /Run manual sync to plot historical checks\./)
    await expectText(page.locator('body'), /No downloaded files found\. Start downloading to see them here!/)
    await expectText(page.locator('body'), /No sync logs recorded yet\./)
    assert.equal(await page.getByTestId('downloads-badge').count(), 0)
  })

  it('follows the stored theme, dark by default', async () => {
    await browser.page.waitForFunction(() => document.documentElement.classList.contains('dark'))
    // The frame's colours fade for 300 ms when the theme class arrives: wait for the fade to end.
    const frameBackground = () => getComputedStyle(document.querySelector('#root > div')).backgroundColor
    await browser.page
      .waitForFunction(
        () => getComputedStyle(document.querySelector('#root > div')).backgroundColor === 'rgb(8, 9, 13)',
        null,
        { timeout: 5000 },
      )
      .catch(() => {})
    assert.equal(await browser.page.evaluate(frameBackground), 'rgb(8, 9, 13)')
  })

  it('asks the back end in the start-up order, then for the dashboard view, without errors', async () => {
    assert.deepEqual(browser.invoked, [
      'get_auth_status',
      'get_settings',
      'get_recordings',
      'get_dashboard_stats',
      'get_sync_history',
      'get_dashboard_stats',
      'get_sync_history',
      'get_recordings',
    ])
    assert.deepEqual(browser.consoleErrors, [])
  })
})
