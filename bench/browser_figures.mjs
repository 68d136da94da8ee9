// Figures of the browser build in headless Chromium, printed as one JSON object:
//   frame: every requestAnimationFrame callback timed inside the page (the game's whole
//          frame: action, update, draw, the overlay state when its sources changed),
//          600 game frames each on the unchanged menu, on an unchanged question, and on
//          questions that change (answered at once, the feedback coming and going);
//          (the game sleeps on an unchanged screen: while these are counted, a resize
//          event on every animation frame keeps it running frames that change nothing);
//   idle_cpu: the renderer's main-thread busy time over wall time on the unchanged menu;
//   idle: the page left alone for 10 s on the start screen and on an unanswered question:
//          its main thread's share of a core and its wake-ups a second (animation-frame
//          and timer callbacks);
//   start: page load (navigation start) to the first setState, over fresh page loads;
//   longest_task: the longest main-thread task from navigation to 3 s after the load
//          event (Long Tasks API, which names only tasks over 50 ms: 0 when there were
//          none), over fresh page loads, and every such task of those loads;
//   bundle: every response the first visit loads, gzip-compressed (the service worker
//          and the manifest included).
// The page is served cross-origin isolated so that performance.now() has 5 µs steps.
// Usage: node browser_figures.mjs DIST_DIR [START_RUNS]
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { fileURLToPath } from 'node:url';
import { idleFigures, launchBrowser, startServer, wakeCounter } from '../tests/web/support.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const dist = path.resolve(process.argv[2] ?? path.join(here, '..', 'build-web', 'dist'));
const startRuns = Number(process.argv[3] ?? 15);
const FRAMES = 600;
const IDLE_MS = 10000;

// Runs in the page before its scripts. A callback counts as a game frame when the game
// asked the page for an action during it, which it does once in every frame it runs.
function instrument() {
  const probe = { frames: [], firstSetState: null, consumed: false, phase: 'menu', record: false, longTasks: [] };
  window.__kelProbe = probe;
  if (window.PerformanceObserver && PerformanceObserver.supportedEntryTypes.includes('longtask')) {
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) probe.longTasks.push({ start: e.startTime, ms: e.duration });
    }).observe({ type: 'longtask', buffered: true });
  }
  const raf = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (callback) => raf((stamp) => {
    probe.consumed = false;
    const begin = performance.now();
    try {
      callback(stamp);
    } finally {
      const ms = performance.now() - begin;
      if (probe.record && probe.consumed) probe.frames.push({ ms, phase: probe.phase });
    }
  });
  let ui;
  Object.defineProperty(window, '__tamberGameUi', {
    configurable: true,
    get() { return ui; },
    set(value) {
      if (value && typeof value.setState === 'function') {
        const { setState, consumeAction } = value;
        value.setState = function (text) {
          if (probe.firstSetState === null) probe.firstSetState = performance.now();
          const state = JSON.parse(text);
          probe.phase = state.menuVisible ? 'menu' : state.toastText ? 'feedback' : state.hudVisible ? 'playing' : 'other';
          return setState.apply(this, arguments);
        };
        value.consumeAction = function () {
          probe.consumed = true;
          return consumeAction.apply(this, arguments);
        };
      }
      ui = value;
    },
  });
}

function summary(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  const median = sorted.length % 2 ? sorted[(sorted.length - 1) / 2] : (sorted[sorted.length / 2 - 1] + sorted[sorted.length / 2]) / 2;
  return { count: sorted.length, median, min: sorted[0], max: sorted[sorted.length - 1], p90: at(0.9) };
}

async function openPage(browser, url) {
  const context = await browser.newContext({ viewport: { width: 1440, height: 900 } });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.addInitScript(instrument);
  await page.addInitScript(wakeCounter);
  return { context, page, errors };
}

async function framesIn(page, phases, count, drive) {
  await page.evaluate(() => {
    window.__kelProbe.frames = [];
    window.__kelProbe.record = true;
    const keepAwake = () => {
      if (!window.__kelProbe.record) return;
      window.dispatchEvent(new Event('resize'));
      requestAnimationFrame(keepAwake);
    };
    requestAnimationFrame(keepAwake);
  });
  for (let guard = 0; guard < 2000; guard++) {
    const have = await page.evaluate((p) => window.__kelProbe.frames.filter((f) => p.includes(f.phase)).length, phases);
    if (have >= count) break;
    if (drive) await drive();
    await page.waitForTimeout(100);
  }
  const frames = await page.evaluate(() => { window.__kelProbe.record = false; return window.__kelProbe.frames; });
  return frames.filter((f) => phases.includes(f.phase)).slice(0, count).map((f) => f.ms);
}

