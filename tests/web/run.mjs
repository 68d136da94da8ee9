// Runs one browser test file for CTest. Without a web build, playwright-core or a
// Chromium there is nothing to test: exit code 77 tells CTest the test was skipped,
// unless KELMIRO_REQUIRE_WEB is set (./dev test sets it) or under CI (CI=true), where
// that is a failure.
// Usage: node run.mjs FILE.test.mjs
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const file = process.argv[2];
const dist = path.resolve(process.env.KELMIRO_WEB_DIST ?? path.join(here, '../../build-web/dist'));

function chromiumOnPath() {
  if (process.env.KELMIRO_CHROMIUM) return fs.existsSync(process.env.KELMIRO_CHROMIUM);
  return (process.env.PATH ?? '').split(path.delimiter).some((dir) =>
    ['chromium', 'chromium-browser', 'google-chrome', 'google-chrome-stable'].some((n) => fs.existsSync(path.join(dir, n))));
}

const missing = [];
if (!fs.existsSync(path.join(dist, 'index.html')) || !fs.readdirSync(dist).some((n) => /^kelmiro(\.[0-9a-f]{10})?\.wasm$/.test(n)))
  missing.push(`no web build in ${dist} (./dev web builds it)`);
if (!fs.existsSync(path.join(here, 'node_modules', 'playwright-core')))
  missing.push(`playwright-core is not installed (npm ci in ${here})`);
if (!chromiumOnPath()) missing.push('no Chromium on PATH (set KELMIRO_CHROMIUM to its program)');

if (missing.length) {
  for (const m of missing) console.error(`browser tests: ${m}`);
  const strict = ['true', '1', 'yes'].includes((process.env.CI ?? '').toLowerCase());
  process.exit(process.env.KELMIRO_REQUIRE_WEB || strict ? 1 : 77);
}

const result = spawnSync(process.execPath, ['--test', path.resolve(here, file)], {
  stdio: 'inherit',
  env: { ...process.env, KELMIRO_WEB_DIST: dist },
});
process.exit(result.status ?? 1);
