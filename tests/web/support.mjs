// Shared by the browser tests and the browser figures: a static server for the web
// build's dist, headless Chromium through playwright-core, one set-up of both for a
// group of tests, and a recorder of what the game hands the page.
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import assert from 'node:assert/strict';
import { after, before, describe } from 'node:test';
import { createRequire } from 'node:module';

// What a test needs that may be missing: node:test's skip reason on a developer's
// machine; under CI (CI=true), where a skip would hide a test that never ran, an error
// that names what brings it.
export const STRICT = ['true', '1', 'yes'].includes((process.env.CI ?? '').toLowerCase());
export function needs(present, what, how) {
  if (present) return false;
  if (STRICT) throw new Error(`missing: ${what} (${how})`);
  return `${what} is missing (${how})`;
}

// Resolved from this folder, so that the figures in bench/ find the same package.
const { chromium } = createRequire(import.meta.url)('playwright-core');

export const DIST = path.resolve(process.env.KELMIRO_WEB_DIST ?? new URL('../../build-web/dist', import.meta.url).pathname);
export const ARTIFACTS = path.resolve(process.env.KELMIRO_WEB_ARTIFACTS ?? path.join(DIST, '..', 'browser-test-output'));

export const STATE_KEYS = [
  'menuVisible', 'hudVisible', 'modalVisible', 'blockPointer', 'leftLines', 'rightLines', 'centerLine',
  'contentBlocks', 'toastText', 'modalKicker', 'modalTitle', 'modalBody', 'modalLines', 'primaryAction',
  'primaryLabel', 'secondaryAction', 'secondaryLabel',
];
export const BLOCK_KEYS = ['x', 'y', 'w', 'h', 'text', 'fontSize', 'fontWeight', 'color', 'paddingX', 'paddingY', 'lineHeight'];

// The four answer buttons on a 1440 x 900 screen, in option order.
export const OPTION_RECTS = [
  { x: 160, y: 436, w: 548, h: 126 }, { x: 732, y: 436, w: 548, h: 126 },
  { x: 160, y: 586, w: 548, h: 126 }, { x: 732, y: 586, w: 548, h: 126 },
];
export const ACCENT = [238, 186, 88];
export const CORRECT = '맞았습니다.';
export const WRONG = '합계를 다시 더해 보세요.';

const TYPES = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm', '.data': 'application/octet-stream', '.svg': 'image/svg+xml',
  '.webmanifest': 'application/manifest+json', '.png': 'image/png',
};

