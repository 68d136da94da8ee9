// Two levels played in headless Chromium: the first with the mouse on the option
// labels, the second with taps on the canvas, moving on through the page's buttons.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {
  ARTIFACTS, CORRECT, OPTION_RECTS, WRONG, allStateTexts, canvasPixels, checkStateTexts, correctOption, isMenu,
  isQuestion, noProblems, pagePoint, stateCount, waitForState,
  withServerAndBrowser,
} from './support.mjs';

// Counts the presses that reach the canvas, by kind, as the game's listeners see them.
function countCanvasPresses() {
  window.__kelPresses = { mousedown: 0, touchstart: 0 };
  document.addEventListener('DOMContentLoaded', () => {
    const canvas = document.getElementById('canvas');
    for (const type of ['mousedown', 'touchstart']) canvas.addEventListener(type, () => window.__kelPresses[type]++);
  });
}

// Answers the questions of one level: press(index) presses option `index`; question 3 is
// answered wrongly on purpose. Checks the feedback that each answer brings.
async function playLevel(page, level, press) {
  let score = 0;
  for (let q = 1; q <= 5; q++) {
    const { state, index } = await waitForState(page, isQuestion(level, q));
    assert.equal(state.rightLines[0], `점수 ${score}`);
    const right = correctOption(state);
    const choice = q === 3 ? (right + 1) % 4 : right;
    await press(choice, state);

    const { state: feedback, index: at } = await waitForState(page, (s) => s.toastText !== '', { after: index + 1 });
    if (choice === right) score++;
    assert.equal(feedback.toastText, choice === right ? CORRECT : WRONG);
    // The question stays as it was under the toast; only the score has moved on.
    assert.deepEqual(feedback.contentBlocks, state.contentBlocks);
    assert.equal(feedback.rightLines[0], `점수 ${score}`);
    assert.equal(at, index + 1, 'a state was handed over between the answer and its feedback');
    // The page shows the toast as text, announced to screen readers.
    assert.equal(await page.locator('#toast[role=status][aria-live=polite]').innerText(), feedback.toastText);
    // In its own colour for a wrong answer.
    assert.equal(await page.locator('#toast .toast-box').evaluate((el) => el.classList.contains('wrong')), choice !== right);

    // One setState when the feedback comes and the next when it goes, 60 frames later.
    const { state: next, index: gone } = await waitForState(page, (s) => s.toastText === '', { after: at + 1 });
    assert.equal(gone, at + 1, 'setState was called while the feedback was showing');
    const stamps = await page.evaluate(() => window.__kelLog.stamps);
    const shown = stamps[gone] - stamps[at];
    // Never shorter than its sixty frames; a busy machine may make it longer.
    assert.ok(shown > 900 && shown < 6000, `feedback shown for ${shown} ms`);
    if (q < 5) assert.ok(isQuestion(level, q + 1)(next), `question ${q + 1} follows`);
    else assert.ok(next.modalVisible, 'the level summary follows the fifth answer');
  }
  return score;
}

withServerAndBrowser('a game in the browser', (env) => {

  test('mouse on the labels, taps on the canvas, and the page\'s own buttons', async () => {
    const { page, problems } = await env.open({ hasTouch: true, init: countCanvasPresses });
    const { state: menu } = await waitForState(page, isMenu);
    assert.equal(menu.blockPointer, true);
    assert.equal(await page.locator('#menu').isVisible(), true);
    await page.click('#start-button');

    // Level 1 with the mouse, pressing where the page shows each option's label: the
    // label lets the press through to the canvas underneath.
    const first = await waitForState(page, isQuestion(1, 1));
    const labels = page.locator('#blocks .block');
    assert.equal(await labels.count(), 5);
    const canvasBox = await page.locator('#canvas').boundingBox();
    const scale = canvasBox.width / 1440;
    for (let i = 0; i < 5; i++) {
      const block = first.state.contentBlocks[i];
      const box = await labels.nth(i).boundingBox();
      // Blocks in game pixels land on the canvas's board and buttons as displayed.
      assert.ok(Math.abs(box.x - (canvasBox.x + block.x * scale)) < 1, `block ${i} x`);
      assert.ok(Math.abs(box.y - (canvasBox.y + block.y * scale)) < 1, `block ${i} y`);
      assert.ok(Math.abs(box.width - block.w * scale) < 1, `block ${i} width`);
      assert.ok(Math.abs(box.height - block.h * scale) < 1, `block ${i} height`);
      assert.equal(await labels.nth(i).innerText(), block.text);
    }
    // The canvas has the blank buttons under the labels: white where the text sits.
    const middles = OPTION_RECTS.map((r) => [r.x + r.w / 2, r.y + r.h / 2]);
    for (const px of await canvasPixels(page, middles)) assert.deepEqual(px, [255, 255, 255]);

    let shot = false;
    const score1 = await playLevel(page, 1, async (choice) => {
      const box = await labels.nth(1 + choice).boundingBox();
      await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
      if (!shot) {
        shot = true;
        await waitForState(page, (s) => s.toastText !== '');
        fs.mkdirSync(ARTIFACTS, { recursive: true });
        await page.screenshot({ path: path.join(ARTIFACTS, 'web-play.png') });
      }
    });
    assert.equal(score1, 4);

    const { state: summary } = await waitForState(page, (s) => s.modalVisible);
    assert.equal(summary.blockPointer, true);
    assert.equal(summary.hudVisible, false);
    assert.deepEqual(summary.modalLines, ['이번 단계 점수 4 / 5']);
    assert.equal(await page.locator('#modal-title').innerText(), summary.modalTitle);
    assert.equal(await page.locator('#modal-lines').innerText(), '이번 단계 점수 4 / 5');
    assert.equal(await page.locator('#modal-primary').innerText(), summary.primaryLabel);
    await page.screenshot({ path: path.join(ARTIFACTS, 'web-summary.png') });
    await page.click('#modal-primary');

    // Level 2 with taps on the canvas; one tap is one press, never also a mouse press.
    const before = await page.evaluate(() => ({ ...window.__kelPresses }));
    const score2 = await playLevel(page, 2, async (choice) => {
      const p = await pagePoint(page, OPTION_RECTS[choice]);
      await page.touchscreen.tap(p.x, p.y);
    });
    assert.equal(score2, 4);
    const presses = await page.evaluate(() => ({ ...window.__kelPresses }));
    assert.equal(presses.touchstart - before.touchstart, 5);
    assert.equal(presses.mousedown - before.mousedown, 0, 'a tap also arrived as a mouse press');

    // The summary's second button leads back to the menu.
    const shown = await stateCount(page);
    await page.click('#modal-secondary');
    await waitForState(page, isMenu, { after: shown });
    assert.equal(await page.locator('#menu').isVisible(), true);
    assert.equal(await page.locator('#modal').isVisible(), false);

    checkStateTexts(await allStateTexts(page));
    assert.deepEqual(await page.evaluate(() => window.__kelLog.actions), ['start', 'next', 'menu']);
    noProblems(problems);
  });
});
