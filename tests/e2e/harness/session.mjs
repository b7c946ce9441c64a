import assert from 'node:assert/strict'
import { mkdirSync } from 'node:fs'
import path from 'node:path'
import { CLIENT_ID, CLIENT_SECRET } from './accounts.mjs'
import { freePort, scratchFolder, startFakeZoom, startHost } from './backend.mjs'
import { openPage } from './browser.mjs'
import { playBrowser } from './oauth.mjs'
import { artifactsDir, distDir } from './paths.mjs'
import { serveStatic } from './static-server.mjs'

// One test's world: a fake Zoom server with the account, the test host on a
// fresh data folder (no scheduled synchronisation unless settings name an
// interval), and the built page over http. settings are saved before the
// page loads.
export async function startSession({ account = { meetings: [] }, settings = {}, credentials = false } = {}) {
  const scratch = scratchFolder()
  const cleanups = [() => scratch.remove()]
  const stop = async () => {
    for (const cleanup of cleanups.reverse()) await cleanup()
  }
  try {
    const zoom = await startFakeZoom(account, scratch.folder)
    cleanups.push(() => zoom.stop())
    const oauthPort = await freePort()
    const host = await startHost({ zoomBase: zoom.base, oauthPort, folder: scratch.folder })
    cleanups.push(() => host.stop())

    const downloads = path.join(scratch.folder, 'downloads')
    mkdirSync(downloads)
    const current = await host.call('get_settings')
    const saved = {
      ...current,
      auto_sync_interval: 'off',
      download_folder: downloads,
      ...(credentials
        ? {
            client_id: CLIENT_ID,
            client_secret: CLIENT_SECRET,
            redirect_uri: `http://127.0.0.1:${oauthPort}/oauth/callback`,
          }
        : {}),
      ...settings,
    }
    await host.call('save_settings', { settings: saved })

    const site = await serveStatic(distDir)
    cleanups.push(() => site.close())

    return {
      zoom,
      host,
      site,
      downloads,
      async open(options = {}) {
        const browser = await openPage({ host, site, ...options })
        cleanups.push(() => browser.close())
        return browser
      },
      // Answers the browser's part of a connect once the host opens the
      // authorize address.
      async playNextConnect() {
        const { open } = await host.waitForOpen(30000)
        return playBrowser(open)
      },
      // Connects the account through the back end, playing the browser.
      async connect() {
        const answered = this.playNextConnect()
        assert.equal(await host.call('connect_zoom', {}, 60000), true)
        await answered
      },
      stop,
    }
  } catch (error) {
    await stop()
    throw error
  }
}

export function artifact(name) {
  mkdirSync(artifactsDir, { recursive: true })
  return path.join(artifactsDir, name)
}
