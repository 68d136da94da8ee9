// Session rows in the browser: kept in the browser's storage across reloads, and taken
// out through the menu's download byte for byte; read back with Python's csv module.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {
  OPTION_RECTS, correctOption, csvRows, download, isMenu, isQuestion, noProblems, pagePoint,
  stateCount, waitForState,
  withServerAndBrowser,
} from './support.mjs';

const HEADER = ['game', 'status', 'started_at', 'ended_at', 'duration_seconds', 'language', 'levels_cleared',
  'correct_actions', 'wrong_actions', 'hints_used', 'restarts', 'score'];

// Starts a game from the menu and answers `right` questions right and `wrong` wrongly.
async function play(page, right, wrong) {
  let after = await stateCount(page);
  await page.click('#start-button');
  for (let q = 1; q <= right + wrong; q++) {
    const { state, index } = await waitForState(page, isQuestion(1, q), { after });
    const answer = correctOption(state);
    const choice = q <= right ? answer : (answer + 1) % 4;
    const p = await pagePoint(page, OPTION_RECTS[choice]);
    await page.mouse.click(p.x, p.y);
    ({ index: after } = await waitForState(page, (s) => s.toastText !== '', { after: index + 1 }));
  }
  return after;
}

withServerAndBrowser('session rows in the browser', (env) => {
  let dir;
  before(() => {
    dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kelmiro-sessions-'));
  });
  after(() => {
    fs.rmSync(dir, { recursive: true, force: true });
  });

  test('rows survive reloads and download unchanged', async () => {
    const { page, problems } = await env.open();
    await waitForState(page, isMenu);

    // Nothing to take out yet.
    let downloads = 0;
    page.on('download', () => downloads++);
    await page.click('#download-button');
    assert.equal(await page.locator('#download-status').innerText(), '아직 저장된 기록이 없습니다.');
    assert.equal(downloads, 0);

    // Two right answers and one wrong, then Esc leaves the game: one "stopped" row.
    const answered = await play(page, 2, 1);
    await waitForState(page, isQuestion(1, 4), { after: answered });
    await page.keyboard.press('Escape');
    await waitForState(page, isMenu, { after: answered });

    const first = await download(page, dir);
    assert.equal(first.name, 'norvik_39_kelmiro_sessions.csv');
    assert.ok(first.bytes.equals(first.held), 'the download differs from the session file');
    assert.match(first.bytes.toString('utf-8'), /^game,status,[^\n]*\r\n[^\n]*\r\n$/);
    const rows = csvRows(first.file);
    assert.deepEqual(rows[0], HEADER);
    assert.equal(rows.length, 2);
    const row = Object.fromEntries(HEADER.map((key, i) => [key, rows[1][i]]));
    assert.equal(row.game, 'norvik_39_kelmiro');
    assert.equal(row.status, 'stopped');
    assert.equal(row.language, 'ko');
    assert.equal(row.correct_actions, '2');
    assert.equal(row.wrong_actions, '1');
    assert.equal(row.score, '2');

    // A reload finds the row again in the browser's storage.
    await page.reload();
    await waitForState(page, isMenu);
    const reloaded = await download(page, dir);
    assert.ok(reloaded.bytes.equals(first.bytes), 'the reload lost or changed the saved rows');

    // Leaving the page during a level is the browser's quit: the game is logged as stopped.
    const answeredAgain = await play(page, 1, 0);
    await waitForState(page, isQuestion(1, 2), { after: answeredAgain });
    await page.reload();
    await waitForState(page, isMenu);
    const afterQuit = await download(page, dir);
    const all = csvRows(afterQuit.file);
    assert.equal(all.length, 3, 'leaving the page during a level wrote no row');
    assert.deepEqual(all.slice(0, 2), rows);
    assert.equal(all[2][1], 'stopped');
    assert.equal(all[2][7], '1');
    assert.ok(afterQuit.bytes.subarray(0, first.bytes.length).equals(first.bytes), 'earlier rows were rewritten');
    noProblems(problems);
  });
});
