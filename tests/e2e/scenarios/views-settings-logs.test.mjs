import assert from 'node:assert/strict'
import { mkdirSync } from 'node:fs'
import path from 'node:path'
import { after, before, describe, it } from 'node:test'
import { account } from '../harness/accounts.mjs'
import { freePort, scratchFolder, startFakeZoom, startHost } from '../harness/backend.mjs'
import { openPage } from '../harness/browser.mjs'
import { expectText } from '../harness/page-helpers.mjs'
import { distDir } from '../harness/paths.mjs'
import { startSession } from '../harness/session.mjs'
import { serveStatic } from '../harness/static-server.mjs'

async function showTab(page, label) {
  await page.getByRole('navigation').getByRole('button', { name: label }).click()
}

const field = (page, label) => page.getByLabel(label, { exact: true })

describe('the settings form', () => {
  let session
  let browser

  before(async () => {
    session = await startSession({ settings: { parallel_downloads: 2 } })
    browser = await session.open()
    await showTab(browser.page, 'Settings')
  })
  after(async () => session?.stop())

  it('shows the stored settings', async () => {
    const { page } = browser
    const stored = await session.host.call('get_settings')
    await page.waitForFunction((folder) => document.querySelector('#download_folder')?.value === folder, stored.download_folder)
    assert.equal(await field(page, 'OAuth Redirect URI').inputValue(), stored.redirect_uri)
    assert.equal(await field(page, 'Naming Template Structure').inputValue(), stored.file_naming_pattern)
    assert.equal(await field(page, 'Parallel Jobs Limit').inputValue(), '2')
    assert.equal(await field(page, 'Auto Sync Schedule').inputValue(), 'off')
  })

  it('refuses a parallel limit above 10 and sends nothing', async () => {
    const { page } = browser
    await field(page, 'Parallel Jobs Limit').fill('15')
    await page.getByRole('button', { name: 'Save Config' }).click()
    const message = await field(page, 'Parallel Jobs Limit').evaluate((input) => input.validationMessage)
    assert.notEqual(message, '')
    assert.equal((await session.host.call('get_settings')).parallel_downloads, 2)
    await field(page, 'Parallel Jobs Limit').fill('0')
    assert.equal(await field(page, 'Parallel Jobs Limit').inputValue(), '3')
  })

  it('saves every field and reads them back after a reload', async () => {
    const { page } = browser
    const before_ = await session.host.call('get_settings')
    await field(page, 'Client ID').fill('my-client')
    await field(page, 'Client Secret').fill('my-secret')
    await field(page, 'Naming Template Structure').fill('{yyyy}/{meeting_name}_{id}')
    await field(page, 'Sync History Limit').selectOption({ label: 'Last 3 Months' })
    await field(page, 'Parallel Jobs Limit').fill('5')
    await page.getByRole('button', { name: 'Light', exact: true }).click()
    await page.getByRole('button', { name: 'Save Config' }).click()
    await page.getByText('Settings updated successfully!').waitFor()

    assert.deepEqual(await session.host.call('get_settings'), {
      ...before_,
      client_id: 'my-client',
      client_secret: 'my-secret',
      file_naming_pattern: '{yyyy}/{meeting_name}_{id}',
      sync_history_limit: 3,
      parallel_downloads: 5,
      theme: 'light',
    })
    await page.waitForFunction(() => !document.documentElement.classList.contains('dark'))

    await page.reload()
    await showTab(page, 'Settings')
    await page.waitForFunction(() => document.querySelector('#client_id')?.value === 'my-client')
    assert.equal(await field(page, 'Client Secret').inputValue(), 'my-secret')
    assert.equal(await field(page, 'Client Secret').getAttribute('type'), 'password')
    assert.equal(await field(page, 'Sync History Limit').inputValue(), '3')
    assert.equal(await field(page, 'Parallel Jobs Limit').inputValue(), '5')
    assert.equal(await page.getByRole('button', { name: 'Light', exact: true }).getAttribute('aria-pressed'), 'true')
    await page.getByText('Settings updated successfully!').waitFor({ state: 'detached' })
  })
})

