import assert from 'node:assert/strict'

// The value of a dashboard counter card as the user reads it (value and the
// text beside it).
export async function counter(page, label) {
  const card = page.getByTestId('counters').locator(':scope > div').filter({ hasText: label })
  const text = await card.locator('div.mt-2').innerText()
  return text.replace(/\s+/g, ' ').trim()
}

export async function expectText(locator, pattern, timeoutMs = 10000) {
  const deadline = Date.now() + timeoutMs
  let text = ''
  while (Date.now() < deadline) {
    text = (await locator.innerText().catch(() => '')) ?? ''
    if (pattern.test(text)) return text
    await new Promise((resolve) => setTimeout(resolve, 50))
  }
  assert.fail(`expected ${pattern} in: ${text}`)
}

export async function headerTitle(page) {
  return (await page.locator('header h2').innerText()).trim()
}

export async function waitForCounter(page, label, expected, timeoutMs = 10000) {
  const deadline = Date.now() + timeoutMs
  let value = ''
  while (Date.now() < deadline) {
    value = await counter(page, label).catch(() => '')
    if (value === expected) return
    await new Promise((resolve) => setTimeout(resolve, 50))
  }
  assert.fail(`${label} reads "${value}", expected "${expected}"`)
}
