// Wraps an action that refetches something so that a burst of requests costs
// a few runs, not one each: at most one run is in flight, runs start at least
// `gapMs` apart, and every request is followed by a run that starts after it,
// so the last answer always reflects the last request.
export function coalesced(run: () => Promise<void>, gapMs: number): () => void {
  let wanted = false
  let running = false
  let timer: ReturnType<typeof setTimeout> | null = null
  let lastStart = -Infinity

  const startWhenDue = () => {
    if (!wanted || running || timer !== null) return
    // Capped at the gap, so a clock set back cannot hold the run for longer.
    const wait = Math.min(gapMs, lastStart + gapMs - Date.now())
    if (wait > 0) {
      timer = setTimeout(() => {
        timer = null
        startWhenDue()
      }, wait)
      return
    }
    wanted = false
    running = true
    lastStart = Date.now()
    run()
      .catch((error: unknown) => console.error(error))
      .finally(() => {
        running = false
        startWhenDue()
      })
  }

  return () => {
    wanted = true
    startWhenDue()
  }
}
