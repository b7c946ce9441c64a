// The page's only link to the back end. Commands go through the host's
// script message handler "harvio", which always resolves with the text of an
// envelope, {"ok": value} or {"err": text}, parsed here (a string crosses
// into the page far faster than the value it holds); events arrive through
// window.__HARVIO__.emit(name, payload), which this module defines when it
// loads. The names, arguments, answers and payloads are typed by
// ./commands.

import type { CommandAnswer, CommandArgs, CommandName, EventName, Events } from './commands'

type Envelope = { ok: unknown } | { err: unknown }

interface HarvioMessageHandler {
  postMessage(message: { cmd: string; args: Record<string, unknown> }): Promise<unknown>
}

// The envelope the reply's text holds; none when it holds no envelope.
function readEnvelope(reply: unknown): Envelope | undefined {
  if (typeof reply !== 'string') return undefined
  let parsed: unknown
  try {
    parsed = JSON.parse(reply)
  } catch {
    return undefined
  }
  if (parsed === null || typeof parsed !== 'object') return undefined
  return 'err' in parsed || 'ok' in parsed ? (parsed as Envelope) : undefined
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
export async function invoke<N extends CommandName>(
  name: N,
  ...[args = {}]: CommandArgs<N>
): Promise<CommandAnswer<N>> {
  const target = messageHandler()
  if (!target) throw `Command ${name} cannot be sent: the page is not inside Harvio`
  let reply: unknown
  try {
    reply = await target.postMessage({ cmd: name, args })
  } catch (error) {
    throw error instanceof Error ? error.message : String(error)
  }
  const envelope = readEnvelope(reply)
  if (!envelope) throw `Command ${name} got no answer`
  if ('err' in envelope) throw typeof envelope.err === 'string' ? envelope.err : JSON.stringify(envelope.err)
  return envelope.ok as CommandAnswer<N>
}

// Subscribes handler to the named event; the returned function unsubscribes.
export async function listen<E extends EventName>(
  event: E,
  handler: (payload: Events[E]) => void,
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