describe('Choose Folder', () => {
  const cleanups = []
  let host
  let browser
  let picked

  // The test host answers the folder dialog with --pick-folder.
  before(async () => {
    const scratch = scratchFolder()
    cleanups.push(() => scratch.remove())
    picked = path.join(scratch.folder, 'picked archive')
    mkdirSync(picked)
    const zoom = await startFakeZoom({ meetings: [] }, scratch.folder)
    cleanups.push(() => zoom.stop())
    host = await startHost({ zoomBase: zoom.base, oauthPort: await freePort(), folder: scratch.folder, pickFolder: picked })
    cleanups.push(() => host.stop())
    await host.call('save_settings', { settings: { ...(await host.call('get_settings')), auto_sync_interval: 'off' } })
    const site = await serveStatic(distDir)
    cleanups.push(() => site.close())
    browser = await openPage({ host, site })
    cleanups.push(() => browser.close())
  })
  after(async () => {
    for (const cleanup of cleanups.reverse()) await cleanup()
  })

  it('puts the picked folder in the form, keeps other edits through a double click, and saves them all', async () => {
    const { page } = browser
    await showTab(page, 'Settings')
    await page.waitForFunction(() => document.querySelector('#download_folder')?.value !== '')
    await field(page, 'Naming Template Structure').fill('{dd}/{id}')
    await field(page, 'Client ID').fill('typed-client')
    // Two picks, the second asked before the first answers.
    const picks = () => browser.invoked.filter((cmd) => cmd === 'select_directory').length
    const picksAnswered = () => browser.answered.filter((cmd) => cmd === 'select_directory').length
    await page.getByRole('button', { name: 'Choose Folder' }).dblclick()
    const deadline = Date.now() + 10000
    while (picks() < 2 || picksAnswered() < picks()) {
      assert.ok(Date.now() < deadline, `${picks()} picks asked, ${picksAnswered()} answered`)
      await new Promise((resolve) => setTimeout(resolve, 50))
    }
    assert.equal(picks(), 2)
    // Lets the page take the last answer in.
    await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 100)))
    assert.equal(await field(page, 'Naming Template Structure').inputValue(), '{dd}/{id}')
    assert.equal(await field(page, 'Client ID').inputValue(), 'typed-client')
    assert.equal(await page.locator('#download_folder').inputValue(), picked)
    assert.notEqual((await host.call('get_settings')).download_folder, picked)

    await page.getByRole('button', { name: 'Save Config' }).click()
    await page.getByText('Settings updated successfully!').waitFor()
    const saved = await host.call('get_settings')
    assert.equal(saved.download_folder, picked)
    assert.equal(saved.file_naming_pattern, '{dd}/{id}')
    assert.equal(saved.client_id, 'typed-client')
  })
})

describe('the application log', () => {
  let session
  let browser

  before(async () => {
    session = await startSession({ account: account({ count: 2 }), credentials: true, settings: { parallel_downloads: 0 } })
    await session.connect()
    await session.host.call('sync_recordings_now', {}, 60000)
    // The file is not served: its download fails and logs an error.
    const [first] = await session.host.call('get_recordings')
    await session.host.call('start_download', { id: first.id })
    const deadline = Date.now() + 20000
    while ((await session.host.call('get_app_logs', { limit: 100 })).every((l) => l.level !== 'error')) {
      assert.ok(Date.now() < deadline, 'no error was logged')
      await new Promise((resolve) => setTimeout(resolve, 100))
    }
    browser = await session.open()
    await showTab(browser.page, 'App Logs')
  })
  after(async () => session?.stop())

  it('lists the entries with their category and level, and filters them', async () => {
    const { page } = browser
    const logs = await session.host.call('get_app_logs', { limit: 100 })
    await page.getByTestId('log-row').first().waitFor()
    assert.equal(await page.getByTestId('log-row').count(), logs.length)
    const first = await page.getByTestId('log-row').first().innerText()
    assert.ok(first.includes(logs[0].message), first)

    await page.getByLabel('Level').selectOption('error')
    await expectText(page.getByTestId('log-row').first(), /Download\s+Error/)
    assert.equal(await page.getByTestId('log-row').count(), logs.filter((l) => l.level === 'error').length)

    await page.getByLabel('Level').selectOption('warn')
    await page.getByText('Try adjusting your search query or filters.').waitFor()
    await page.getByLabel('Level').selectOption('all')
    await page.getByPlaceholder('Search logs...').fill('sync')
    const sync = logs.filter((l) => l.category === 'sync' || l.message.toLowerCase().includes('sync'))
    assert.equal(await page.getByTestId('log-row').count(), sync.length)
  })

  it('clears the whole log after the confirmation', async () => {
    const { page } = browser
    await page.getByRole('button', { name: 'Clear Logs' }).click()
    await page.getByText('Log events will show up here once sync tasks or downloads start.').waitFor()
    assert.deepEqual(browser.dialogs, ['Are you sure you want to clear all logs? This cannot be undone.'])
    assert.deepEqual(await session.host.call('get_app_logs', { limit: 100 }), [])
    assert.equal(await page.getByRole('button', { name: 'Clear Logs' }).isDisabled(), true)
  })
})
