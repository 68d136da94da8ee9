// The keyboard in the browser: the focus ring on the canvas, held keys, the keypad's
// Enter, the guide, and keys that press the page's own buttons acting only once.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  CORRECT, WRONG, checkStateTexts, allStateTexts, correctOption, focusRingOption, isMenu, isQuestion,
  noProblems, stateCount, states, waitForState,
  withServerAndBrowser,
} from './support.mjs';

// Lets `frames` animation frames pass, so that the game has surely run a few of its own.
async function frames(page, count) {
  await page.evaluate((n) => new Promise((resolve) => {
    const next = () => (--n <= 0 ? resolve() : requestAnimationFrame(next));
    requestAnimationFrame(next);
  }), count);
}

// Answers every question of the level with Space, whatever option has the focus.
// Only states handed over after the first `from` count.
async function answerLevelWithSpace(page, level, from) {
  let after = from;
  for (let q = 1; q <= 5; q++) {
    const { index } = await waitForState(page, isQuestion(level, q), { after });
    await page.keyboard.press('Space');
    ({ index: after } = await waitForState(page, (s) => s.toastText !== '', { after: index + 1 }));
  }
  return waitForState(page, (s) => s.modalVisible, { after });
}

withServerAndBrowser('the keyboard in the browser', (env) => {

  test('arrow keys move the focus ring on the canvas and hand nothing to the page', async () => {
    const { page, problems } = await env.open();
    await waitForState(page, isMenu);
    await page.click('#start-button');
    const { state } = await waitForState(page, isQuestion(1, 1));
    await frames(page, 3);
    assert.deepEqual(await focusRingOption(page), [0]);

    const sent = await stateCount(page);
    for (const [key, expected] of [['ArrowRight', 1], ['ArrowDown', 3], ['ArrowLeft', 2], ['ArrowUp', 0], ['ArrowDown', 2]]) {
      await page.keyboard.press(key);
      await frames(page, 4);
      assert.deepEqual(await focusRingOption(page), [expected], `after ${key}`);
    }
    assert.equal(await stateCount(page), sent, 'moving the focus handed a state to the page');

    // Space answers with the focused option; the ring stays on it during the feedback.
    await page.keyboard.press('Space');
    const { state: feedback } = await waitForState(page, (s) => s.toastText !== '', { after: sent });
    assert.equal(feedback.toastText, correctOption(state) === 2 ? CORRECT : WRONG);
    assert.deepEqual(await focusRingOption(page), [2]);
    noProblems(problems);
  });

  test('a held key acts once and the keypad Enter does not start a game', async () => {
    const { page, problems } = await env.open();
    await waitForState(page, isMenu);
    await page.focus('#canvas');
    const sent = await stateCount(page);
    await page.keyboard.press('NumpadEnter');
    await frames(page, 6);
    assert.equal(await stateCount(page), sent, 'the keypad Enter did something on the menu');

    // Held on the menu, Space starts a game; its repeats must not also answer question 1.
    await page.keyboard.down('Space');
    await page.keyboard.down('Space');
    await page.keyboard.down('Space');
    await page.keyboard.up('Space');
    await waitForState(page, isQuestion(1, 1), { after: sent });
    await frames(page, 10);
    assert.ok((await states(page)).every((s) => s.toastText === ''), 'a repeated Space answered');
    noProblems(problems);
  });

  test('Enter or Space on a dialog button presses only that button', async () => {
    const { page, problems } = await env.open();
    await waitForState(page, isMenu);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'start-button');
    // Enter on the focused start button starts the game once.
    await page.keyboard.press('Enter');
    await waitForState(page, isQuestion(1, 1));

    for (const key of ['Enter', 'Space']) {
      const { state: summary } = await answerLevelWithSpace(page, 1, (await stateCount(page)) - 1);
      assert.equal(summary.secondaryAction, 'menu');
      assert.equal(await page.evaluate(() => document.activeElement.id), 'modal-primary');
      await page.keyboard.press('Tab');
      assert.equal(await page.evaluate(() => document.activeElement.id), 'modal-secondary');
      const shown = await stateCount(page);
      // The game itself would take this key for "next level"; the page's button means "menu".
      await page.keyboard.press(key);
      await waitForState(page, isMenu, { after: shown });
      await frames(page, 10);
      const later = (await states(page)).slice(shown);
      assert.ok(later.every((s) => !s.hudVisible), `${key} on the menu button also started the next level`);
      await page.click('#start-button');
      await waitForState(page, isQuestion(1, 1), { after: shown });
    }
    checkStateTexts(await allStateTexts(page));
    noProblems(problems);
  });

  test('I opens the guide with the game\'s own guide text; Esc closes it', async () => {
    const { page, problems } = await env.open();
    await waitForState(page, isMenu);
    assert.equal(await page.locator('#guide-button').innerText(), '게임 안내');
    await page.keyboard.press('i');
    const { state: guide } = await waitForState(page, (s) => s.modalVisible);
    assert.equal(guide.modalTitle, '게임 안내');
    assert.equal(guide.modalKicker, 'GUIDE');
    assert.deepEqual(guide.modalLines, []);
    assert.equal(guide.blockPointer, true);

    const text = await page.locator('#modal-guide').evaluate((el) => el.textContent);
    const lines = text.split('\n');
    assert.equal(lines.at(-1), '', 'the guide text ends with a line feed');
    assert.equal(lines.length - 1, 18);
    assert.equal(lines[0], 'Kelmiro 안내');
    assert.equal(lines[6], '  실제 장을 볼 때 바로 쓰입니다.');
    assert.equal(lines[17], '자세한 참고 연구는 함께 들어 있는 RESEARCH_BASIS.md 에 적어 두었습니다.');
    assert.equal(await page.locator('#modal-guide').isVisible(), true);
    // Shown as it is: the two leading blanks of line 7 stay.
    assert.equal(await page.locator('#modal-guide').evaluate((el) => getComputedStyle(el).whiteSpace), 'pre-wrap');

    const shown = await stateCount(page);
    await page.keyboard.press('Escape');
    await waitForState(page, isMenu, { after: shown });
    assert.equal(await page.locator('#modal').isVisible(), false);
    noProblems(problems);
  });
});
