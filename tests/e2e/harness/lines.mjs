import { spawn } from 'node:child_process'
import { createInterface } from 'node:readline'

// A child process that speaks one JSON object per line on standard output.
// Lines that are not JSON are kept as text for failure messages.
export class LineProcess {
  constructor(command, args, options = {}) {
    this.name = options.name ?? command
    this.child = spawn(command, args, { env: options.env, stdio: ['pipe', 'pipe', 'pipe'] })
    this.stderr = ''
    this.exit = new Promise((resolve) => this.child.on('exit', (code, signal) => resolve({ code, signal })))
    this.waiters = []
    this.listeners = []
    this.child.stderr.on('data', (chunk) => {
      this.stderr += chunk
    })
    this.child.on('error', (error) => {
      this.stderr += String(error)
    })
    createInterface({ input: this.child.stdout }).on('line', (line) => this.#onLine(line))
    this.exit.then(() => {
      for (const waiter of this.waiters.splice(0)) waiter.reject(new Error(`${this.name} ended: ${this.stderr.trim()}`))
    })
  }

  #onLine(line) {
    let message
    try {
      message = JSON.parse(line)
    } catch {
      return
    }
    for (const listener of this.listeners) listener(message)
    for (const waiter of [...this.waiters]) {
      if (waiter.match(message)) {
        this.waiters.splice(this.waiters.indexOf(waiter), 1)
        clearTimeout(waiter.timer)
        waiter.resolve(message)
      }
    }
  }

  onMessage(listener) {
    this.listeners.push(listener)
  }

  // The first later line for which match is true.
  waitFor(match, timeoutMs = 15000, what = 'a line') {
    return new Promise((resolve, reject) => {
      const waiter = { match, resolve, reject }
      waiter.timer = setTimeout(() => {
        this.waiters.splice(this.waiters.indexOf(waiter), 1)
        reject(new Error(`${this.name}: no ${what} within ${timeoutMs} ms. stderr: ${this.stderr.trim()}`))
      }, timeoutMs)
      this.waiters.push(waiter)
    })
  }

  send(message) {
    this.child.stdin.write(`${JSON.stringify(message)}\n`)
  }

  // Closing standard input ends both of our helpers at once.
  async stop() {
    if (this.child.exitCode !== null || this.child.signalCode !== null) return this.exit
    this.child.stdin.end()
    const timer = setTimeout(() => this.child.kill('SIGKILL'), 5000)
    const result = await this.exit
    clearTimeout(timer)
    return result
  }
}
