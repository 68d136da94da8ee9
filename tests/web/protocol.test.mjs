// Any host page of the protocol drives the game: a page with nothing but the three calls
// of window.__tamberGameUi, whose actions wait in a queue that no key or pointer event
// accompanies, is served a frame, and a consumeAction(), every frame.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  OPTION_RECTS, allStateTexts, checkStateTexts, correctOption, isMenu, isQuestion, noProblems, pagePoint, served,
  waitForState, withServerAndBrowser,
} from './support.mjs';

// A host of the three calls and nothing else: no Module.kelmiro, no canvas metrics.
const BARE_HOST = `<!doctype html>
<html lang="ko"><head><meta charset="utf-8"><link rel="icon" href="data:,"></head>
<body style="margin:0">
  <canvas id="canvas" width="1440" height="900" tabindex="0" style="width:1200px;height:750px"></canvas>
  <script>
    window.__hostQueue = [];
    window.__tamberGameUi = {
      focusCanvas: function () { document.getElementById('canvas').focus(); },
      consumeAction: function () { return window.__hostQueue.length ? window.__hostQueue.shift() : null; },
      setState: function () {},
    };
  </script>
  <script src="${served('kelmiro.js')}" async></script>
</body></html>`;

// The same questions in every page: the game's seed comes from the browser's random bytes.
function fixedRandom() {
  crypto.getRandomValues = (array) => {
    for (let i = 0; i < array.length; i++) array[i] = (i * 37 + 11) & 0xff;
    return array;
  };
}

// Starts the first level, answers its five questions right with the mouse on the canvas
// and goes back to the menu from its summary. start() and menu() hand over the actions.
async function playFirstLevel(page, { start, menu }) {
  await waitForState(page, isMenu);
  await start();
  let after = 0;
  for (let q = 1; q <= 5; q++) {
    const { state, index } = await waitForState(page, isQuestion(1, q), { after });
    const p = await pagePoint(page, OPTION_RECTS[correctOption(state)]);
    await page.mouse.click(p.x, p.y);
    ({ index: after } = await waitForState(page, (s) => s.toastText !== '', { after: index + 1 }));
  }
  const { index: summary } = await waitForState(page, (s) => s.modalVisible && s.primaryAction === 'next', { after });
  await menu();
  await waitForState(page, isMenu, { after: summary + 1 });
  return allStateTexts(page);
}

withServerAndBrowser('a host page of the protocol alone', (env) => {
  const bare = async (p) => {
    await p.route(env.server.url, (route) => route.fulfill({ contentType: 'text/html; charset=utf-8', body: BARE_HOST }));
  };
  const queue = (page, action) => page.evaluate((a) => window.__hostQueue.push(a), action);

  test('plays a level with actions queued without any event, every state as our page sees it', async () => {
    const ours = await env.open({ init: fixedRandom });
    const seen = await playFirstLevel(ours.page, {
      start: () => ours.page.click('#start-button'),
      menu: () => ours.page.click('#modal-secondary'),
    });
    noProblems(ours.problems);

    const host = await env.open({ init: fixedRandom, prepare: bare });
    // Long enough that a game allowed to sleep would be asleep when the action comes.
    await waitForState(host.page, isMenu);
    assert.equal(await host.page.evaluate(() => typeof window.Module.kelmiro.wakesGame), 'undefined');
    await host.page.waitForTimeout(500);
    const got = await playFirstLevel(host.page, {
      start: () => queue(host.page, 'start'),
      menu: () => queue(host.page, 'menu'),
    });
    checkStateTexts(got);
    assert.deepEqual(got, seen);
    const actions = await host.page.evaluate(() => window.__kelLog.actions);
    assert.deepEqual(actions, ['start', 'menu']);
    noProblems(host.problems);
  });

  test('a queued action is taken in the next frame, however long the screen was still', async () => {
    const { page, problems } = await env.open({ prepare: bare });
    await waitForState(page, isMenu);
    await page.waitForTimeout(1500);
    // Frames counted from the one that queues the action to the one whose setState shows it.
    const frames = await page.evaluate(() => new Promise((resolve) => {
      const shown = window.__kelLog.states.length;
      let count = 0;
      requestAnimationFrame(function tick() {
        if (count === 0) window.__hostQueue.push('start');
        if (window.__kelLog.states.length > shown) { resolve(count); return; }
        count++;
        if (count > 120) { resolve(count); return; }
        requestAnimationFrame(tick);
      });
    }));
    assert.ok(frames <= 2, `the queued action was taken ${frames} frames later`);
    await waitForState(page, isQuestion(1, 1));
    noProblems(problems);
  });
});
