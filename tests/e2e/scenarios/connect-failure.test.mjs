import assert from 'node:assert/strict'
import { after, before, describe, it } from 'node:test'
import { expectText, headerTitle } from '../harness/page-helpers.mjs'
import { startSession } from '../harness/session.mjs'

const HINT = 'Please configure your Client ID and Client Secret in the Settings page before connecting.'

describe('a connect without credentials', () => {
  let session
  let browser

  before(async () => {
    session = await startSession()
    browser = await session.open()
  })
  after(async () => session?.stop())

  it('shows the full alert and lands on Settings', async () => {
    const { page } = browser
    const direct = await session.host.envelope('connect_zoom')
    assert.equal(typeof direct.err, 'string', 'connect_zoom without credentials must fail')

    await page.getByRole('button', { name: 'Connect Zoom' }).click()
    await page.waitForFunction(() => document.querySelector('header h2')?.textContent === 'Settings')
    assert.deepEqual(browser.dialogs, [`Connection failed: ${direct.err}\n\n${HINT}`])
    assert.equal(await headerTitle(page), 'Settings')
    await expectText(page.getByTestId('connection-card'), /Zoom Offline/)
    assert.equal(await page.getByRole('button', { name: 'Connect Zoom' }).isEnabled(), true)
  })
})
