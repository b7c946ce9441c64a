// The page's only link to the back end. Commands go through the host's
// script message handler "harvio", which always resolves with an envelope
// {"ok": value} or {"err": text}; events arrive through
// window.__HARVIO__.emit(name, payload), which this module defines when it
// loads.

type Envelope = { ok: unknown } | { err: unknown }

interface HarvioMessageHandler {
  postMessage(message: { cmd: string; args: Record<string, unknown> }): Promise<unknown>
}

export type EventHandler = (payload: unknown) => void

declare global {
  interface Window {
    webkit?: { messageHandlers?: { harvio?: HarvioMessageHandler } }
    __HARVIO__?: { emit(name: string, payload: unknown): void }
  }
}

const handlers = new Map<string, Set<EventHandler>>()

function emit(name: string, payload: unknown): void {
  const set = handlers.get(name)
  if (!set) return
  for (const handler of [...set]) {
    try {
      handler(payload)
    } catch (error) {
      console.error(`Handler of event ${name} failed:`, error)
    }
  }
}

window.__HARVIO__ = { emit }

function messageHandler(): HarvioMessageHandler | undefined {
  return window.webkit?.messageHandlers?.harvio
}

// Resolves with the command's answer; rejects with the error text itself (a
// string, not an Error) so that an alert can show it unchanged.
export async function invoke<T = unknown>(
  name: string,
  args: Record<string, unknown> = {},
): Promise<T> {
  const target = messageHandler()
  if (!target) throw `Command ${name} cannot be sent: the page is not inside Harvio`
  let reply: unknown
  try {
    reply = await target.postMessage({ cmd: name, args })
  } catch (error) {
    throw error instanceof Error ? error.message : String(error)
  }
  if (reply !== null && typeof reply === 'object') {
    const envelope = reply as Envelope
    if ('err' in envelope) throw typeof envelope.err === 'string' ? envelope.err : JSON.stringify(envelope.err)
    if ('ok' in envelope) return envelope.ok as T
  }
  throw `Command ${name} got no answer`
}

// Subscribes handler to the named event; the returned function unsubscribes.
export async function listen<T = unknown>(
  event: string,
  handler: (payload: T) => void,
): Promise<() => void> {
  let set = handlers.get(event)
  if (!set) {
    set = new Set()
    handlers.set(event, set)
  }
  const entry = handler as EventHandler
  set.add(entry)
  return () => {
    set.delete(entry)
  }
}
