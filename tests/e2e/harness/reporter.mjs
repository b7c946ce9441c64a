// A node:test reporter that prints only the closing line "N passed, N failed"
// (", N skipped" when some were), counting tests and not the suites around them.
export default async function* countingReporter(source) {
  let passed = 0
  let failed = 0
  let skipped = 0
  for await (const event of source) {
    if (event.type !== 'test:pass' && event.type !== 'test:fail') continue
    const { details, skip, todo } = event.data
    if (details?.type === 'suite') continue
    if (skip || todo) skipped++
    else if (event.type === 'test:pass') passed++
    else failed++
  }
  yield `${passed} passed, ${failed} failed${skipped ? `, ${skipped} skipped` : ''}\n`
}
