import { chromium } from 'playwright-core'
import { chromiumPath } from './paths.mjs'

const CHROMIUM_ARGS = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
]

// Runs in the page before its own scripts: the host's message handler
// forwards to the test's binding, and every notification is recorded.
function pageInit() {
  window.webkit = {
    messageHandlers: { harvio: { postMessage: (message) => window.__harvioInvoke(message) } },
  }
  window.__notifications = []
  const Real = window.Notification
  function Recorded(title, options) {
    window.__notifications.push({ title, body: options ? options.body : undefined })
    try {
      return new Real(title, options)
    } catch {
      return {}
    }
  }
  Object.defineProperty(Recorded, 'permission', { get: () => (Real ? Real.permission : 'granted') })
  Recorded.requestPermission = () => (Real ? Real.requestPermission() : Promise.resolve('granted'))
  window.Notification = Recorded
}

// A fresh browser context showing the page at url, its bridge wired to host.
// A context of a plain launch starts as empty as a new profile and saves the
// seconds that creating a persistent profile costs.
// Events of the host reach the page, in order, through window.__HARVIO__.emit;
// alerts and confirmations are recorded and accepted.
export async function openPage({ host, site, viewport = { width: 1100, height: 760 } }) {
  const browser = await chromium.launch({
    executablePath: chromiumPath,
    headless: true,
    args: CHROMIUM_ARGS,
    ignoreDefaultArgs: ['--hide-scrollbars'],
  })
  const context = await browser.newContext({ viewport })
  await context.grantPermissions(['notifications'], { origin: site.origin })
  const invoked = []
  const answered = []
  // The page gets each answer as the window host hands it: the envelope's text.
  await context.exposeBinding('__harvioInvoke', async (_source, { cmd, args }) => {
    invoked.push(cmd)
    const reply = await host.envelope(cmd, args ?? {})
    answered.push(cmd)
    return JSON.stringify(reply)
  })
  await context.addInitScript(pageInit)

  const page = await context.newPage()
  const dialogs = []
  page.on('dialog', async (dialog) => {
    dialogs.push(dialog.message())
    await dialog.accept()
  })
  const consoleErrors = []
  page.on('console', (m) => m.type() === 'error' && consoleErrors.push(m.text()))
  page.on('pageerror', (e) => consoleErrors.push(String(e)))

  let delivery = Promise.resolve()
  host.onEvent((name, payload) => {
    delivery = delivery.then(() =>
      page
        .evaluate(([n, p]) => window.__HARVIO__ && window.__HARVIO__.emit(n, p), [name, payload])
        .catch(() => {}),
    )
  })

  await page.goto(site.url)
  return {
    page,
    dialogs,
    invoked,
    answered,
    consoleErrors,
    notifications: () => page.evaluate(() => window.__notifications),
    eventsDelivered: () => delivery,
    async close() {
      await browser.close()
    },
  }
}