// isolated: served cross-origin isolated, where performance.now() has 5 µs steps.
// KELMIRO_WEB_HOST=1 serves every test that is not isolated from the static host instead.
export async function startServer(root = DIST, { isolated = false } = {}) {
  if (process.env.KELMIRO_WEB_HOST === '1' && !isolated) return startHost(root);
  const server = http.createServer((req, res) => {
    let name = decodeURIComponent(new URL(req.url, 'http://localhost').pathname);
    if (name === '/') name = '/index.html';
    const file = path.join(root, path.normalize(name));
    if (!file.startsWith(root) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404);
      res.end();
      return;
    }
    const headers = { 'content-type': TYPES[path.extname(file)] ?? 'application/octet-stream', 'cache-control': 'no-store' };
    if (isolated) {
      headers['cross-origin-opener-policy'] = 'same-origin';
      headers['cross-origin-embedder-policy'] = 'require-corp';
    }
    res.writeHead(200, headers);
    res.end(fs.readFileSync(file));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  // Closing also ends kept-alive connections: a closed server answers nothing more.
  const close = () => new Promise((r) => {
    server.close(r);
    server.closeAllConnections();
  });
  return { url: `http://127.0.0.1:${server.address().port}/`, close };
}

// The dist's file for a page file's own name: the build names every file but the entry
// points by its content (name.<hash>.ext, kelmiro/web/name_by_content.py).
export function served(name, root = DIST) {
  if (fs.existsSync(path.join(root, name))) return name;
  const { dir, name: stem, ext } = path.posix.parse(name);
  const literal = (text) => text.replace(/[.*+?^${}()|[\]\\-]/g, '\\$&');
  const shape = new RegExp(`^${literal(stem)}\\.[0-9a-f]{10}${literal(ext)}$`);
  const found = fs.readdirSync(path.join(root, dir)).filter((n) => shape.test(n));
  if (found.length !== 1) throw new Error(`${name}: ${found.length ? found.join(', ') : 'no such file'} in ${root}`);
  return path.posix.join(dir, found[0]);
}

// The static host that ./dev web runs (kelmiro/web/static_host.py), on a free port: for
// the tests whose subject is how the page is served (caching, updates, offline).
export async function startHost(root = DIST) {
  const script = new URL('../../kelmiro/web/static_host.py', import.meta.url).pathname;
  const child = spawn(PYTHON, [script, root, '--port', '0', '--quiet'], { stdio: ['ignore', 'pipe', 'inherit'] });
  // A test that ends without closing it leaves no server behind.
  process.on('exit', () => child.kill());
  const url = await new Promise((resolve, reject) => {
    let out = '';
    child.stdout.on('data', (chunk) => {
      out += chunk;
      const m = out.match(/ on (http:\/\/127\.0\.0\.1:\d+\/)\n/);
      if (m) resolve(m[1]);
    });
    child.on('exit', (code) => reject(new Error(`static_host.py ended (${code}) before serving: ${out}`)));
  });
  const close = () => new Promise((resolve) => {
    if (child.exitCode !== null || child.signalCode !== null) return resolve();
    child.once('exit', () => resolve());
    child.kill();
  });
  return { url, close };
}

export function findChromium() {
  if (process.env.KELMIRO_CHROMIUM) return process.env.KELMIRO_CHROMIUM;
  for (const dir of (process.env.PATH ?? '').split(path.delimiter)) {
    for (const name of ['chromium', 'chromium-browser', 'google-chrome', 'google-chrome-stable']) {
      const candidate = path.join(dir, name);
      try {
        fs.accessSync(candidate, fs.constants.X_OK);
        return candidate;
      } catch {}
    }
  }
  return null;
}

export async function launchBrowser() {
  const executablePath = findChromium();
  if (!executablePath) throw new Error('no Chromium on PATH (set KELMIRO_CHROMIUM)');
  // Playwright adds --headless and --no-sandbox itself; the rest keeps Chromium off the network.
  return chromium.launch({
    executablePath,
    args: ['--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update',
      '--disable-sync', '--disable-quic'],
  });
}

// Installed before the page's own scripts: records every setState text and every
// consumeAction result, however late the page makes its object.
export function recorder() {
  // ticks: the animation frame of each setState, when a test drives the frames itself.
  const log = { states: [], actions: [], stamps: [], ticks: [] };
  window.__kelLog = log;
  let ui;
  Object.defineProperty(window, '__tamberGameUi', {
    configurable: true,
    get() { return ui; },
    set(value) {
      if (value && typeof value.setState === 'function') {
        const setState = value.setState;
        const consume = value.consumeAction;
        value.setState = function (text) {
          log.states.push(text);
          log.stamps.push(performance.now());
          log.ticks.push(typeof window.__kelTicks === 'function' ? window.__kelTicks() : null);
          return setState.apply(this, arguments);
        };
        value.consumeAction = function () {
          const action = consume.apply(this, arguments);
          if (action) log.actions.push(action);
          return action;
        };
      }
      ui = value;
    },
  });
}

// A page with the recorder, collecting page errors and console errors. context: more
// options of the browser context (isMobile, serviceWorkers, ...); prepare(page): run
// before the page is opened (routes, for instance); into: a context already open, for a
// second page beside the first.
export async function openGame(browser, url,
  { viewport = { width: 1280, height: 800 }, hasTouch = false, init, context: more, prepare, into } = {}) {
  const context = into ?? await browser.newContext({ viewport, hasTouch, acceptDownloads: true, ...more });
  const page = await context.newPage();
  const problems = [];
  page.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
  page.on('console', (m) => { if (m.type() === 'error') problems.push(`console error: ${m.text()}`); });
  page.on('requestfailed', (r) => problems.push(`request failed: ${r.url()}`));
  await page.addInitScript(recorder);
  // init: a function run before the page's scripts, or [function, argument].
  if (init) await (Array.isArray(init) ? page.addInitScript(init[0], init[1]) : page.addInitScript(init));
  if (prepare) await prepare(page);
  await page.goto(url);
  return { context, page, problems };
}

// One server and one browser for a group of tests: body(env) declares the tests, which
// find env.server, env.browser and env.open(options), a page of the game (openGame).
// host: served by the static host of ./dev web rather than the tests' own server.
export function withServerAndBrowser(title, body, { root, host = false } = {}) {
  describe(title, () => {
    const env = {
      server: null,
      browser: null,
      open: (options) => openGame(env.browser, env.server.url, options),
    };
    before(async () => {
      env.server = await (host ? startHost(root) : startServer(root));
      env.browser = await launchBrowser();
    });
    after(async () => {
      await env.browser?.close();
      await env.server?.close();
    });
    body(env);
  });
}

// The players' part of the page (its screens and the settings) loads when first wanted:
// once a press or the start screen has asked for it, this waits until it is there.
export async function playersSettled(page) {
  await page.evaluate(() => window.KelmiroPage && window.KelmiroPage.playersLoaded);
}

export async function states(page) {
  return (await page.evaluate(() => window.__kelLog.states)).map((text) => JSON.parse(text));
}

export async function stateCount(page) {
  return page.evaluate(() => window.__kelLog.states.length);
}

// Waits for a state handed over after the first `after` ones that passes `test`.
export async function waitForState(page, test, { after = 0, timeout = 15000 } = {}) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const all = await states(page);
    for (let i = after; i < all.length; i++) if (test(all[i])) return { state: all[i], index: i };
    if (Date.now() > deadline) {
      throw new Error(`no such state within ${timeout} ms; last: ${JSON.stringify(all.at(-1))?.slice(0, 400)}`);
    }
    await page.waitForTimeout(25);
  }
}