async function main() {
  const server = await startServer(dist, { isolated: true });
  const url = server.url;
  const browser = await launchBrowser();
  const result = { url_isolated: true };
  try {
    // What the page loads, as it loads it.
    {
      const { context, page } = await openPage(browser, url);
      const files = [];
      page.on('response', async (response) => {
        try {
          const body = await response.body();
          files.push({ url: new URL(response.url()).pathname, bytes: body.length, gzip: zlib.gzipSync(body, { level: 9 }).length });
        } catch { /* a response without a body */ }
      });
      await page.goto(url);
      await page.waitForFunction(() => window.__kelProbe.firstSetState !== null, null, { timeout: 30000 });
      await page.waitForTimeout(500);
      // The worker's script and the manifest are fetched by the browser itself, outside
      // the page's responses (the manifest only when it is asked for): counted from dist.
      if (fs.existsSync(path.join(dist, 'sw.js'))) await page.evaluate(() => navigator.serviceWorker.ready);
      for (const name of ['sw.js', 'manifest.webmanifest']) {
        if (files.some((f) => f.url === `/${name}`) || !fs.existsSync(path.join(dist, name))) continue;
        const body = fs.readFileSync(path.join(dist, name));
        files.push({ url: `/${name}`, bytes: body.length, gzip: zlib.gzipSync(body, { level: 9 }).length });
      }
      result.bundle = { files, bytes: files.reduce((s, f) => s + f.bytes, 0), gzip: files.reduce((s, f) => s + f.gzip, 0) };
      await context.close();
    }

    // Start: navigation start to the first setState, on fresh pages.
    const starts = [];
    for (let i = 0; i < startRuns; i++) {
      const { context, page } = await openPage(browser, url);
      await page.goto(url);
      await page.waitForFunction(() => window.__kelProbe.firstSetState !== null, null, { timeout: 30000 });
      starts.push(await page.evaluate(() => window.__kelProbe.firstSetState));
      await context.close();
    }
    result.start_ms = summary(starts);

    // Long tasks: each page watched until 3 s after its load event.
    const longest = [];
    const longTasks = [];
    for (let i = 0; i < Math.min(startRuns, 5); i++) {
      const { context, page } = await openPage(browser, url);
      await page.goto(url, { waitUntil: 'load' });
      const loaded = await page.evaluate(() => performance.timing.loadEventStart - performance.timing.navigationStart);
      await page.waitForFunction((until) => performance.now() >= until, loaded + 3000, { timeout: 30000, polling: 100 });
      const tasks = await page.evaluate((until) => window.__kelProbe.longTasks.filter((t) => t.start <= until), loaded + 3000);
      longTasks.push(tasks);
      longest.push(tasks.reduce((m, t) => Math.max(m, t.ms), 0));
      await context.close();
    }
    result.longest_task_ms = summary(longest);
    result.long_tasks = longTasks;

    // The floor: a page whose animation-frame callback does nothing but ask for the
    // next one, timed by the same wrapper, and its main thread while it runs.
    {
      const { context, page } = await openPage(browser, url);
      await page.route(`${url}floor.html`, (route) => route.fulfill({
        contentType: 'text/html',
        headers: { 'cross-origin-opener-policy': 'same-origin', 'cross-origin-embedder-policy': 'require-corp' },
        body: '<!doctype html><script>requestAnimationFrame(function tick() {' +
          ' window.__tamberGameUi.consumeAction(); requestAnimationFrame(tick); });</script>',
      }));
      await page.addInitScript(() => { window.__tamberGameUi = { setState() {}, consumeAction() { return null; } }; });
      await page.goto(`${url}floor.html`);
      await page.waitForTimeout(300);
      result.floor_frame_ms = summary(await framesIn(page, ['menu'], FRAMES));
      result.floor_idle_cpu = (await idleFigures(page, 5000)).cpu;
      await context.close();
    }

    // Frames: on the menu, on a question left alone, then questions answered by Enter
    // as soon as each is shown.
    const { context, page, errors } = await openPage(browser, url);
    await page.goto(url);
    await page.waitForFunction(() => window.__kelProbe.firstSetState !== null, null, { timeout: 30000 });
    await page.waitForTimeout(300);
    result.menu_frame_ms = summary(await framesIn(page, ['menu'], FRAMES));
    await page.waitForTimeout(300);
    result.idle_cpu = (await idleFigures(page, 5000)).cpu;
    result.idle = { menu: await idleFigures(page, IDLE_MS) };
    await page.click('#start-button');
    await page.waitForFunction(() => window.__kelProbe.phase === 'playing');
    await page.locator('#canvas').focus();
    await page.waitForTimeout(300);
    result.idle.question = await idleFigures(page, IDLE_MS);
    result.question_frame_ms = summary(await framesIn(page, ['playing'], FRAMES));
    const answer = async () => {
      if (await page.evaluate(() => window.__kelProbe.phase === 'playing')) await page.keyboard.press('Enter');
      else if (await page.evaluate(() => window.__kelProbe.phase === 'other')) await page.keyboard.press('Enter');
    };
    const frames = await framesIn(page, ['playing', 'feedback'], FRAMES, answer);
    result.play_frame_ms = summary(frames);
    result.page_errors = errors;
    await context.close();
  } finally {
    await browser.close();
    await server.close();
  }
  process.stdout.write(JSON.stringify(result) + '\n');
}

main().catch((e) => {
  process.stderr.write(`browser figures: ${e.stack ?? e}\n`);
  process.exit(1);
});
