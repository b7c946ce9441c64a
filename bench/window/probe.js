// The body of an async function run in the page once it has loaded, with the
// arguments `scenario` and `bulkFiles`.
//   "actions": plays a user's actions and answers, for each, the times
//     between the frames that the page drew meanwhile (requestAnimationFrame
//     callbacks, in ms).
//   "bulk": opens Recordings, shows the completed rows, starts the download of
//     the `bulkFiles` failed rows (as Retry Failed Jobs does) and answers when
//     the last of them shows completed and when the window was quiet again
//     (wall-clock times, so that the bench can set them beside its own).
// Both then time get_recordings from the page's call until its answer is a
// value in the page.
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms))
const nextFrame = () => new Promise((resolve) => requestAnimationFrame(resolve))

async function until(test, what, ms = 30000) {
  const end = performance.now() + ms
  while (!test()) {
    if (performance.now() > end) throw new Error(`timed out waiting for ${what}`)
    await sleep(10)
  }
}

// Frame times while `action` runs, and for two frames after it.
async function frameTimes(action) {
  const times = []
  let last = null
  let running = true
  const tick = (now) => {
    if (last !== null) times.push(now - last)
    last = now
    if (running) requestAnimationFrame(tick)
  }
  requestAnimationFrame(tick)
  await nextFrame()
  await action()
  await nextFrame()
  await nextFrame()
  running = false
  return times
}

// Sets an input's or a select's value the way typing or choosing does, so
// that the page's own change handlers run.
function choose(element, value) {
  const prototype = Object.getPrototypeOf(element)
  Object.getOwnPropertyDescriptor(prototype, 'value').set.call(element, value)
  element.dispatchEvent(new Event(element.tagName === 'SELECT' ? 'change' : 'input', { bubbles: true }))
}

// A command through the host, answered as the page's bridge answers it: a
// reply that is the envelope's text is parsed.
async function call(cmd) {
  const reply = await window.webkit.messageHandlers.harvio.postMessage({ cmd, args: {} })
  return typeof reply === 'string' ? JSON.parse(reply) : reply
}

const tab = (id) => document.querySelector(`[data-tab="${id}"]`)
const pagerText = () => document.querySelector('main')?.textContent ?? ''
const rowsShown = () => /\(\d+ total items\)/.test(pagerText())
const shownTotal = () => Number((pagerText().match(/\((\d+) total items\)/) ?? [])[1] ?? -1)

async function timedCalls(count) {
  const times = []
  for (let i = 0; i < count; ++i) {
    const started = performance.now()
    await call('get_recordings')
    times.push(performance.now() - started)
    await sleep(200)
  }
  return times
}

async function actions() {
  const result = {}
  await until(() => tab('recordings'), 'the navigation')
  result.open_recordings = await frameTimes(async () => {
    tab('recordings').click()
    await until(rowsShown, 'the recordings')
    await sleep(1000)
  })
  result.rows = Number((pagerText().match(/\((\d+) total items\)/) ?? [])[1] ?? 0)

  result.scroll = await frameTimes(async () => {
    const main = document.querySelector('main')
    for (let i = 0; i < 120; ++i) {
      main.scrollTop = i < 60 ? i * 12 : (120 - i) * 12
      await nextFrame()
    }
  })

  result.page = await frameTimes(async () => {
    const next = document.querySelector('[aria-label="Next page"]')
    const previous = document.querySelector('[aria-label="Previous page"]')
    for (let i = 0; i < 40; ++i) {
      ;(i < 20 ? next : previous).click()
      await sleep(50)
    }
  })

  result.filter = await frameTimes(async () => {
    const search = document.querySelector('input[placeholder="Search recordings..."]')
    const text = 'weekly sync 12'
    for (let i = 1; i <= text.length; ++i) {
      choose(search, text.slice(0, i))
      await sleep(80)
    }
    for (let i = text.length - 1; i >= 0; --i) {
      choose(search, text.slice(0, i))
      await sleep(80)
    }
    const status = document.querySelector('select[aria-label="Status"]')
    const type = document.querySelector('select[aria-label="Type"]')
    for (const value of ['pending', 'completed', 'failed', 'paused', 'all']) {
      choose(status, value)
      await sleep(200)
    }
    for (const value of ['video', 'audio', 'chat', 'all']) {
      choose(type, value)
      await sleep(200)
    }
  })

  result.dashboard = await frameTimes(async () => {
    tab('dashboard').click()
    await sleep(2500)
  })

  // The largest answer, the whole catalogue, through the bridge.
  result.get_recordings = await timedCalls(5)
  return result
}

// The window is quiet once two cheap commands in a row, answered on the
// host's main thread, take under 50 ms.
async function quiet() {
  let fast = 0
  while (fast < 2) {
    const started = performance.now()
    await call('get_settings')
    fast = performance.now() - started < 50 ? fast + 1 : 0
    await sleep(100)
  }
}

async function bulk() {
  const result = {}
  await until(() => tab('recordings'), 'the navigation')
  const clicked = performance.now()
  tab('recordings').click()
  await until(rowsShown, 'the recordings', 600000)
  await nextFrame()
  result.open_recordings_ms = performance.now() - clicked
  result.rows = shownTotal()

  choose(document.querySelector('select[aria-label="Status"]'), 'completed')
  await until(() => shownTotal() === result.rows - bulkFiles, 'the completed rows', 600000)
  let longestFrame = 0
  let last = null
  let running = true
  const tick = (now) => {
    if (last !== null) longestFrame = Math.max(longestFrame, now - last)
    last = now
    if (running) requestAnimationFrame(tick)
  }
  requestAnimationFrame(tick)
  result.retry_started = Date.now()
  await call('retry_failed_downloads')
  await until(() => shownTotal() === result.rows, 'every row completed', 3600000)
  result.all_completed = Date.now()
  await quiet()
  result.quiet = Date.now()
  running = false
  result.longest_frame_ms = longestFrame
  result.get_recordings = await timedCalls(3)
  return result
}

return scenario === 'bulk' ? await bulk() : await actions()
