// Stand-in for the page when it is not built: the same bridge, the same
// start-up call and theme, so that the window host can be tried on its own.
const listeners = new Map()
window.__HARVIO__ = {
  emit(name, payload) {
    for (const listener of listeners.get(name) ?? []) listener(payload)
  },
}

function invoke(cmd, args = {}) {
  return window.webkit.messageHandlers.harvio
    .postMessage({ cmd, args })
    .then((text) => JSON.parse(text))
    .then((answer) => ('err' in answer ? Promise.reject(answer.err) : answer.ok))
}

invoke('get_settings')
  .then((settings) => {
    document.documentElement.classList.toggle('dark', settings.theme === 'dark')
  })
  .catch((error) => {
    document.querySelector('p').textContent = String(error)
  })
