import { accessSync, constants, existsSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs'
import { createServer } from 'node:net'
import os from 'node:os'
import path from 'node:path'
import { binaryCandidates } from './paths.mjs'
import { LineProcess } from './lines.mjs'

function findBinary(name) {
  const found = binaryCandidates(name).find((candidate) => existsSync(candidate))
  if (!found) throw new Error(`${name} is not built (looked in ${binaryCandidates(name).join(', ')})`)
  return found
}

export function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer()
    server.unref()
    server.on('error', reject)
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address()
      server.close(() => resolve(port))
    })
  })
}

// The fake Zoom server serving the described account; "{base}" in the
// account stands for its own address.
export async function startFakeZoom(account, folder) {
  const file = path.join(folder, 'account.json')
  writeFileSync(file, JSON.stringify(account))
  const process = new LineProcess(findBinary('fake-zoom-server'), [file], { name: 'fake-zoom-server' })
  const { port } = await process.waitFor((m) => typeof m.port === 'number', 15000, '{"port":N}')
  return { port, base: `http://127.0.0.1:${port}`, stop: () => process.stop() }
}

// harvio-test-host over a fresh data folder. call() answers the command's
// value or rejects with its error text; every event and every {"open":...}
// line is handed to the listeners.
export async function startHost({ zoomBase, oauthPort, folder, pickFolder }) {
  const home = path.join(folder, 'home')
  const env = {
    PATH: process.env.PATH,
    LANG: 'C.UTF-8',
    HOME: home,
    XDG_DATA_HOME: path.join(home, '.local/share'),
    XDG_CONFIG_HOME: path.join(home, '.config'),
  }
  const args = ['--zoom-oauth-base', zoomBase, '--zoom-api-base', zoomBase, '--oauth-port', String(oauthPort)]
  if (pickFolder) args.push('--pick-folder', pickFolder)
  const host = new LineProcess(findBinary('harvio-test-host'), args, { name: 'harvio-test-host', env })
  await host.waitFor((m) => m.ready === true, 20000, '{"ready":true}')

  let nextId = 1
  const eventListeners = []
  const openListeners = []
  host.onMessage((m) => {
    if (typeof m.event === 'string') for (const l of eventListeners) l(m.event, m.payload)
    if (typeof m.open === 'string') for (const l of openListeners) l(m.open)
  })

  return {
    oauthPort,
    home,
    // Answers the envelope itself: {ok: value} or {err: text}.
    async envelope(cmd, args = {}, timeoutMs = 60000) {
      const id = nextId++
      const answer = host.waitFor((m) => m.id === id, timeoutMs, `answer to ${cmd}`)
      host.send({ id, cmd, args })
      const m = await answer
      return 'err' in m ? { err: m.err } : { ok: m.ok }
    },
    async call(cmd, args = {}, timeoutMs = 60000) {
      const reply = await this.envelope(cmd, args, timeoutMs)
      if ('err' in reply) throw new Error(`${cmd} failed: ${JSON.stringify(reply.err)}`)
      return reply.ok
    },
    onEvent: (listener) => eventListeners.push(listener),
    onOpen: (listener) => openListeners.push(listener),
    waitForOpen: (timeoutMs = 15000) => host.waitFor((m) => typeof m.open === 'string', timeoutMs, '{"open":...}'),
    stop: () => host.stop(),
    stderr: () => host.stderr,
  }
}

// In memory where the machine offers it: the catalogue commits each row by
// itself, and 10,000 commits on a disk take minutes.
function scratchRoot() {
  try {
    accessSync('/dev/shm', constants.W_OK)
    return '/dev/shm'
  } catch {
    return os.tmpdir()
  }
}

export function scratchFolder() {
  const folder = mkdtempSync(path.join(scratchRoot(), 'harvio-e2e-'))
  return { folder, remove: () => rmSync(folder, { recursive: true, force: true }) }
}
