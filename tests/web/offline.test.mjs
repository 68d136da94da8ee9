// The browser game without a network: after one visit it starts and plays from the
// files its service worker keeps; a download that fails says so and can be retried. The
// page comes from the static host of ./dev web, with its compression and caching.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  CORRECT, OPTION_RECTS, correctOption, isMenu, isQuestion, noProblems, openGame, pagePoint, served, startHost, stateCount,
  waitForState, withServerAndBrowser,
} from './support.mjs';

// What Chromium reports about the request that the test itself blocked.
const blockedRequest = (m) => m.includes(served('kelmiro.wasm')) || m === 'console error: Failed to load resource: net::ERR_FAILED';

// The files the page loads only when first wanted: the players' part its template names,
// and the report's files.
async function laterParts(page) {
  const players = await page.evaluate(() => Array.from(
    document.getElementById('players-part').content.querySelectorAll('script[src], link[href]'),
    (e) => new URL(e.getAttribute('src') || e.getAttribute('href'), location.href).pathname));
  assert.ok(players.includes(`/${served('players.js')}`) && players.includes(`/${served('players.css')}`),
    `the players' part is ${players}`);
  return [...players, ...['report_page.js', 'report_page.css', 'report_view.css', 'report_rules.js', 'report_view.js',
    'report_reader.js', 'report_reader.wasm'].map((f) => `/${served(`report/${f}`)}`)];
}

// Every path the page asks for from now on, each once, in the order first asked for.
function requested(page) {
  const paths = [];
  page.on('request', (r) => {
    const name = new URL(r.url()).pathname;
    if (!paths.includes(name)) paths.push(name);
  });
  return paths;
}

