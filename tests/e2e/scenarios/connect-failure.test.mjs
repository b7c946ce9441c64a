import assert from 'node:assert/strict'
import { after, before, describe, it } from 'node:test'
import { CLIENT_ID, CLIENT_SECRET } from '../harness/accounts.mjs'
import { expectText, headerTitle } from '../harness/page-helpers.mjs'
import { startSession } from '../harness/session.mjs'

const HINT = 'Please configure your Client ID and Client Secret in the Settings page before connecting.'

async function waitForDialog(browser, timeoutMs = 30000) {
  const deadline = Date.now() + timeoutMs
  while (browser.dialogs.length === 0) {
    assert.ok(Date.now() < deadline, 'no alert was shown')
    await new Promise((resolve) => setTimeout(resolve, 50))
  }
}

// The failure's text as the back end answers it, and the page's handling of
// the same failure from the Connect Zoom button.
async function connectFromThePage(session, browser, { playsBrowser }) {
  const directAnswered = playsBrowser ? session.playNextConnect() : null
  const direct = await session.host.envelope('connect_zoom')
  await directAnswered
  assert.equal(typeof direct.err, 'string', 'connect_zoom must fail')

  const { page } = browser
  const pageAnswered = playsBrowser ? session.playNextConnect() : null
  await page.getByRole('button', { name: 'Connect Zoom' }).click()
  await pageAnswered
  await page.waitForFunction(() => document.querySelector('header h2')?.textContent === 'Settings', null, { timeout: 30000 })
  return direct.err
}

// A connect that fails before the account is connected: the page shows the
// back end's text with the hint and lands on Settings.
const connectFailures = [
  {
    name: 'a connect without credentials',
    behaviour: 'shows the full alert and lands on Settings',
    options: {},
    playsBrowser: false,
    async check({ page }) {
      assert.equal(await page.getByRole('button', { name: 'Connect Zoom' }).isEnabled(), true)
    },
  },
  {
    name: 'a connect that the user denies in the browser',
    behaviour: 'shows the same full alert with the back end text and lands on Settings',
    options: {
      account: {
        client_id: CLIENT_ID,
        client_secret: CLIENT_SECRET,
        meetings: [],
        authorize_error: { error: 'access_denied', error_description: 'The user denied access' },
      },
      credentials: true,
    },
    playsBrowser: true,
    async check(_browser, text) {
      assert.match(text, /access_denied|denied/)
    },
  },
]

for (const failure of connectFailures) {
  describe(failure.name, () => {
    let session
    let browser

    before(async () => {
      session = await startSession(failure.options)
      browser = await session.open()
    })
    after(async () => session?.stop())

    it(failure.behaviour, async () => {
      const { page } = browser
      const text = await connectFromThePage(session, browser, { playsBrowser: failure.playsBrowser })
      assert.deepEqual(browser.dialogs, [`Connection failed: ${text}\n\n${HINT}`])
      assert.equal(await headerTitle(page), 'Settings')
      await expectText(page.getByTestId('connection-card'), /Zoom Offline/)
      await failure.check(browser, text)
      assert.ok(browser.consoleErrors.includes(`Zoom Connection Error: ${text}`), browser.consoleErrors.join('\n'))
    })
  })
}

describe('a manual synchronisation whose listing fails', () => {
  let session
  let browser

  before(async () => {
    session = await startSession({
      account: {
        client_id: CLIENT_ID,
        client_secret: CLIENT_SECRET,
        meetings: [],
        listing_failures: [{ kind: 'status', status: 500, body: 'listing is down' }],
      },
      settings: { sync_history_limit: 1 },
      credentials: true,
    })
    await session.connect()
    browser = await session.open()
  })
  after(async () => session?.stop())

  it('shows the failure text alone and writes it to the console', async () => {
    const { page } = browser
    const direct = await session.host.envelope('sync_recordings_now', {}, 60000)
    assert.equal(typeof direct.err, 'string', 'sync_recordings_now must fail')
    await page.getByRole('button', { name: 'Sync Now' }).click()
    await waitForDialog(browser)
    assert.deepEqual(browser.dialogs, [direct.err])
    await page.getByRole('button', { name: 'Sync Now' }).waitFor()
    assert.ok(browser.consoleErrors.includes(`Manual sync error: ${direct.err}`), browser.consoleErrors.join('\n'))
  })
})
