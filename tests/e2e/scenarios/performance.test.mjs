import assert from 'node:assert/strict'
import { after, before, describe, it } from 'node:test'
import { account } from '../harness/accounts.mjs'
import { counter } from '../harness/page-helpers.mjs'
import { startSession } from '../harness/session.mjs'

// Prints how long one "download-progress" event takes to show with 10,000
// recordings in the store; the goal is under 16 ms. A figure, not a test of
// speed: the test only checks that the events were all drawn.
describe('progress events with 10,000 recordings', () => {
  const COUNT = 10_000
  let session
  let browser

  before(async () => {
    session = await startSession({
      account: account({ count: COUNT / 5, filesPerMeeting: 5, pageSize: 300 }),
      settings: { parallel_downloads: 0, sync_history_limit: 1 },
      credentials: true,
    })
    await session.connect()
    const started = Date.now()
    assert.equal(await session.host.call('sync_recordings_now', {}, 300000), COUNT)
    console.log(`synchronisation of ${COUNT} recordings through the test host: ${Date.now() - started} ms`)
    browser = await session.open()
  })
  after(async () => session?.stop())

  it('draws each event within a frame', async () => {
    const { page } = browser
    await page.waitForFunction(() => document.querySelector('[data-testid=counters]')?.textContent?.includes('10000'), null, {
      timeout: 60000,
    })
    assert.equal(await counter(page, 'Total Cloud Logs'), String(COUNT))

    const timings = await page.evaluate(async () => {
      const nextTask = () =>
        new Promise((resolve) => {
          const channel = new MessageChannel()
          channel.port1.onmessage = () => resolve()
          channel.port2.postMessage(null)
        })
      const badge = () => document.querySelector('[data-testid=downloads-badge]')?.textContent
      const results = []
      for (let k = 0; k < 40; k++) {
        const id = `file-${k}-0`
        const payload = {
          id,
          status: 'downloading',
          progress: 10,
          bytes_downloaded: 400,
          total_bytes: 4096,
          speed_bps: 1000,
          eta_seconds: 4,
          error_message: null,
        }
        await new Promise((resolve) => setTimeout(resolve, 20))
        const start = performance.now()
        window.__HARVIO__.emit('download-progress', payload)
        while (badge() !== String(k + 1)) await nextTask()
        results.push(performance.now() - start)
      }
      return results
    })
    assert.equal(timings.length, 40)
    const sorted = [...timings].sort((a, b) => a - b)
    const median = sorted[Math.floor(sorted.length / 2)]
    const worst = sorted[sorted.length - 1]
    console.log(
      `progress event with ${COUNT} recordings: median ${median.toFixed(2)} ms, ` +
        `worst ${worst.toFixed(2)} ms over ${timings.length} events (goal: under 16 ms)`,
    )
  })
})
