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

withServerAndBrowser('the game offline and when loading fails', (env) => {
  test('after one visit the game starts and plays with no network at all', async () => {
    // A server of its own, so that it can be gone for good.
    const server = await startHost();
    const { context, page, problems } = await openGame(env.browser, server.url, { hasTouch: true });
    await waitForState(page, isMenu);
    const kept = await page.evaluate(async () => {
      await navigator.serviceWorker.ready;
      const cache = await caches.open('kelmiro');
      return (await cache.keys()).map((r) => new URL(r.url).pathname).sort();
    });
    // Every script and stylesheet that the page itself names is kept up front as well.
    const named = await page.evaluate(() => Array.from(document.querySelectorAll('script[src], link[rel="stylesheet"]'),
      (e) => new URL(e.src || e.href).pathname));
    assert.ok(named.includes(`/${served('players.js')}`) && named.includes(`/${served('players.css')}`), `the page names ${named}`);
    const files = ['app.js', 'kelmiro.js', 'kelmiro.wasm', 'style.css', 'texts.js', 'manifest.webmanifest'].map((f) => `/${served(f)}`);
    for (const file of ['/', ...files, ...named])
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
