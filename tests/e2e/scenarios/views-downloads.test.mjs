import assert from 'node:assert/strict'
import { readdirSync, statSync } from 'node:fs'
import path from 'node:path'
import { after, before, describe, it } from 'node:test'
import { account } from '../harness/accounts.mjs'
import { expectText } from '../harness/page-helpers.mjs'
import { startSession } from '../harness/session.mjs'

// Every file below folder, with its size.
function filesUnder(folder) {
  const found = []
  for (const entry of readdirSync(folder, { withFileTypes: true })) {
    const full = path.join(folder, entry.name)
    if (entry.isDirectory()) found.push(...filesUnder(full))
    else found.push({ path: full, size: statSync(full).size })
  }
  return found
}

async function connectAndSync(session, expected) {
  await session.connect()
  assert.equal(await session.host.call('sync_recordings_now', {}, 60000), expected)
}

async function showTab(page, label) {
  await page.getByRole('navigation').getByRole('button', { name: label }).click()
}

const jobCards = (page) => page.getByTestId('job-card')
const interruptedRows = (page) => page.getByTestId('interrupted-row')

describe('a download started, paused and resumed from the page', () => {
  const SIZE = 3 * 1024 * 1024
  let session
  let browser

  // One slow file (16 KiB every 40 ms, about 8 s); nothing starts from the queue.
  before(async () => {
    session = await startSession({
      account: account({ count: 1, size: SIZE, served: true, delayMs: 40 }),
      settings: { parallel_downloads: 0, sync_history_limit: 1 },
      credentials: true,
    })
    await connectAndSync(session, 1)
    browser = await session.open()
  })
  after(async () => session?.stop())

  it('shows the running transfer with speed and progress', async () => {
    const { page } = browser
    await showTab(page, 'Recordings')
    const row = page.getByTestId('recording-row').first()
    await row.getByRole('button', { name: 'Start Download' }).click()
    await showTab(page, 'Downloads')
    const card = jobCards(page).first()
    await expectText(card, /Team Meeting 1/, 20000)
    await expectText(card, /[1-9][\d.]* (KB|MB)\/s/, 20000)
    const text = await expectText(card, /ETA: (\d+m )?\d+s[\s\S]*[\d.]+ (KB|MB) \/ 3 MB/)
    assert.match(text, /Shared Screen With Speaker View/)
    assert.match(await page.locator('main').innerText(), /ACTIVE TRANSFERS \(1\)/i)
  })

  it('moves a paused transfer to the interrupted list', async () => {
    const { page } = browser
    await jobCards(page).first().getByTitle('Pause').click()
    await page.getByText('Active Transfers (0)').waitFor({ timeout: 10000 })
    await expectText(page.locator('main'), /You have 0 failed and 1 paused downloads\./)
    const row = interruptedRows(page).first()
    const text = await expectText(row, /Size: 3 MB • Paused \(\d+%\)/)
    assert.equal(await page.getByRole('button', { name: 'Retry Failed Jobs' }).count(), 0)
    const [stored] = await session.host.call('get_recordings')
    assert.equal(stored.download_status, 'paused')
    assert.ok(stored.download_progress > 0 && stored.download_progress < 100, text)
  })

  it('resumes from the interrupted list and completes with the whole file', async () => {
    const { page } = browser
    await interruptedRows(page).first().getByTitle('Start Download').click()
    await jobCards(page).first().waitFor({ timeout: 20000 })
    assert.equal(await interruptedRows(page).count(), 0)
    await page.getByText('Active Transfers (0)').waitFor({ timeout: 60000 })
    await page.getByText('No active downloads').waitFor()
    assert.equal(await interruptedRows(page).count(), 0)

    const [stored] = await session.host.call('get_recordings')
    assert.equal(stored.download_status, 'completed')
    assert.deepEqual(filesUnder(session.downloads), [{ path: stored.local_path, size: SIZE }])
    await showTab(page, 'Recordings')
    await expectText(page.getByTestId('recording-row').first(), /✓ Done/)
    assert.deepEqual(browser.dialogs, [])
  })
})

describe('Retry Failed Jobs after a failing file', () => {
  const SIZE = 600_000
  let session
  let browser

  // The first answer for the file is cut after 100,000 bytes; the next one
  // (a resume from there) is whole. One slot, so the synchronisation starts it.
  before(async () => {
    const described = account({ count: 1, size: SIZE, served: true })
    described.files[0].cut_after = 100_000
    described.files[0].cuts = 1
    session = await startSession({
      account: described,
      settings: { parallel_downloads: 1, sync_history_limit: 1 },
      credentials: true,
    })
    browser = await session.open()
    await showTab(browser.page, 'Downloads')
    await connectAndSync(session, 1)
  })
  after(async () => session?.stop())

  it('lists the failure with a retry button', async () => {
    const { page } = browser
    const row = interruptedRows(page).first()
    await expectText(row, /Size: 585\.9 KB • Failed/, 30000)
    await expectText(page.locator('main'), /You have 1 failed and 0 paused downloads\./)
  })

  it('retries it to completion', async () => {
    const { page } = browser
    await page.getByRole('button', { name: 'Retry Failed Jobs' }).click()
    await page.waitForFunction(() => !document.querySelector('[data-testid=interrupted-row]'), null, { timeout: 30000 })
    await page.getByText('No active downloads').waitFor({ timeout: 30000 })
    const [stored] = await session.host.call('get_recordings')
    assert.equal(stored.download_status, 'completed')
    assert.deepEqual(filesUnder(session.downloads), [{ path: stored.local_path, size: SIZE }])
  })
})
