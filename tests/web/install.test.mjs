// The page as an installed app: the manifest's icons are real PNGs of the sizes it
// names (a maskable one opaque to its edges), and a new version served after a visit is
// what the next visit with a network runs, while a visit without one runs the kept one.
// Both are served by the static host of ./dev web, with its caching.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { DIST, isMenu, launchBrowser, noProblems, openGame, served, startHost, waitForState } from './support.mjs';

// A new version in `site` as a build writes it: the file `current` under a new `name` with
// `content`, which the page and the worker's list name in its place; the old name is gone,
// as the build leaves it.
function replaceFile(site, current, name, content) {
  fs.writeFileSync(path.join(site, name), content);
  for (const entry of ['index.html', 'sw.js']) {
    const file = path.join(site, entry);
    const text = fs.readFileSync(file, 'utf-8');
    assert.ok(text.includes(current), `${entry} does not name ${current}`);
    fs.writeFileSync(file, text.replaceAll(current, name));
  }
  fs.rmSync(path.join(site, current));
}

test('every icon of the manifest is a PNG of its size; the maskable ones fill their square', async () => {
  const server = await startHost();
  const browser = await launchBrowser();
  try {
    const { page, problems } = await openGame(browser, server.url);
    await waitForState(page, isMenu);
    const icons = await page.evaluate(async () => {
      const manifest = await (await fetch(document.querySelector('link[rel="manifest"]').href)).json();
      return Promise.all(manifest.icons.filter((icon) => icon.type === 'image/png').map(async (icon) => {
        const response = await fetch(icon.src);
        const bitmap = await createImageBitmap(await response.blob());
        const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
        const ctx = canvas.getContext('2d');
        ctx.drawImage(bitmap, 0, 0);
        const corner = Array.from(ctx.getImageData(0, 0, 1, 1).data);
        return { ...icon, type_served: response.headers.get('content-type'), width: bitmap.width, height: bitmap.height, corner };
      }));
    });
    const pngs = icons;
    assert.deepEqual(pngs.map((i) => `${i.sizes} ${i.purpose}`).sort(),
      ['192x192 any', '192x192 maskable', '512x512 any', '512x512 maskable']);
    for (const icon of pngs) {
      assert.equal(icon.type_served, 'image/png', icon.src);
      assert.equal(`${icon.width}x${icon.height}`, icon.sizes, icon.src);
      // A plain icon has the rounded tile's transparent corner; a maskable one none.
      assert.equal(icon.corner[3], icon.purpose === 'maskable' ? 255 : 0, `${icon.src}: corner ${icon.corner}`);
    }
    noProblems(problems);
  } finally {
    await browser.close();
    await server.close();
  }
});

test('served A, visited, then served B: the next visit with a network runs B, one without runs A', async () => {
  const site = fs.mkdtempSync(path.join(os.tmpdir(), 'kelmiro-update-'));
  fs.cpSync(DIST, site, { recursive: true });
  // A version as a build writes it: its texts under a name of their own, which the page
  // and the worker's list name (every other file stays as it was).
  const textsName = served('texts.js');
  const texts = fs.readFileSync(path.join(DIST, textsName), 'utf-8');
  let current = textsName;
  const serve = (version) => {
    // A name of the build's shape (ten hex digits), so that the host caches it as the build's.
    const name = textsName.replace(/\.[0-9a-f]{10}\.js$/, `.${version.repeat(10).toLowerCase()}.js`);
    replaceFile(site, current, name, `${texts}\nwindow.__kelVersion = '${version}';\n`);
    current = name;
  };
  serve('A');
  const server = await startHost(site);
  const browser = await launchBrowser();
  try {
    // Two players visit version A; the files are kept by the worker for both.
    const visit = async (context) => {
      const page = await context.newPage();
      await page.goto(server.url);
      await page.waitForFunction(() => window.__tamberGameUi && window.__kelVersion, null, { timeout: 15000 });
      await page.evaluate(() => navigator.serviceWorker.ready);
      const version = await page.evaluate(() => window.__kelVersion);
      const started = await page.locator('#menu').isVisible();
      await page.close();
      return { version, started };
    };
    const online = await browser.newContext();
    const offline = await browser.newContext();
    for (const context of [online, offline]) assert.deepEqual(await visit(context), { version: 'A', started: true });

    serve('B');
    assert.deepEqual(await visit(online), { version: 'B', started: true }, 'the visit with a network');
    await offline.setOffline(true);
    const kept = await visit(offline);
    assert.deepEqual(kept, { version: 'A', started: true }, 'the visit without a network');
    await online.close();
    await offline.close();
  } finally {
    await browser.close();
    await server.close();
    fs.rmSync(site, { recursive: true, force: true });
  }
});

