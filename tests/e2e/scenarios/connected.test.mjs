import assert from 'node:assert/strict'
import { after, before, describe, it } from 'node:test'
import { account } from '../harness/accounts.mjs'
import { counter, expectText, waitForCounter } from '../harness/page-helpers.mjs'
import { artifact, startSession } from '../harness/session.mjs'

// The chart's time labels with their text and where they sit against the
// area under the drawing.
function trendLabels(page) {
  return page.$$eval('[data-testid=trend-label]', (labels) =>
    labels.map((label) => {
      const own = label.getBoundingClientRect()
      const area = label.parentElement.getBoundingClientRect()
      return { text: label.textContent, left: own.left, right: own.right, areaLeft: area.left, areaRight: area.right }
    }),
  )
}

// One account through the whole path: connect in the browser, Sync Now, a
// download, the theme. Downloads start only when asked (no free slots).
describe('a connected account', () => {
  let session
  let browser

  before(async () => {
    session = await startSession({
      account: account({ count: 4, size: 200_000, served: true, delayMs: 20 }),
      settings: { parallel_downloads: 0, sync_history_limit: 1 },
      credentials: true,
    })
    browser = await session.open()
  })
  after(async () => session?.stop())

  it('connects by playing the browser', async () => {
    const { page } = browser
    const answered = session.playNextConnect()
    await page.getByRole('button', { name: 'Connect Zoom' }).click()
    const callback = await answered
    assert.equal(callback.status, 200)
    await expectText(page.getByTestId('connection-card'), /Connected to Zoom/, 20000)
    await expectText(page.getByTestId('connection-card'), /Automatic synchronizations and download updates are active\./)
    assert.deepEqual(browser.dialogs, [])
  })

  it('fills the dashboard from Sync Now', async () => {
    const { page } = browser
    for (let run = 1; run <= 3; run++) {
      await page.getByRole('button', { name: 'Sync Now' }).click()
      await page.getByRole('button', { name: 'Sync Now' }).waitFor({ timeout: 30000 })
      await page.waitForFunction((n) => document.querySelectorAll('[data-testid=trend-chart] circle').length === n, run)
      if (run === 1) {
        // One label, at the left edge of the chart's area.
        const [label] = await trendLabels(page)
        assert.equal((await trendLabels(page)).length, 1)
        assert.ok(Math.abs(label.left - label.areaLeft) < 1, JSON.stringify(label))
      }
    }
    // Oldest first, in the clock form, spread from the left edge to the right edge.
    const history = await session.host.call('get_sync_history')
    const labels = await trendLabels(page)
    assert.deepEqual(
      labels.map((l) => l.text),
      history
        .slice(0, 3)
        .reverse()
        .map((h) => new Date(h.sync_time).toTimeString().slice(0, 5)),
    )
    assert.ok(Math.abs(labels[0].left - labels[0].areaLeft) < 1)
    assert.ok(Math.abs(labels[2].right - labels[2].areaRight) < 1)
    for (const { text } of labels) assert.match(text, /^\d{2}:\d{2}$/)
    const values = await page.$$eval('[data-testid=trend-chart] text', (ts) => ts.map((t) => t.textContent))
    assert.deepEqual(values, ['4', '4', '4'])
    assert.equal(await counter(page, 'Total Cloud Logs'), '4')
    assert.equal(await counter(page, 'Queue Transfers'), '4')
    assert.equal(await counter(page, 'Downloaded Files'), '0 0%')
    const points = await page.$$eval('[data-testid=trend-chart] circle', (cs) =>
      cs.map((c) => [Number(c.getAttribute('cx')), Number(c.getAttribute('cy'))]),
    )
    // Three runs that each listed 4 recordings: M is 5, so y = 80 - 4/5*64 - 8.
    assert.deepEqual(points.map(([x]) => x), [0, 160, 320])
    for (const [, y] of points) assert.ok(Math.abs(y - 20.8) < 1e-6, `y = ${y}`)
    const activity = await expectText(page.getByTestId('sync-activity'), /Cloud Sync Scan Complete/)
    assert.equal(activity.match(/4 new cloud logs indexed/g)?.length, 3)
    await expectText(page.getByTestId('counters'), /Last Sync: [A-Z][a-z]{2} \d{1,2}, \d{2}:\d{2} (AM|PM)/)
    assert.deepEqual(browser.dialogs, [])
  })

  it('shows a completed download in a notification and on the dashboard', async () => {
    const { page } = browser
    const [first] = await session.host.call('get_recordings')
    await session.host.call('start_download', { id: first.id })
    await page.waitForFunction(() => window.__notifications.length > 0, null, { timeout: 30000 })
    assert.deepEqual(await browser.notifications(), [
      { title: 'Download Complete', body: `Successfully downloaded: ${first.meeting_name}` },
    ])
    await expectText(page.getByTestId('recent-downloads'), new RegExp(first.meeting_name))
    await waitForCounter(page, 'Downloaded Files', '1 25%')
    assert.equal(await page.getByTestId('downloads-badge').count(), 0)
    // One of four equal files stored: a quarter of the ring.
    await expectText(page.getByTestId('storage-share'), /^25%$/)
    const circumference = 2 * Math.PI * 36
    const offset = Number(await page.getByTestId('storage-arc').getAttribute('stroke-dashoffset'))
    assert.ok(Math.abs(offset - 0.75 * circumference) < 1e-6, `dash offset ${offset}`)
    assert.equal(await page.getByTestId('storage-local').innerText(), '195.3 KB')
    assert.equal(await page.getByTestId('storage-remaining').innerText(), '585.9 KB')
  })

  it('saves and switches the theme from the header', async () => {
    const { page } = browser
    const root = () => page.evaluate(() => document.documentElement.classList.contains('dark'))
    await page.waitForFunction(() => document.documentElement.classList.contains('dark'))
    await page.mouse.move(1, 1) // no hover state in the pictures
    await page.screenshot({ path: artifact('dashboard-dark.png') })

    await page.getByTestId('theme-toggle').click()
    await page.waitForFunction(() => !document.documentElement.classList.contains('dark'))
    assert.equal((await session.host.call('get_settings')).theme, 'light')
    await page.mouse.move(1, 1)
    await page.waitForTimeout(400) // the colour transition
    await page.screenshot({ path: artifact('dashboard-light.png') })

    await page.getByTestId('theme-toggle').click()
    await page.waitForFunction(() => document.documentElement.classList.contains('dark'))
    assert.equal(await root(), true)
    assert.equal((await session.host.call('get_settings')).theme, 'dark')
  })
})
