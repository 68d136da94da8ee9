// The loop's pacing on displays of other refresh rates: the page's animation frames are
// replaced by a virtual display, so the feedback's length can be counted in refreshes.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  OPTION_RECTS, isMenu, isQuestion, noProblems, pagePoint, waitForState,
  withServerAndBrowser,
} from './support.mjs';

// A display refreshing at `hz` as fast as the machine allows: every refresh hands the
// animation-frame callbacks a timestamp 1000 / hz milliseconds after the last.
function virtualDisplay(hz) {
  let queue = [];
  let now = 1000;
  let ticks = 0;
  window.__kelTicks = () => ticks;
  window.requestAnimationFrame = (callback) => queue.push(callback);
  window.cancelAnimationFrame = () => {};
  const channel = new MessageChannel();
  channel.port1.onmessage = () => {
    now += 1000 / hz;
    ticks++;
    const due = queue;
    queue = [];
    for (const callback of due) callback(now);
    // Give the page's own events a turn now and then, as a real display would.
    if (ticks % 8 === 0) setTimeout(() => channel.port2.postMessage(0), 1);
    else channel.port2.postMessage(0);
  };
  channel.port2.postMessage(0);
}

withServerAndBrowser('sixty game frames a second on any display', (env) => {

  // The feedback lasts 60 game frames: one second, as many refreshes as the display has
  // in a second, one game frame per refresh on a display slower than the game.
  for (const [hz, refreshes] of [[60, 60], [120, 120], [144, 144], [30, 60]]) {
    test(`a ${hz} Hz display shows the feedback for ${refreshes} refreshes`, async () => {
      const { page, problems } = await env.open({ init: [virtualDisplay, hz] });
      await waitForState(page, isMenu);
      await page.click('#start-button');
      const { index } = await waitForState(page, isQuestion(1, 1));
      const p = await pagePoint(page, OPTION_RECTS[0]);
      await page.mouse.click(p.x, p.y);
      const { index: shown } = await waitForState(page, (s) => s.toastText !== '', { after: index + 1 });
      const { index: gone } = await waitForState(page, (s) => s.toastText === '', { after: shown + 1 });
      const ticks = await page.evaluate(() => window.__kelLog.ticks);
      const counted = ticks[gone] - ticks[shown];
      assert.ok(Math.abs(counted - refreshes) <= Math.ceil(refreshes / 60),
        `feedback lasted ${counted} refreshes of a ${hz} Hz display`);
      noProblems(problems);
    });
  }
});
