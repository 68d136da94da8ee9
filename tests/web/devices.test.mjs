// The browser game on the devices older players have, by touch alone: at each viewport
// every control of the menu, the header bar and each dialog lies inside the window and
// answers a tap; a level is played, the guide opened and closed and a level left by
// taps, and the session file keeps the left level as a "stopped" row.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {
  ARTIFACTS, OPTION_RECTS, correctOption, csvRows, download, isMenu, isQuestion, noProblems, pagePoint, stateCount,
  waitForState, withServerAndBrowser,
} from './support.mjs';

const DEVICES = [
  { name: 'small phone upright', width: 360, height: 640, mobile: true },
  { name: 'small phone on its side', width: 640, height: 360, mobile: true },
  { name: 'phone upright', width: 390, height: 844, mobile: true },
  { name: 'phone on its side', width: 844, height: 390, mobile: true },
  { name: 'tablet upright', width: 768, height: 1024, mobile: true },
  { name: 'tablet on its side', width: 1024, height: 768, mobile: true },
  { name: 'laptop', width: 1280, height: 720, mobile: false },
  { name: 'desktop', width: 1920, height: 1080, mobile: false },
  { name: 'large screen', width: 3840, height: 2160, mobile: false },
];

// Runs in the page: each visible button, whether it lies wholly inside the window and
// whether a finger on its middle lands on it (nothing covers it, no scrolling needed).
function buttonsInReach() {
  const w = document.documentElement.clientWidth;
  const h = document.documentElement.clientHeight;
  return Array.from(document.querySelectorAll('button')).filter((b) => b.checkVisibility()).map((b) => {
    const r = b.getBoundingClientRect();
    const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
    return {
      id: b.id,
      inside: r.left >= 0 && r.top >= 0 && r.right <= w + 0.5 && r.bottom <= h + 0.5,
      reached: !!hit && (hit === b || b.contains(hit)),
      box: [r.left, r.top, r.width, r.height].map(Math.round),
    };
  });
}

// Runs in the page: lines of our texts that break inside a word. A line may only begin
// after a space or a line feed (or after the punctuation that ends a phrase).
function wordsBrokenAcrossLines() {
  const broken = [];
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const el = node.parentElement;
    if (!el || !el.checkVisibility() || !node.textContent.trim() || el.closest('#modal-guide')) continue;
    const text = node.textContent;
    const range = document.createRange();
    let lastTop = null;
    for (let i = 0; i < text.length; i++) {
      if (/\s/.test(text[i])) continue;
      range.setStart(node, i);
      range.setEnd(node, i + 1);
      const rect = range.getClientRects()[0];
      if (!rect) continue;
      if (lastTop !== null && rect.top > lastTop + rect.height / 2 && !/[\s,./·:)]/.test(text[i - 1] ?? ' '))
        broken.push(`${text.slice(Math.max(0, i - 6), i)} / ${text.slice(i, i + 6)}`);
      lastTop = rect.top;
    }
  }
  return broken;
}

// Runs in the page: the smallest font of the player's texts as displayed, in CSS pixels;
// texts in the game's own pixels are scaled with the board.
function smallestText() {
  const scale = document.getElementById('canvas').getBoundingClientRect().width / 1440;
  let smallest = { size: Infinity, text: '' };
  for (const el of document.querySelectorAll('body *')) {
    const own = Array.from(el.childNodes).some((n) => n.nodeType === 3 && n.textContent.trim());
    if (!own || !el.checkVisibility() || el.closest('noscript')) continue;
    const size = parseFloat(getComputedStyle(el).fontSize) * (el.closest('#layer') ? scale : 1);
    if (size < smallest.size) smallest = { size, text: el.textContent.trim().slice(0, 30) };
  }
  return smallest;
}

