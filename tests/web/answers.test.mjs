// Answer rows in the browser: a level played by keys, mouse and touch, each answer's row
// read back with Python's csv module against the question the page showed and the time
// the test waited, joined to its session row; each row stored as its own record and kept
// across a reload; the report's download of the answers file and its answer times.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {
  OPTION_RECTS, correctOption, csvRows, download, focusRingOption, isMenu, isQuestion, noProblems, pagePoint,
  waitForState, withServerAndBrowser,
} from './support.mjs';

const HEADER = ['session_started_at', 'level', 'question', 'items', 'total_price', 'paid', 'correct_change',
  'chosen_change', 'correct', 'answer_ms', 'input', 'reading'];
const ANSWERS = 'norvik_39_kelmiro_answers';
// Two of the game's frames, either way.
const TWO_FRAMES_MS = 2 * (1000 / 60);

// Installed before the page's scripts: when each press reached the page.
function pressTimes() {
  window.__kelPressedAt = [];
  for (const type of ['keydown', 'mousedown', 'touchstart']) {
    window.addEventListener(type, () => window.__kelPressedAt.push(performance.now()), { capture: true });
  }
}

const amount = (text) => Number(text.replace(/[,원]/g, ''));

// What the page showed of a question: each item's price, the total and the amount paid
// (its prompt: "사과 1,200원  우유 2,300원\n모두 3,500원 입니다. 5,000원을 냈다면 ..."), and
// the options' amounts.
function shownQuestion(state) {
  const [prompt, ...options] = state.contentBlocks.map((b) => b.text);
  const [items, sum] = prompt.split('\n');
  return {
    prices: items.split('  ').map((item) => amount(/([\d,]+)원$/.exec(item)[1])),
    total: amount(/모두 ([\d,]+)원/.exec(sum)[1]),
    paid: amount(/([\d,]+)원을 냈다면/.exec(sum)[1]),
    options: options.map(amount),
  };
}

// The arrow keys from the option with the focus ring to `to` (the options stand two by two).
async function focusOn(page, to) {
  const [from] = await focusRingOption(page);
  assert.notEqual(from, undefined, 'no focus ring on the options');
  const keys = [];
  if (from % 2 !== to % 2) keys.push(to % 2 ? 'ArrowRight' : 'ArrowLeft');
  if (from >> 1 !== to >> 1) keys.push(to >> 1 ? 'ArrowDown' : 'ArrowUp');
  for (const key of keys) await page.keyboard.press(key);
}

// The game's copy of a file of its storage, as bytes (null when there is none).
async function held(page, call) {
  const bytes = await page.evaluate((c) => {
    const game = window.Module.kelmiro;
    const b = game.readFile(JSON.stringify(JSON.parse(game[c]()).path));
    return b ? Array.from(b) : null;
  }, call);
  return bytes && Buffer.from(bytes);
}

// The records that the browser's storage holds of the answers file, each as text, once
// every change is committed.
async function storedAppends(page) {
  await page.waitForFunction(() => window.Module.kelSaved && !window.Module.kelSaved.busy);
  return page.evaluate((name) => new Promise((resolve, reject) => {
    const open = indexedDB.open('/kelmiro-saved/session_logs');
    open.onerror = () => reject(open.error);
    open.onsuccess = () => {
      const read = open.result.transaction('APPENDS').objectStore('APPENDS').getAll();
      read.onsuccess = () => {
        open.result.close();
        resolve(read.result.filter((r) => r.path.endsWith(`/${name}.csv`)).map((r) => new TextDecoder().decode(r.bytes)));
      };
      read.onerror = () => reject(read.error);
    };
  }), ANSWERS);
}

