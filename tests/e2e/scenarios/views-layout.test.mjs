import assert from 'node:assert/strict'
import { after, before, describe, it } from 'node:test'
import { artifact, startSession } from '../harness/session.mjs'

async function showTab(page, label) {
  await page.getByRole('navigation').getByRole('button', { name: label }).click()
}

// Scrolls the shared view area to its end and answers the offset reached.
const scrollToEnd = (page) =>
  page.locator('main').evaluate((main) => {
    main.scrollTop = main.scrollHeight
    return main.scrollTop
  })

const offset = (page) => page.locator('main').evaluate((main) => main.scrollTop)

// For each preference select: the width the engine itself gives the list when
// nothing constrains it (its longest option, its padding and its arrow), and
// the width it has in the row.
const selectFits = (page) =>
  page.locator('form select').evaluateAll((selects) =>
    selects.map((select) => {
      const free = select.cloneNode(true)
      free.style.position = 'absolute'
      free.style.width = 'auto'
      select.parentElement.append(free)
      const needed = free.getBoundingClientRect().width
      free.remove()
      return { id: select.id, needed, width: select.getBoundingClientRect().width }
    }),
  )

// Each card of the row: how far its content overflows it and on how many
// lines its label is drawn.
const cardFits = (page) =>
  page.getByTestId('preference-card').evaluateAll((cards) =>
    cards.map((card) => {
      const label = card.querySelector('label')
      const lineHeight = Number.parseFloat(getComputedStyle(label).lineHeight)
      return {
        label: label.textContent,
        overflow: card.scrollWidth - card.clientWidth,
        lines: Math.round(label.getBoundingClientRect().height / lineHeight),
      }
    }),
  )

describe('the views in the default window size', () => {
  let session
  let browser

  before(async () => {
    session = await startSession()
    browser = await session.open()
  })
  after(async () => session?.stop())

  it('opens each view at its top, whatever the previous one was scrolled to', async () => {
    const { page } = browser
    await showTab(page, 'Settings')
    await page.locator('#sync_history_limit').waitFor()
    assert.ok((await scrollToEnd(page)) > 0, 'Settings does not scroll in this window')
    await showTab(page, 'About')
    await page.getByRole('region', { name: 'Terms & Conditions' }).waitFor()
    assert.equal(await offset(page), 0)

    assert.ok((await scrollToEnd(page)) > 0, 'About does not scroll in this window')
    await showTab(page, 'Settings')
    await page.locator('#sync_history_limit').waitFor()
    assert.equal(await offset(page), 0)
  })

  it('shows every option of the preference selects whole, the other cards unclipped', async () => {
    const { page } = browser
    await showTab(page, 'Settings')
    await page.locator('#sync_history_limit').waitFor()
    const fits = await selectFits(page)
    assert.deepEqual(
      fits.map((f) => f.id),
      ['auto_sync_interval', 'sync_history_limit'],
    )
    for (const { id, needed, width } of fits) assert.ok(width >= needed, `${id} is ${width} px wide, needs ${needed}`)
    assert.deepEqual(await cardFits(page), [
      { label: 'Auto Sync Schedule', overflow: 0, lines: 1 },
      { label: 'Sync History Limit', overflow: 0, lines: 1 },
      { label: 'Parallel Jobs Limit', overflow: 0, lines: 1 },
      { label: 'Interface Theme', overflow: 0, lines: 1 },
    ])

    await page.locator('#sync_history_limit').selectOption('24')
    await page.locator('#auto_sync_interval').selectOption('off')
    await scrollToEnd(page)
    await page
      .getByTestId('preference-card')
      .first()
      .locator('..')
      .screenshot({ path: artifact('settings-preferences-longest.png') })
  })
})