// Until the page has the game's answer to every change asked for (a player's name, a
// player taken off, a setting): the screen that asked is busy until then.
export const answered = (page) => page.waitForFunction(() => !document.querySelector('[aria-busy="true"]'));

export const isMenu = (s) => s.menuVisible;
export const isQuestion = (level, question) => (s) =>
  s.hudVisible && !s.toastText && s.leftLines[0] === `단계 ${level}` && s.leftLines[1] === `문항 ${question} / 5`;

// The right change for a question, from its prompt: "... 모두 X원 입니다. Y원을 냈다면 ...".
export function correctOption(state) {
  const [prompt, ...options] = state.contentBlocks.map((b) => b.text);
  const amount = (re) => Number(re.exec(prompt)[1].replace(/,/g, ''));
  const total = amount(/모두 ([\d,]+)원/);
  const paid = amount(/([\d,]+)원을 냈다면/);
  const text = `${(paid - total).toLocaleString('en-US')}원`;
  const index = options.indexOf(text);
  assert.ok(index >= 0, `no option ${text} among ${options.join(', ')}`);
  return index;
}

// Centre of a rectangle in game pixels, in the page's CSS pixels.
export async function pagePoint(page, rect) {
  const box = await page.locator('#canvas').boundingBox();
  const scale = box.width / 1440;
  return { x: box.x + (rect.x + rect.w / 2) * scale, y: box.y + (rect.y + rect.h / 2) * scale };
}

// RGB of canvas pixels at game coordinates.
export async function canvasPixels(page, points) {
  return page.evaluate((pts) => {
    const ctx = document.getElementById('canvas').getContext('2d');
    return pts.map(([x, y]) => Array.from(ctx.getImageData(x, y, 1, 1).data.slice(0, 3)));
  }, points);
}

// Index of the option whose left or right edge has the focus ring beside it, by
// scanning the canvas row through the buttons' middles.
export async function focusRingOption(page) {
  const found = [];
  for (let i = 0; i < OPTION_RECTS.length; i++) {
    const r = OPTION_RECTS[i];
    const y = r.y + Math.floor(r.h / 2);
    const points = [];
    for (let dx = 1; dx <= 12; dx++) points.push([r.x - dx, y], [r.x + r.w - 1 + dx, y]);
    const pixels = await canvasPixels(page, points);
    if (pixels.some((p) => p.every((v, k) => Math.abs(v - ACCENT[k]) <= 2))) found.push(i);
  }
  return found;
}