withServerAndBrowser('answer rows in the browser', (env) => {
  let dir;
  before(() => {
    dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kelmiro-answers-'));
  });
  after(() => {
    fs.rmSync(dir, { recursive: true, force: true });
  });

  test('a level by keys, mouse and touch: each row as the question was shown, answered and timed', async () => {
    const { page, problems } = await env.open({ hasTouch: true, init: pressTimes });
    await waitForState(page, isMenu);
    assert.equal(await held(page, 'answersFile'), null, 'an answers file before any answer');
    await page.click('#start-button');

    // How each question is answered, right or not, and how long after it showed.
    const plan = [
      { input: 'keyboard', right: true, wait: 350 },
      { input: 'mouse', right: true, wait: 900 },
      { input: 'touch', right: false, wait: 500 },
      { input: 'keyboard', right: false, wait: 1300 },
      { input: 'touch', right: true, wait: 250 },
    ];
    const asked = [];
    let seen = 0;
    for (let q = 1; q <= plan.length; q++) {
      const { input, right, wait } = plan[q - 1];
      const { state, index } = await waitForState(page, isQuestion(1, q), { after: seen });
      const shownAt = await page.evaluate((i) => window.__kelLog.stamps[i], index);
      const answer = correctOption(state);
      const choice = right ? answer : (answer + 2) % 4;
      await page.waitForTimeout(wait);
      if (input === 'keyboard') {
        await focusOn(page, choice);
        await page.keyboard.press('Space');
      } else {
        const p = await pagePoint(page, OPTION_RECTS[choice]);
        await (input === 'mouse' ? page.mouse.click(p.x, p.y) : page.touchscreen.tap(p.x, p.y));
      }
      const pressedAt = await page.evaluate(() => window.__kelPressedAt.at(-1));
      ({ index: seen } = await waitForState(page, (s) => s.toastText !== '', { after: index + 1 }));
      asked.push({ shown: shownQuestion(state), answer, choice, input, waited: pressedAt - shownAt });
    }
    // The level's summary, then the start screen: the session's row is written.
    await waitForState(page, (s) => s.modalVisible, { after: seen });
    await page.click('#modal-secondary');
    await waitForState(page, isMenu, { after: seen });

    const session = csvRows((await download(page, dir)).file);
    assert.equal(session.length, 2);
    const [startedAt, right, wrong] = [session[1][2], Number(session[1][7]), Number(session[1][8])];

    // The answers file, as the report's bar saves it, is the game's copy byte for byte.
    await page.click('#report-button');
    await page.waitForSelector('#report[data-ready]', { state: 'attached' });
    const [saved] = await Promise.all([page.waitForEvent('download'), page.click('#report-download-answers')]);
    assert.equal(saved.suggestedFilename(), `${ANSWERS}.csv`);
    const file = path.join(dir, saved.suggestedFilename());
    await saved.saveAs(file);
    const bytes = fs.readFileSync(file);
    assert.ok(bytes.equals(await held(page, 'answersFile')), 'the download differs from the answers file');
    assert.match(bytes.toString('utf-8'), /^session_started_at,[^\n]*\r\n([^\n]*\r\n){5}$/);

    const rows = csvRows(file);
    assert.deepEqual(rows[0], HEADER);
    assert.equal(rows.length, 1 + plan.length);
    rows.slice(1).forEach((values, i) => {
      const row = Object.fromEntries(HEADER.map((key, k) => [key, values[k]]));
      const { shown, answer, choice, input, waited } = asked[i];
      const what = `answer ${i + 1}`;
      // The join: the session's own start.
      assert.equal(row.session_started_at, startedAt, what);
      assert.deepEqual([row.level, row.question], ['1', String(i + 1)], what);
      // The numbers of the question as the page showed it.
      assert.equal(Number(row.items), shown.prices.length, what);
      assert.equal(Number(row.total_price), shown.prices.reduce((a, b) => a + b, 0), what);
      assert.equal(Number(row.total_price), shown.total, what);
      assert.equal(Number(row.paid), shown.paid, what);
      assert.equal(Number(row.correct_change), shown.paid - shown.total, what);
      assert.equal(Number(row.correct_change), shown.options[answer], what);
      assert.equal(Number(row.chosen_change), shown.options[choice], what);
      assert.equal(row.correct, choice === answer ? '1' : '0', what);
      assert.equal(row.input, input, what);
      assert.equal(row.reading, '0', what);
      const ms = Number(row.answer_ms);
      assert.ok(Math.abs(ms - waited) <= TWO_FRAMES_MS, `${what}: ${ms} ms written, ${waited.toFixed(1)} ms waited`);
    });
    // Right and wrong as the session's row counts them.
    assert.equal(rows.slice(1).filter((r) => r[8] === '1').length, right);
    assert.equal(rows.slice(1).filter((r) => r[8] === '0').length, wrong);

    // The report shows the session's one dot among the answer times.
    assert.equal(await page.locator('#report [data-chart="answer-time"]').getAttribute('data-sessions'), '1');
    assert.match(await page.locator('#report .four-weeks [data-trend="answer-time"]').innerText(), /^최근 4주 답하는 시간 중앙값 \d+\.\d초/);
    await page.keyboard.press('Escape');

    // Each answer's row went to the browser's storage as a record of its own (the header
    // with the first), and together they are the file; a reload finds it unchanged.
    const records = await storedAppends(page);
    assert.equal(records.join(''), bytes.toString('utf-8'));
    const header = `${HEADER.join(',')}\r\n`;
    const each = records.map((r, i) => (i === 0 && r.startsWith(header) ? r.slice(header.length) : r)).filter((r) => r !== '');
    assert.deepEqual(each, bytes.toString('utf-8').slice(header.length).match(/[^\n]*\r\n/g));
    await page.reload();
    await waitForState(page, isMenu);
    assert.ok((await held(page, 'answersFile')).equals(bytes), 'the reload lost or changed the answers file');

    // One answer, and the page left at once: its row is kept with the stopped session's.
    await page.click('#start-button');
    const { state, index } = await waitForState(page, isQuestion(1, 1));
    const p = await pagePoint(page, OPTION_RECTS[correctOption(state)]);
    await page.mouse.click(p.x, p.y);
    await waitForState(page, (s) => s.toastText !== '', { after: index + 1 });
    await page.reload();
    await waitForState(page, isMenu);
    const kept = await held(page, 'answersFile');
    assert.ok(kept.subarray(0, bytes.length).equals(bytes), 'earlier answer rows were rewritten');
    const last = kept.subarray(bytes.length).toString('utf-8');
    const sessions = csvRows((await download(page, dir)).file);
    assert.equal(sessions.length, 3);
    assert.equal(sessions[2][1], 'stopped');
    assert.match(last, new RegExp(`^${sessions[2][2]},1,1,[^\n]*,1,\\d+,mouse,0\r\n$`));
    // The test's own reloads cut short what the page was still fetching (its icon, once).
    noProblems(problems.filter((m) => !m.startsWith('request failed: ')));
  });
});
