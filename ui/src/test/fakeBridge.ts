// A stand-in for the host's script message handler: answers each command
// from a table of handlers and records every call.

import type { CommandName } from '../bridge/commands'

type Answer = (args: Record<string, unknown>) => unknown

export class CommandFailure {
  constructor(readonly text: string) {}
}

export interface FakeBridge {
  calls: { cmd: string; args: Record<string, unknown> }[]
  answer(cmd: CommandName, handler: Answer | unknown): void
  names(): string[]
}

// A handler's return value becomes {"ok": value}; returning (or resolving to)
// a CommandFailure becomes {"err": text}. An unknown command answers as the
// host does. Each answer is handed over as the envelope's JSON text, as the
// host hands it.
export function installFakeBridge(): FakeBridge {
  const answers = new Map<string, Answer>()
  const calls: FakeBridge['calls'] = []
  window.webkit = {
    messageHandlers: {
      harvio: {
        async postMessage({ cmd, args }) {
          calls.push({ cmd, args })
          const handler = answers.get(cmd)
          if (!handler) return JSON.stringify({ err: `Command ${cmd} not found` })
          const value = await handler(args)
          return JSON.stringify(value instanceof CommandFailure ? { err: value.text } : { ok: value })
        },
      },
    },
  }
  return {
    calls,
    answer(cmd, handler) {
      answers.set(cmd, typeof handler === 'function' ? (handler as Answer) : () => handler)
    },
    names: () => calls.map((c) => c.cmd),
  }
}

export function emit(name: string, payload: unknown): void {
  window.__HARVIO__!.emit(name, payload)
}

// Lets every pending promise callback run.
export async function settle(): Promise<void> {
  for (let i = 0; i < 5; i++) await new Promise((resolve) => setTimeout(resolve, 0))
}

export interface RecordedNotification {
  title: string
  body: string | undefined
}

// Installs a Notification stand-in with the given permission ("missing"
// removes the interface) and returns the list of notifications shown.
export function stubNotifications(permission: NotificationPermission | 'missing'): RecordedNotification[] {
  const shown: RecordedNotification[] = []
  if (permission === 'missing') {
    // @ts-expect-error the engine may lack the interface
    delete globalThis.Notification
    return shown
  }
  class FakeNotification {
    static permission = permission
    static requestPermission = vi.fn(async () => permission)
    constructor(title: string, options?: NotificationOptions) {
      shown.push({ title, body: options?.body })
    }
  }
  globalThis.Notification = FakeNotification as unknown as typeof Notification
  return shown
}
