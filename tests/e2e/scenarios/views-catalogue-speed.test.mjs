import assert from 'node:assert/strict'
import { after, before, test } from 'node:test'
import { openPage } from '../harness/browser.mjs'
import { distDir } from '../harness/paths.mjs'
import { serveStatic } from '../harness/static-server.mjs'

// Script time of the Recordings view on large catalogues: each keystroke in
// the search field and each change of sort, from the input event until every
// task and microtask it caused has run. Printed, not asserted: speed belongs
// to measurements, and this machine's load is not the user's.

const TYPES = ['shared_screen_with_speaker_view', 'audio_only', 'chat_file', 'gallery_view']
const STATUSES = ['pending', 'completed', 'failed', 'paused', 'pending']

// Meetings of four files each, newest first, as get_recordings answers.
function catalogue(size) {
  const rows = []
  const start = Date.UTC(2025, 0, 1)
  for (let i = 0; i < size; i++) {
    const meeting = Math.floor(i / TYPES.length)
    rows.push({
      id: `f${(i * 2654435761) % 4294967296}x${i}`,
      meeting_id: String(81000000000 + meeting),
      meeting_name: `Team Meeting ${(meeting * 7919) % (size / TYPES.length)}`,
      host: 'host-1',
      start_time: new Date(start - meeting * 3600_000).toISOString().replace(/\.\d{3}Z$/, 'Z'),
      duration: (meeting * 37) % 240,
      file_size: ((i * 104729) % 2_000_000) * 1024,
      recording_type: TYPES[i % TYPES.length],
      download_status: STATUSES[meeting % STATUSES.length],
      download_progress: 0,
      local_path: null,
      download_url: `http://127.0.0.1/files/${i}`,
    })
  }
  return rows
}

// The page's back end for this test: empty answers; the catalogue itself is
// made inside the page (below), which spares sending it across.
function pageOnlyHost() {
  const answers = {
    get_auth_status: true,
    get_settings: null,
    get_recordings: [],
    get_sync_history: [],
    get_dashboard_stats: null,
  }
  return {
    envelope: async (cmd) => (cmd in answers ? { ok: answers[cmd] } : { err: `Command ${cmd} not found` }),
    onEvent: () => {},
  }
}

// Runs in the page: one measured interaction per call. script: from the
// input event until the microtasks it queued (the view's drawing and its
// commit) have run; task: until the next task, which also takes in any
// style, layout and paint the engine did in between.
function measure(action) {
  const nextTask = () =>
    new Promise((resolve) => {
      const channel = new MessageChannel()
      channel.port1.onmessage = resolve
      channel.port2.postMessage(0)
    })
  return (async () => {
    await nextTask()
    const t0 = performance.now()
    action()
    for (let i = 0; i < 5; i++) await Promise.resolve()
    const script = performance.now() - t0
    await nextTask()
    return { script, task: performance.now() - t0 }
  })()
}

async function typeMeasured(page, text) {
  const times = []
  for (let n = 1; n <= text.length; n++) {
    times.push(
      await page.evaluate(
        ([measureSource, value]) => {
          const input = document.querySelector('input[placeholder="Search recordings..."]')
          const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set
          return eval(`(${measureSource})`)(() => {
            setValue.call(input, value)
            input.dispatchEvent(new Event('input', { bubbles: true }))
          })
        },
        [measure.toString(), text.slice(0, n)],
      ),
    )
  }
  return times
}

async function sortMeasured(page, label) {
  return page.evaluate(
    ([measureSource, head]) => {
      const th = [...document.querySelectorAll('th')].find((t) => t.textContent.startsWith(head))
      return eval(`(${measureSource})`)(() => (th.querySelector('button') ?? th).click())
    },
    [measure.toString(), label],
  )
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]
const max = (values) => Math.max(...values)
const ms = (value) => `${value.toFixed(1)} ms`
const summary = (samples) => {
  const script = samples.map((s) => s.script)
  const task = samples.map((s) => s.task)
  return `script median ${ms(median(script))}, max ${ms(max(script))}; to next task median ${ms(median(task))}, max ${ms(max(task))}`
}

let site
before(async () => {
  site = await serveStatic(distDir)
})
after(() => site.close())

for (const size of [10_000, 100_000]) {
  test(`search and sort answer on ${size} recordings`, async () => {
    const browser = await openPage({ host: pageOnlyHost(), site })
    try {
      const { page } = browser
      await page.context().addInitScript(
        ([source, types, statuses, n]) => {
          const TYPES = types
          const STATUSES = statuses
          const answer = JSON.stringify({ ok: eval(`(${source})`)(n) })
          const bridge = window.webkit.messageHandlers.harvio
          const forward = bridge.postMessage
          bridge.postMessage = (message) =>
            message.cmd === 'get_recordings' ? Promise.resolve(answer) : forward(message)
          void TYPES, STATUSES
        },
        [catalogue.toString(), TYPES, STATUSES, size],
      )
      await page.reload()
      await page.getByRole('button', { name: 'Recordings' }).click()
      await page.getByText(`(${size} total items)`).waitFor({ timeout: 60000 })
      // Let the view finish its idle-time preparation, as a user reading the
      // first page would.
      await page.evaluate(async () => {
        for (let i = 0; i < 12; i++) await new Promise((resolve) => requestIdleCallback(resolve))
      })

      const typing = await typeMeasured(page, 'meeting 12')
      await page.getByText(/Showing page 1 of \d+ \(\d+ total items\)/).waitFor()
      const typed = await page.locator('[data-testid="recording-row"]').first().textContent()
      assert.match(typed, /Team Meeting 12/)
      await typeMeasured(page, '')

      // The first click on a head, then four flips of its direction.
      const sorts = {}
      for (const label of ['Topic', 'Duration', 'Size', 'Date & Time']) {
        sorts[label] = []
        for (let c = 0; c < 5; c++) sorts[label].push(await sortMeasured(page, label))
      }
      // The floor: a click on a head that sorts nothing.
      const floor = []
      for (let c = 0; c < 5; c++) floor.push(await sortMeasured(page, 'Type'))
      console.log(`[speed] ${size} recordings: click that changes nothing: ${summary(floor)}`)
      console.log(`[speed] ${size} recordings: search keystroke: ${summary(typing)}`)
      for (const [label, samples] of Object.entries(sorts)) {
        console.log(`[speed] ${size} recordings: sort by ${label}, first click: ${summary(samples.slice(0, 1))}`)
        console.log(`[speed] ${size} recordings: sort by ${label}, flips: ${summary(samples.slice(1))}`)
      }
    } finally {
      await browser.close()
    }
  })
}
