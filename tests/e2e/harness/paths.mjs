import { fileURLToPath } from 'node:url'
import path from 'node:path'

export const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..')
// The dev preset's build folder unless the caller names another.
export const buildDir = path.resolve(process.env.HARVIO_E2E_BUILD_DIR ?? path.join(repoRoot, 'build/dev'))
export const distDir = path.join(repoRoot, 'ui/dist')
export const artifactsDir = path.join(repoRoot, 'build/e2e-artifacts')
export const chromiumPath = process.env.HARVIO_CHROMIUM ?? '/usr/bin/chromium'

export function binaryCandidates(name) {
  const candidates = [path.join(buildDir, 'tests/host', name), path.join(buildDir, 'tests/support', name), path.join(buildDir, name)]
  return candidates
}
