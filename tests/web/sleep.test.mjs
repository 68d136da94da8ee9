// The page asleep while nothing can change: on the start screen and on a question left
// unanswered the main thread rests and wakes at most once a second; a tap after the
// sleep is answered in the next frame, and the feedback keeps its sixty frames.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  OPTION_RECTS, idleFigures, isMenu, isQuestion, noProblems, pagePoint, stateCount, waitForState,
  wakeCounter, withServerAndBrowser,
} from './support.mjs';

const IDLE_MS = 10000;

function assertResting(figures, where) {
  assert.ok(figures.cpu <= 0.005, `${where}: main thread busy ${(figures.cpu * 100).toFixed(2)} % of a core`);
  assert.ok(figures.wakes_per_s <= 1, `${where}: ${figures.wakes_per_s.toFixed(1)} wake-ups a second`);
}

// Stamps every touch the page gets, before anything else sees it.
function touchStamps() {
  window.__kelTouches = [];
  window.addEventListener('touchstart', () => window.__kelTouches.push(performance.now()), true);
}

withServerAndBrowser('the page sleeps while nothing can change', (env) => {
  test('start screen and an unanswered question rest; a tap after the sleep answers at once', async () => {
    const { page, problems } = await env.open({
      viewport: { width: 1280, height: 800 }, hasTouch: true,
      prepare: async (p) => {
        await p.addInitScript(wakeCounter);
        await p.addInitScript(touchStamps);
      },
    });
    await waitForState(page, isMenu);
    await page.waitForTimeout(300);
    assertResting(await idleFigures(page, IDLE_MS), 'start screen');

    await page.tap('#start-button');
    const { index } = await waitForState(page, isQuestion(1, 1));
    await page.waitForTimeout(300);
    const before = await stateCount(page);
    assertResting(await idleFigures(page, IDLE_MS), 'question');
    assert.equal(await stateCount(page), before, 'a state was handed over while nothing happened');

    const p = await pagePoint(page, OPTION_RECTS[0]);
    await page.touchscreen.tap(p.x, p.y);
    const { index: shown } = await waitForState(page, (s) => s.toastText !== '', { after: index + 1 });
    const [touched, answered] = await page.evaluate((i) => [window.__kelTouches.at(-1), window.__kelLog.stamps[i]], shown);
    assert.ok(answered - touched <= 50, `the tap was answered after ${(answered - touched).toFixed(1)} ms`);
    noProblems(problems);
  });

  test('the feedback still lasts its sixty frames, then the page rests again', async () => {
    const { page, problems } = await env.open({ init: wakeCounter });
    await waitForState(page, isMenu);
    const lengths = [];
    let after = 0;
    await page.click('#start-button');
    for (let question = 1; question <= 3; question++) {
      const { index } = await waitForState(page, isQuestion(1, question), { after });
      // A question left for a while first, so that the answer wakes a sleeping page.
      await page.waitForTimeout(400);
      const p = await pagePoint(page, OPTION_RECTS[0]);
      await page.mouse.click(p.x, p.y);
      const { index: shown } = await waitForState(page, (s) => s.toastText !== '', { after: index + 1 });
      const { index: next } = await waitForState(page, isQuestion(1, question + 1), { after: shown + 1 });
      const stamps = await page.evaluate(() => window.__kelLog.stamps);
      lengths.push(stamps[next] - stamps[shown]);
      after = next;
    }
    // Sixty frames at sixty a second, the frame of the answer counting as the first.
    const frames = 1000 * 59 / 60;
    for (const ms of lengths) assert.ok(Math.abs(ms - frames) <= frames * 0.05, `feedback lasted ${ms.toFixed(1)} ms`);
    const rested = await idleFigures(page, 2000);
    assert.ok(rested.wakes_per_s <= 1, `${rested.wakes_per_s} wake-ups a second after the feedback`);
    noProblems(problems);
  });
});
