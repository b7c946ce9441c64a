import { request } from 'node:http'

function get(url) {
  return new Promise((resolve, reject) => {
    const req = request(url, { method: 'GET' }, (res) => {
      res.resume()
      res.on('end', () => resolve({ status: res.statusCode, location: res.headers.location }))
    })
    req.on('error', reject)
    req.end()
  })
}

// Plays the user's browser for a connect: opens the authorize address on the
// fake Zoom server and follows its redirect to the host's callback listener,
// which may not be listening yet.
export async function playBrowser(authorizeUrl, { retryForMs = 5000 } = {}) {
  const authorize = await get(authorizeUrl)
  if (authorize.status !== 302 || !authorize.location) {
    throw new Error(`authorize answered ${authorize.status}`)
  }
  const deadline = Date.now() + retryForMs
  for (;;) {
    try {
      return await get(authorize.location)
    } catch (error) {
      if (error.code !== 'ECONNREFUSED' || Date.now() > deadline) throw error
      await new Promise((resolve) => setTimeout(resolve, 100))
    }
  }
}
