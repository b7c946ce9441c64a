import assert from 'node:assert/strict'
import { readdirSync, readFileSync } from 'node:fs'
import path from 'node:path'
import { after, before, describe, it } from 'node:test'
import { repoRoot } from '../harness/paths.mjs'
import { artifact, startSession } from '../harness/session.mjs'

// Every character beyond ASCII that the page's own sources write (tests
// left out): the symbols that some installed font must draw.
function symbolsOfThePage() {
  const found = new Set()
  const walk = (folder) => {
    for (const entry of readdirSync(folder, { withFileTypes: true })) {
      const full = path.join(folder, entry.name)
      if (entry.isDirectory()) {
        if (entry.name !== 'test') walk(full)
      } else if (/\.(tsx?|css)$/.test(entry.name) && !entry.name.includes('.test.')) {
        for (const char of readFileSync(full, 'utf8')) if (char.codePointAt(0) > 0x7f) found.add(char)
      }
    }
  }
  walk(path.join(repoRoot, 'ui/src'))
  for (const char of readFileSync(path.join(repoRoot, 'ui/index.html'), 'utf8')) if (char.codePointAt(0) > 0x7f) found.add(char)
  return [...found].sort()
}

// Draws each text in the page's own font list, regular and semibold, and
// answers those drawn exactly like a character that no font has: the
// engine's missing-glyph box. Two such characters must draw alike, or the
// comparison proves nothing.
function textsWithoutGlyph(texts) {
  const NO_FONT_HAS = ['\u{10FFFD}', '\u{10FFFC}']
  const family = getComputedStyle(document.body).fontFamily
  const canvas = document.createElement('canvas')
  canvas.width = 96
  canvas.height = 48
  const context = canvas.getContext('2d', { willReadFrequently: true })
  const drawn = (text, weight) => {
    context.clearRect(0, 0, canvas.width, canvas.height)
    context.font = `${weight} 24px ${family}`
    context.textBaseline = 'top'
    context.fillStyle = '#000'
    context.fillText(text, 8, 8)
    return `${context.measureText(text).width}|${context.getImageData(0, 0, canvas.width, canvas.height).data.join(',')}`
  }
  const missing = []
  for (const weight of [400, 600]) {
    const box = drawn(NO_FONT_HAS[0], weight)
    if (drawn(NO_FONT_HAS[1], weight) !== box) return { unreliable: true, missing }
    for (const text of texts) if (drawn(text, weight) === box) missing.push(`${text} (U+${text.codePointAt(0).toString(16).toUpperCase()}, weight ${weight})`)
  }
  return { unreliable: false, missing }
}

describe('what the page draws', () => {
  let session
  let browser

  before(async () => {
    session = await startSession({ settings: { theme: 'light' }, credentials: true })
    browser = await session.open()
    await browser.page.waitForFunction(() => document.querySelector('header h2')?.textContent === 'Dashboard')
  })
  after(async () => session?.stop())

  it('has a glyph for every symbol the page writes', async () => {
    const symbols = symbolsOfThePage()
    for (const expected of ['⏸', '✓', '▲', '▼', '•']) assert.ok(symbols.includes(expected), `${expected} not found in the page's sources`)
    const { unreliable, missing } = await browser.page.evaluate(textsWithoutGlyph, symbols)
    assert.equal(unreliable, false, 'two characters without a font drew differently')
    assert.deepEqual(missing, [], `no installed font draws: ${missing.join(', ')}`)
  })

  it('draws the redirect field in slate-50 with slate-400 text in the light theme', async () => {
    const { page } = browser
    await page.getByRole('navigation').getByRole('button', { name: 'Settings' }).click()
    const redirect = page.getByLabel('OAuth Redirect URI', { exact: true })
    await page.waitForFunction(() => document.querySelector('#redirect_uri')?.value.startsWith('http://127.0.0.1:'))
    assert.equal(await page.evaluate(() => document.documentElement.classList.contains('dark')), false)
    await page.waitForTimeout(400) // the frame's colour transition
    // The palette's own colours, as the engine computes them.
    const palette = await page.evaluate(() => {
      const probe = document.createElement('div')
      document.body.append(probe)
      const colour = (name) => {
        probe.style.color = `var(--color-${name})`
        return getComputedStyle(probe).color
      }
      const answer = { slate50: colour('slate-50'), slate400: colour('slate-400') }
      probe.remove()
      return answer
    })
    assert.match(palette.slate50, /^oklch\(0\.984 0\.003 247\.858\)$/)
    const drawn = await redirect.evaluate((input) => {
      const style = getComputedStyle(input)
      return { background: style.backgroundColor, text: style.color }
    })
    assert.deepEqual(drawn, { background: palette.slate50, text: palette.slate400 })
    await page.mouse.move(1, 1)
    await redirect.locator('xpath=../..').screenshot({ path: artifact('settings-redirect-light.png') })
  })
})