withServerAndBrowser('the game by touch on phones, tablets and screens', (env) => {
  let dir;
  before(() => { dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kelmiro-devices-')); });
  after(() => fs.rmSync(dir, { recursive: true, force: true }));

  for (const device of DEVICES) {
    test(`${device.name}, ${device.width} x ${device.height}`, async () => {
      const viewport = { width: device.width, height: device.height };
      const { page, problems } = await env.open({ viewport, hasTouch: true, context: { isMobile: device.mobile } });
      const landscape = device.width > device.height;
      // Every control on screen is inside the window and reachable; the backdrop of a
      // dialog covers the whole window; no text of ours breaks inside a word.
      const check = async (what, ids) => {
        // Buttons under a dialog are shown but out of reach, as they should be.
        const buttons = (await page.evaluate(buttonsInReach)).filter((b) => b.reached || ids.includes(b.id));
        assert.deepEqual(buttons.map((b) => b.id).sort(), [...ids].sort(), `${what}: the buttons in reach`);
        for (const b of buttons) {
          assert.ok(b.inside, `${what}: ${b.id} at ${b.box} is not wholly inside the window`);
          assert.ok(b.reached, `${what}: a finger on ${b.id} lands on something else`);
        }
        if (landscape) assert.deepEqual(await page.evaluate(wordsBrokenAcrossLines), [], `${what}: broken words`);
      };
      const backdropCoversTheWindow = async (selector) => {
        const box = await page.locator(selector).boundingBox();
        assert.deepEqual([box.x, box.y, box.width, box.height], [0, 0, device.width, device.height], selector);
      };
      const smallest = [];
      const measure = async () => smallest.push(await page.evaluate(smallestText));

      await waitForState(page, isMenu);
      await check('menu', ['start-button', 'guide-button', 'report-button', 'download-button', 'settings-button']);
      await measure();
      assert.equal(await page.locator('#turn-hint').isVisible(), !landscape, 'the hint to turn the device');

      // The guide, opened and closed by taps, as I and Esc would.
      let shown = await stateCount(page);
      await page.tap('#guide-button');
      const { state: guide } = await waitForState(page, (s) => s.modalVisible, { after: shown });
      assert.equal(guide.modalTitle, '게임 안내');
      await check('guide', ['modal-primary']);
      await backdropCoversTheWindow('#modal');
      await measure();
      shown = await stateCount(page);
      await page.tap('#modal-primary');
      await waitForState(page, isMenu, { after: shown });

      // A level by taps on the canvas.
      await page.tap('#start-button');
      await waitForState(page, isQuestion(1, 1));
      await check('question', ['leave-button']);
      await measure();

      // A stray tap on the leave button asks first; staying changes nothing.
      shown = await stateCount(page);
      await page.tap('#leave-button');
      await check('leave confirmation', ['confirm-leave', 'confirm-stay']);
      await backdropCoversTheWindow('#confirm');
      await measure();
      await page.tap('#confirm-stay');
      assert.equal(await page.locator('#confirm').isVisible(), false);
      await page.waitForTimeout(100);
      assert.equal(await stateCount(page), shown, 'staying changed the game');

      // From the question still on screen, the last state handed over.
      let after = shown - 1;
      let state;
      for (let q = 1; q <= 5; q++) {
        ({ state } = await waitForState(page, isQuestion(1, q), { after }));
        const p = await pagePoint(page, OPTION_RECTS[correctOption(state)]);
        await page.touchscreen.tap(p.x, p.y);
        ({ index: after } = await waitForState(page, (s) => s.toastText === '맞았습니다.', { after }));
      }
      const { state: summary } = await waitForState(page, (s) => s.modalVisible, { after });
      assert.deepEqual(summary.modalLines, ['이번 단계 점수 5 / 5']);
      await check('level summary', ['modal-primary', 'modal-secondary']);
      await backdropCoversTheWindow('#modal');
      await measure();
      if (device.width === 390 || device.width === 1024) {
        fs.mkdirSync(ARTIFACTS, { recursive: true });
        await page.screenshot({ path: path.join(ARTIFACTS, `web-${device.width}x${device.height}-summary.png`) });
      }

      // The next level, left by taps: the same as Esc, a "stopped" row.
      shown = await stateCount(page);
      await page.tap('#modal-primary');
      await waitForState(page, isQuestion(2, 1), { after: shown });
      shown = await stateCount(page);
      await page.tap('#leave-button');
      await page.tap('#confirm-leave');
      await waitForState(page, isMenu, { after: shown });
      assert.equal(await page.locator('#confirm').isVisible(), false);
      await check('menu after leaving', ['start-button', 'guide-button', 'report-button', 'download-button', 'settings-button']);

      const saved = await download(page, path.join(dir, `${device.width}x${device.height}`), { tap: true });
      const rows = csvRows(saved.file);
      assert.equal(rows.length, 2, 'a header and one row');
      const row = Object.fromEntries(rows[0].map((k, i) => [k, rows[1][i]]));
      assert.equal(row.status, 'stopped');
      assert.equal(row.correct_actions, '5');
      assert.equal(row.score, '5');
      // The guide and the leave button reach the game as its keys, not as actions.
      assert.deepEqual(await page.evaluate(() => window.__kelLog.actions), ['menu', 'start', 'next']);

      // Where the player is older, bigger wins: nothing below 16 px on a tablet.
      if (device.width === 1024 && device.height === 768)
        for (const s of smallest) assert.ok(s.size >= 16, `"${s.text}" is ${s.size.toFixed(1)} px`);
      noProblems(problems);
    });
  }
});