withServerAndBrowser('the game offline and when loading fails', (env) => {
  test('the start loads none of the later parts; each loads when it is first opened', async () => {
    const { context, page, problems } = await env.open({ prepare: async (p) => { p.paths = requested(p); } });
    await waitForState(page, isMenu);
    await page.evaluate(() => navigator.serviceWorker.ready);
    await page.waitForTimeout(500);
    const later = await laterParts(page);
    for (const file of ['/', ...['app.js', 'kelmiro.js', 'kelmiro.wasm', 'style.css', 'texts.js'].map((f) => `/${served(f)}`)])
      assert.ok(page.paths.includes(file), `the start did not load ${file}: ${page.paths}`);
    assert.deepEqual(page.paths.filter((f) => later.includes(f)), [], 'the start loaded a later part');

    await page.click('#settings-button');
    await page.locator('#settings-senses').waitFor({ state: 'visible' });
    const players = later.filter((f) => !f.startsWith('/report/'));
    assert.deepEqual(page.paths.filter((f) => later.includes(f)), players, 'the settings loaded other files');
    await page.keyboard.press('Escape');
    await page.click('#report-button');
    await page.waitForSelector('#report[data-ready]', { state: 'attached' });
    assert.deepEqual(page.paths.filter((f) => later.includes(f)).sort(), [...later].sort());
    noProblems(problems);
    await context.close();
  });

  test('after one visit that opened none of them, the settings, the players and the report open without a network', async () => {
    const server = await startHost();
    const { context, page, problems } = await openGame(env.browser, server.url, { prepare: async (p) => { p.paths = requested(p); } });
    await waitForState(page, isMenu);
    await page.evaluate(() => navigator.serviceWorker.ready);
    const later = await laterParts(page);
    assert.deepEqual(page.paths.filter((f) => later.includes(f)), [], 'the visit loaded a later part');

    await server.close();
    await context.setOffline(true);
    await page.reload();
    await waitForState(page, isMenu);
    assert.equal(await page.evaluate(() => !!navigator.serviceWorker.controller), true, 'the page came from the worker');

    // The settings, with the sense rows, where a first player is added.
    await page.keyboard.press('s');
    await page.locator('#settings-senses').waitFor({ state: 'visible' });
    assert.ok(await page.locator('#sense-sound-on').isVisible());
    await page.click('#settings-add');
    await page.keyboard.type('김영희');
    await page.keyboard.press('Enter');
    await page.locator('#settings-players li').waitFor({ state: 'visible' });
    assert.deepEqual(await page.locator('#settings-players .settings-player-name').allTextContents(), ['김영희']);
    await page.keyboard.press('Escape');
    // The chooser, with that player, who is then chosen.
    await page.click('#change-player-button');
    await page.locator('#chooser').waitFor({ state: 'visible' });
    assert.deepEqual(await page.locator('#chooser-players button').allTextContents(), ['김영희']);
    await page.click('#chooser-players button');
    await page.locator('#chooser').waitFor({ state: 'hidden' });
    const chosen = JSON.parse(await page.evaluate(() => window.Module.kelmiro.players(JSON.stringify({ call: 'state' }))));
    assert.equal(chosen.players.find((p) => p.name === '김영희')?.id, chosen.current, 'the chosen player plays');
    // The caregivers' report.
    await page.click('#report-button');
    await page.waitForSelector('#report[data-ready]', { state: 'attached' });
    assert.ok(await page.locator('#report-screen').isVisible());
    noProblems(problems.filter((m) => !m.startsWith('request failed:')));
    await context.close();
  });

  test('after one visit the game starts and plays with no network at all', async () => {
    // A server of its own, so that it can be gone for good.
    const server = await startHost();
    const { context, page, problems } = await openGame(env.browser, server.url, { hasTouch: true });
    await waitForState(page, isMenu);
    const { names, kept } = await page.evaluate(async () => {
      await navigator.serviceWorker.ready;
      const names = await caches.keys();
      const cache = await caches.open(names[0]);
      return { names, kept: (await cache.keys()).map((r) => new URL(r.url).pathname).sort() };
    });
    assert.equal(names.length, 1, `one version, one cache: ${names}`);
    // Every script and stylesheet that the page itself names is kept up front as well,
    // and so are the parts it loads only when first wanted.
    const named = await page.evaluate(() => Array.from(document.querySelectorAll('script[src], link[rel="stylesheet"]'),
      (e) => new URL(e.src || e.href).pathname));
    const files = ['app.js', 'kelmiro.js', 'kelmiro.wasm', 'style.css', 'texts.js', 'manifest.webmanifest'].map((f) => `/${served(f)}`);
    for (const file of ['/', ...files, ...named, ...await laterParts(page)])
      assert.ok(kept.includes(file), `${file} is not kept; kept: ${kept}`);

    await server.close();
    await context.setOffline(true);
    await page.reload();
    await waitForState(page, isMenu);
    assert.equal(await page.evaluate(() => !!navigator.serviceWorker.controller), true, 'the page came from the worker');
    const shown = await stateCount(page);
    await page.tap('#start-button');
    const { state, index } = await waitForState(page, isQuestion(1, 1), { after: shown });
    const p = await pagePoint(page, OPTION_RECTS[correctOption(state)]);
    await page.touchscreen.tap(p.x, p.y);
    await waitForState(page, (s) => s.toastText === CORRECT, { after: index + 1 });
    noProblems(problems.filter((m) => !m.startsWith('request failed:')));
    await context.close();
  });

  test('a blocked download of the game says so, and trying again works once it is allowed', async () => {
    let blocked = true;
    const { context, page, problems } = await env.open({
      hasTouch: true,
      // The worker would answer from its own copy; this is the first visit's download.
      context: { serviceWorkers: 'block' },
      prepare: (p) => p.route(`**/${served('kelmiro.wasm')}`, (route) => (blocked ? route.abort('failed') : route.continue())),
    });
    await page.locator('#retry-button').waitFor({ state: 'visible', timeout: 15000 });
    assert.equal(await page.locator('#loading-text').innerText(), '게임을 불러오지 못했습니다. 잠시 뒤 다시 시도해 주세요.');
    assert.equal(await page.locator('#loading').isVisible(), true);
    assert.equal(await page.evaluate(() => window.__kelLog.states.length), 0);
    assert.deepEqual(problems.filter((m) => !blockedRequest(m)), [], 'an error beside the blocked request');

    blocked = false;
    // Trying again loads the page anew.
    await Promise.all([page.waitForEvent('load'), page.tap('#retry-button')]);
    await waitForState(page, isMenu);
    assert.equal(await page.locator('#loading').isVisible(), false);
    assert.equal(await page.locator('#menu').isVisible(), true);
    noProblems(problems.filter((m) => !blockedRequest(m)));
    await context.close();
  });
}, { host: true });