test('after an update, an older page left open opens its players without a network; once it is gone, only the new files are kept', async () => {
  const site = fs.mkdtempSync(path.join(os.tmpdir(), 'kelmiro-versions-'));
  fs.cpSync(DIST, site, { recursive: true });
  const server = await startHost(site);
  const browser = await launchBrowser();
  const context = await browser.newContext();
  const open = async () => {
    const game = await openGame(browser, server.url, { into: context });
    await waitForState(game.page, isMenu);
    return game;
  };
  // The caches' names and each one's paths, as the page sees them.
  const kept = (page) => page.evaluate(async () => {
    const names = await caches.keys();
    const files = await Promise.all(names.map(async (n) =>
      (await (await caches.open(n)).keys()).map((r) => new URL(r.url).pathname)));
    return { names, files };
  });
  // Until the page's worker is active with `count` caches and nothing waits to replace it.
  const settled = async (page, count) => {
    for (const deadline = Date.now() + 15000; ; await page.waitForTimeout(50)) {
      const now = await page.evaluate(async () => {
        const registration = await navigator.serviceWorker.getRegistration();
        return { names: await caches.keys(), done: !!navigator.serviceWorker.controller
          && registration?.active?.state === 'activated' && !registration.installing && !registration.waiting };
      });
      if (now.done && now.names.length === count) return;
      assert.ok(Date.now() < deadline, `the worker did not settle with ${count} caches: ${JSON.stringify(now)}`);
    }
  };
  try {
    const older = await open();
    await settled(older.page, 1);
    const before = await kept(older.page);

    // Version B, whose players' part has a name of its own: A's is gone from the site.
    const playersA = served('players.js');
    const playersB = playersA.replace(/\.[0-9a-f]{10}\.js$/, `.${'b'.repeat(10)}.js`);
    replaceFile(site, playersA, playersB, `${fs.readFileSync(path.join(DIST, playersA), 'utf-8')}\nwindow.__kelPlayers = 'B';\n`);
    const newer = await open();
    await settled(newer.page, 2);
    // A later navigation while the older page is still open keeps what that page needs.
    await newer.page.reload();
    await waitForState(newer.page, isMenu);
    await settled(newer.page, 2);

    await server.close();
    await context.setOffline(true);
    const asked = [];
    older.page.on('request', (r) => asked.push(new URL(r.url()).pathname));
    await older.page.keyboard.press('s');
    await older.page.locator('#settings-senses').waitFor({ state: 'visible' });
    assert.ok(asked.includes(`/${playersA}`), `the older page asked for ${asked}`);
    assert.equal(await older.page.evaluate(() => window.__kelPlayers), undefined, 'the older page runs its own players');
    await older.page.close();

    await newer.page.reload();
    await waitForState(newer.page, isMenu);
    await settled(newer.page, 1);
    const after = await kept(newer.page);
    assert.notDeepEqual(after.names, before.names, 'the new version has a cache of its own');
    const files = after.files[0];
    for (const file of files)
      assert.ok(file === '/' || fs.existsSync(path.join(site, file)), `${file} is not a file of the new version`);
    for (const file of ['/', `/${playersB}`, `/${served('kelmiro.wasm')}`, `/${served('report/report_page.js')}`])
      assert.ok(files.includes(file), `${file} is not kept; kept: ${files}`);
    noProblems([...older.problems, ...newer.problems].filter((m) => !m.startsWith('request failed:')));
  } finally {
    await context.close();
    await browser.close();
    await server.close();
    fs.rmSync(site, { recursive: true, force: true });
  }
});