// Every text handed to setState: ASCII JSON, the seventeen keys in order, blocks keyed in order.
export function checkStateTexts(texts) {
  assert.ok(texts.length > 0, 'setState was never called');
  for (const text of texts) {
    assert.match(text, /^[\x20-\x7e]*$/, 'state text is not plain ASCII');
    const state = JSON.parse(text);
    assert.deepEqual(Object.keys(state), STATE_KEYS);
    for (const block of state.contentBlocks) assert.deepEqual(Object.keys(block), BLOCK_KEYS);
    // A fraction goes out in the fewest digits that read back as it, as the desktop writes it.
    for (const [, number] of text.matchAll(/"lineHeight": ([^,}]+)/g)) {
      const value = Number(number);
      assert.ok(number === String(value) || (Number.isInteger(value) && number === `${value}.0`), `lineHeight ${number}`);
    }
  }
}

export async function allStateTexts(page) {
  return page.evaluate(() => window.__kelLog.states);
}

export function noProblems(problems) {
  assert.deepEqual(problems, [], 'the page reported errors');
}

// The Python that CMake found for every test, else the one on PATH.
export const PYTHON = process.env.KELMIRO_PYTHON3 || 'python3';

// The rows of a CSV file as Python's csv module reads them.
export function csvRows(file) {
  const read = spawnSync(PYTHON, ['-c',
    'import csv, json, sys\n' +
    'with open(sys.argv[1], newline="", encoding="utf-8") as f: print(json.dumps(list(csv.reader(f))))', file],
  { encoding: 'utf-8' });
  assert.equal(read.status, 0, read.stderr);
  return JSON.parse(read.stdout);
}

// The menu's download: the file as the browser saves it, and the bytes the game holds.
// tap: pressed with a finger rather than the mouse.
export async function download(page, dir, { tap = false } = {}) {
  const press = tap ? page.tap('#download-button') : page.click('#download-button');
  const [saved] = await Promise.all([page.waitForEvent('download'), press]);
  const file = path.join(dir, saved.suggestedFilename());
  await saved.saveAs(file);
  const held = await page.evaluate(() => {
    const game = window.Module.kelmiro;
    return Array.from(game.readFile(JSON.stringify(JSON.parse(game.sessionFile()).path)));
  });
  return { file, name: saved.suggestedFilename(), bytes: fs.readFileSync(file), held: Buffer.from(held) };
}

// Installed before the page's scripts: counts the page's wake-ups, every animation-frame
// callback and every timer callback, in window.__kelWakes.
export function wakeCounter() {
  window.__kelWakes = 0;
  const raf = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (callback) => raf((stamp) => { window.__kelWakes++; return callback(stamp); });
  for (const name of ['setTimeout', 'setInterval']) {
    const original = window[name].bind(window);
    window[name] = (callback, ...rest) => original(typeof callback === 'function'
      ? (...args) => { window.__kelWakes++; return callback(...args); } : callback, ...rest);
  }
}

// The page left alone for `ms`: its main thread's busy share of one core (the DevTools
// protocol's TaskDuration over wall time) and its wake-ups per second (wakeCounter
// must have been installed).
export async function idleFigures(page, ms) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Performance.enable');
  const busy = async () => (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === 'TaskDuration').value;
  const wakes = () => page.evaluate(() => window.__kelWakes);
  const [busyBefore, wakesBefore] = [await busy(), await wakes()];
  const started = Date.now();
  await new Promise((resolve) => setTimeout(resolve, ms));
  const [busyAfter, wakesAfter] = [await busy(), await wakes()];
  const seconds = (Date.now() - started) / 1000;
  await cdp.detach();
  return { cpu: (busyAfter - busyBefore) / seconds, wakes_per_s: (wakesAfter - wakesBefore) / seconds };
}
