// The body of an async function run in the page once it has loaded: it plays
// a user's actions and answers, for each, the times between the frames that
// the page drew meanwhile (requestAnimationFrame callbacks, in ms).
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

const tab = (id) => document.querySelector(`[data-tab="${id}"]`)
const pagerText = () => document.querySelector('main')?.textContent ?? ''
const rowsShown = () => /\(\d+ total items\)/.test(pagerText())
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

// The largest answer, the whole catalogue, through the bridge: from the call
// until its answer is a value in the page.
result.get_recordings = []
for (let i = 0; i < 5; ++i) {
  const started = performance.now()
  await window.webkit.messageHandlers.harvio.postMessage({ cmd: 'get_recordings', args: {} })
  result.get_recordings.push(performance.now() - started)
  await sleep(200)
}

return result
