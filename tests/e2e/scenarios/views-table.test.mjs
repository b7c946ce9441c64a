import assert from 'node:assert/strict'
import { after, before, describe, it } from 'node:test'
import { account } from '../harness/accounts.mjs'
import { expectText } from '../harness/page-helpers.mjs'
import { artifact, startSession } from '../harness/session.mjs'

async function showTab(page, label) {
  await page.getByRole('navigation').getByRole('button', { name: label }).click()
}

const rows = (page) => page.getByTestId('recording-row')

// The table's scroller: how far the table overflows it sideways, the width of
// each head, and on how many lines each row draws its type label.
const tableLayout = (page) =>
  page.locator('table').evaluate((table) => {
    const scroller = table.parentElement
    const typeLines = [...table.querySelectorAll('tbody tr td:nth-child(6) div')].map((cell) => {
      const lineHeight = Number.parseFloat(getComputedStyle(cell).lineHeight)
      return Math.round(cell.getBoundingClientRect().height / lineHeight)
    })
    return {
      overflow: scroller.scrollWidth - scroller.clientWidth,
      heads: [...table.querySelectorAll('thead th')].map((th) => Math.round(th.getBoundingClientRect().width * 10) / 10),
      typeLines,
    }
  })

// The installed fonts the engine drew the element's text with.
async function drawnFonts(page, selector) {
  const cdp = await page.context().newCDPSession(page)
  try {
    await cdp.send('DOM.enable')
    await cdp.send('CSS.enable')
    const { root } = await cdp.send('DOM.getDocument', { depth: -1, pierce: true })
    const { nodeId } = await cdp.send('DOM.querySelector', { nodeId: root.nodeId, selector })
    const { fonts } = await cdp.send('CSS.getPlatformFontsForNode', { nodeId })
    return fonts.map((font) => font.familyName)
  } finally {
    await cdp.detach()
  }
}

const sortOf = (page, name) => page.getByRole('columnheader', { name }).getAttribute('aria-sort')

// The contrast of the element's drawn text: its screenshot's most common
// colour (the background) against the pixel farthest from it in luminance.
async function drawnContrast(page, locator) {
  const png = (await locator.screenshot()).toString('base64')
  return page.evaluate(async (data) => {
    const bitmap = await createImageBitmap(await (await fetch(`data:image/png;base64,${data}`)).blob())
    const canvas = new OffscreenCanvas(bitmap.width, bitmap.height)
    const context = canvas.getContext('2d')
    context.drawImage(bitmap, 0, 0)
    // Inside the border and its rounded corners.
    const { data: pixels } = context.getImageData(4, 4, bitmap.width - 8, bitmap.height - 8)
    const linear = (c) => (c / 255 <= 0.04045 ? c / 255 / 12.92 : ((c / 255 + 0.055) / 1.055) ** 2.4)
    const counts = new Map()
    for (let i = 0; i < pixels.length; i += 4) {
      const luminance = 0.2126 * linear(pixels[i]) + 0.7152 * linear(pixels[i + 1]) + 0.0722 * linear(pixels[i + 2])
      counts.set(luminance, (counts.get(luminance) ?? 0) + 1)
    }
    const background = [...counts].reduce((a, b) => (b[1] > a[1] ? b : a))[0]
    const farthest = [...counts.keys()].reduce((a, b) => (Math.abs(b - background) > Math.abs(a - background) ? b : a))
    return (Math.max(background, farthest) + 0.05) / (Math.min(background, farthest) + 0.05)
  }, png)
}

describe('the recordings table in the default window', () => {
  let session
  let browser

  // Twelve meetings, the first with a long topic and a long host without a
  // break; every file is paced so that a download runs for seconds.
  before(async () => {
    const described = account({ count: 12, size: 2 * 1024 * 1024, served: true, delayMs: 100 })
    described.meetings[0].topic = 'Quarterly planning review with the regional sales leadership team'
    described.meetings[0].host_id = 'recordings.administrator@example-university.edu'
    session = await startSession({ account: described, settings: { parallel_downloads: 0, sync_history_limit: 1 }, credentials: true })
    await session.connect()
    assert.equal(await session.host.call('sync_recordings_now', {}, 60000), 12)
    browser = await session.open()
    await showTab(browser.page, 'Recordings')
    await rows(browser.page).nth(9).waitFor()
  })
  after(async () => session?.stop())

  it('fits the window and keeps its column widths while a row downloads', async () => {
    const { page } = browser
    const before = await tableLayout(page)
    assert.equal(before.overflow, 0, 'the table scrolls sideways')
    assert.ok(
      before.typeLines.every((lines) => lines <= 2),
      `type labels on ${before.typeLines.join(', ')} lines`,
    )

    // The monospace list finds Liberation Mono before anything the system
    // would put in its place (a Courier clone on a plain Debian desktop).
    assert.deepEqual(await drawnFonts(page, 'tbody tr td:nth-child(5)'), ['Liberation Mono'])

    const first = rows(page).first()
    await first.getByRole('button', { name: 'Start Download' }).click()
    await expectText(first, /\d+%/)
    await page.waitForTimeout(300)
    await page.screenshot({ path: artifact('recordings-table-downloading.png') })
    assert.deepEqual(await tableLayout(page), before)

    await first.getByRole('button', { name: 'Pause' }).click()
    await expectText(first, /⏸ Paused/)
    assert.deepEqual(await tableLayout(page), before)
  })

  it('sorts from the keyboard and says so in aria-sort', async () => {
    const { page } = browser
    assert.equal(await sortOf(page, /Date & Time/), 'descending')
    await page.getByLabel('Select page').focus()
    await page.keyboard.press('Tab')
    await page.keyboard.press('Enter')
    assert.equal(await sortOf(page, /Topic/), 'descending')
    assert.equal(await sortOf(page, /Date & Time/), 'none')
    await page.keyboard.press('Tab')
    await page.keyboard.press('Tab')
    await page.keyboard.press('Tab')
    await page.keyboard.press('Space')
    assert.equal(await sortOf(page, /Size/), 'descending')
    await page.keyboard.press('Space')
    assert.equal(await sortOf(page, /Size/), 'ascending')
    assert.equal(await sortOf(page, /Topic/), 'none')
  })

  it("draws the naming pattern's value readably in both themes", async () => {
    const { page } = browser
    await showTab(page, 'Settings')
    const pattern = page.locator('#file_naming_pattern')
    await pattern.waitFor()
    const contrasts = {}
    for (const theme of ['dark', 'light']) {
      if (theme === 'light') await page.getByTestId('theme-toggle').click()
      await page.waitForFunction((dark) => document.documentElement.classList.contains('dark') === dark, theme === 'dark')
      await pattern.scrollIntoViewIfNeeded()
      await page.waitForTimeout(300)
      await pattern.screenshot({ path: artifact(`settings-pattern-${theme}.png`) })
      contrasts[theme] = await drawnContrast(page, pattern)
      assert.deepEqual(await drawnFonts(page, '#file_naming_pattern'), ['Liberation Mono'])
    }
    console.log(`# pattern contrast: dark ${contrasts.dark.toFixed(2)}, light ${contrasts.light.toFixed(2)}`)
    for (const [theme, contrast] of Object.entries(contrasts))
      assert.ok(contrast >= 4.5, `the pattern draws at ${contrast.toFixed(2)} : 1 in the ${theme} theme`)
  })
})
