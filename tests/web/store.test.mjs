// The stored rows in a browser profile that outlives the browser: two tabs playing at
// once, a tab closed or the browser killed just after a session over a long history.
// The rows are read back with Python's csv module through the page's own download.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';
import { isDeepStrictEqual } from 'node:util';
import {
  OPTION_RECTS, answered, correctOption, csvRows, download, findChromium, PYTHON, isMenu, isQuestion, pagePoint, recorder, startServer, stateCount, waitForState,
} from './support.mjs';

const { chromium } = createRequire(import.meta.url)('playwright-core');

// A Chromium of our own on a profile folder, so that it can be killed like a tablet's.
async function launchOnProfile(profile) {
  const child = spawn(findChromium(), ['--headless=new', '--no-sandbox', '--disable-gpu', '--no-first-run',
    '--disable-background-networking', '--disable-component-update',
    // Two tabs play at once, as two windows side by side would.
    '--disable-renderer-backgrounding', '--disable-background-timer-throttling', '--disable-backgrounding-occluded-windows', '--disable-sync', '--remote-debugging-port=0',
    `--user-data-dir=${profile}`, 'about:blank'], { stdio: ['ignore', 'ignore', 'pipe'] });
  const endpoint = await new Promise((resolve, reject) => {
    let seen = '';
    child.stderr.on('data', (d) => {
      seen += d;
      const m = /DevTools listening on (ws:\S+)/.exec(seen);
      if (m) resolve(m[1]);
    });
    child.on('exit', () => reject(new Error(`Chromium ended: ${seen.slice(-400)}`)));
  });
  const browser = await chromium.connectOverCDP(endpoint);
  const context = browser.contexts()[0];
  await context.addInitScript(recorder);
  // Each tab in a window of its own, so that both are shown and both get their frames.
  const cdp = await browser.newBrowserCDPSession();
  const newPage = async () => {
    const opened = context.waitForEvent('page');
    await cdp.send('Target.createTarget', { url: 'about:blank', newWindow: true });
    return opened;
  };
  const kill = () => new Promise((resolve) => { child.once('exit', resolve); child.kill('SIGKILL'); });
  const close = async () => { await browser.close().catch(() => {}); if (child.exitCode === null) await kill(); };
  return { context, newPage, kill, close };
}

async function openTab(chrome, url) {
  const page = await chrome.newPage();
  await page.goto(url);
  await waitForState(page, isMenu);
  return page;
}

// One session that answers `right` questions right and is left with Esc; resolves once
// the menu is back, the row written.
async function session(page, right) {
  let after = await stateCount(page);
  await page.click('#start-button');
  for (let q = 1; q <= right; q++) {
    const { state, index } = await waitForState(page, isQuestion(1, q), { after });
    const p = await pagePoint(page, OPTION_RECTS[correctOption(state)]);
    await page.mouse.click(p.x, p.y);
    ({ index: after } = await waitForState(page, (s) => s.toastText !== '', { after: index + 1 }));
  }
  await waitForState(page, isQuestion(1, right + 1), { after });
  await page.keyboard.press('Escape');
  await waitForState(page, isMenu, { after: after + 1 });
}

// The row count and the last two rows of the page's download, as Python's csv module reads them.
async function downloadedTail(page) {
  const [saved] = await Promise.all([page.waitForEvent('download'), page.click('#download-button')]);
  const file = path.join(dir, `tail-${saved.suggestedFilename()}`);
  await saved.saveAs(file);
  const read = spawnSync(PYTHON, ['-c',
    'import csv, json, sys\n' +
    'with open(sys.argv[1], newline="", encoding="utf-8") as f: rows = list(csv.reader(f))\n' +
    'print(json.dumps({"rows": len(rows) - 1, "tail": rows[-2:]}))', file], { encoding: 'utf-8' });
  assert.equal(read.status, 0, read.stderr);
  return JSON.parse(read.stdout);
}

const committed = (page) => page.waitForFunction(() => window.Module.kelSaved && !window.Module.kelSaved.busy);
const correctColumn = (rows) => rows.slice(1).map((r) => r[7]);

let server;
let dir;
before(async () => {
  server = await startServer();
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kelmiro-store-'));
});
after(async () => {
  await server?.close();
  fs.rmSync(dir, { recursive: true, force: true });
});

test('two tabs playing in turns and at the same moment keep every row, in the order the sessions ended', async () => {
  const profile = path.join(dir, 'two-tabs');
  let chrome = await launchOnProfile(profile);
  const first = await openTab(chrome, server.url);
  const second = await openTab(chrome, server.url);
  await session(first, 0);
  await session(second, 1);
  await session(first, 2);
  await Promise.all([session(first, 0), session(second, 0)]);
  await Promise.all([committed(first), committed(second)]);
  // Each tab's download holds the other's rows too.
  for (const page of [first, second]) {
    const rows = csvRows((await download(page, dir)).file);
    assert.deepEqual(correctColumn(rows), ['0', '1', '2', '0', '0']);
  }
  await chrome.close();
  chrome = await launchOnProfile(profile);
  const reopened = await openTab(chrome, server.url);
  const rows = csvRows((await download(reopened, dir)).file);
  assert.deepEqual(correctColumn(rows), ['0', '1', '2', '0', '0']);
  await chrome.close();
});

// What a tab's game holds now: the players' names (sorted) and the settings' values.
const playerNames = async (page) => (await page.evaluate(() =>
  JSON.parse(window.Module.kelmiro.players(JSON.stringify({ call: 'state' }))))).players.map((p) => p.name).sort();
const sensesNow = (page) => page.evaluate(() => JSON.parse(window.Module.kelmiro.senses()).values);

// Another tab's change reaches a tab a moment after it is stored: `read()` is asked until
// it gives `expected`, for a few seconds, and then compared.
async function settles(read, expected, what) {
  let now;
  for (const until = Date.now() + 5000; ; await new Promise((r) => setTimeout(r, 50))) {
    now = await read();
    if (isDeepStrictEqual(now, expected) || Date.now() > until) break;
  }
  assert.deepEqual(now, expected, what);
}

test('two tabs adding a player each at the same moment keep both, in both tabs and after a reload', async () => {
  const profile = path.join(dir, 'two-lists');
  let chrome = await launchOnProfile(profile);
  const tabs = [await openTab(chrome, server.url), await openTab(chrome, server.url)];
  for (const tab of tabs) await tab.click('#settings-button');
  const added = [];
  for (let round = 1; round <= 3; round++) {
    const names = [`첫째 ${round}`, `둘째 ${round}`];
    for (const [i, tab] of tabs.entries()) {
      await tab.click('#settings-add');
      await tab.fill('#name-input', names[i]);
    }
    await Promise.all(tabs.map((tab) => tab.click('#name-save')));
    await Promise.all(tabs.map(answered));
    added.push(...names);
    for (const [i, tab] of tabs.entries()) await settles(() => playerNames(tab), [...added].sort(), `tab ${i + 1}, round ${round}`);
  }
  // The list as each tab's settings show it when opened again.
  for (const tab of tabs) {
    await tab.click('#settings-close');
    await tab.click('#settings-button');
    assert.deepEqual((await tab.locator('.settings-player-name').allInnerTexts()).sort(), [...added].sort());
  }
  await Promise.all(tabs.map(committed));
  await chrome.close();

  chrome = await launchOnProfile(profile);
  const reopened = await openTab(chrome, server.url);
  assert.deepEqual((await reopened.locator('#chooser-players button').allInnerTexts()).sort(), [...added].sort());
  // The list file, read back with Python's csv module: one line for each, each id once.
  const { files } = await reopened.evaluate(() => JSON.parse(window.Module.kelmiro.players(JSON.stringify({ call: 'files' }))));
  const list = path.join(dir, 'two-lists.csv');
  fs.writeFileSync(list, Buffer.from(await reopened.evaluate((f) =>
    Array.from(window.Module.kelmiro.readFile(JSON.stringify(f))), `${path.posix.dirname(files.at(-1).path)}/players/players.csv`)));
  const [header, ...rows] = csvRows(list);
  assert.deepEqual(header, ['id', 'name']);
  assert.deepEqual(rows.map((r) => r[1]).sort(), [...added].sort());
  assert.equal(new Set(rows.map((r) => r[0])).size, added.length, 'two players share an id');
  await chrome.close();
});

test('two tabs changing different settings at the same moment keep both', async () => {
  const profile = path.join(dir, 'two-settings');
  let chrome = await launchOnProfile(profile);
  const tabs = [await openTab(chrome, server.url), await openTab(chrome, server.url)];
  for (const tab of tabs) await tab.click('#settings-button');
  // [the first tab's press, the second's, the settings after both]; a volume turns the sound on.
  const rounds = [
    [['sound', 0], ['reading', 1], { sound: 0, volume: 2, reading: 1, reading_speed: 2 }],
    [['speed', 3], ['volume', 1], { sound: 1, volume: 1, reading: 1, reading_speed: 3 }],
    [['reading', 0], ['sound', 0], { sound: 0, volume: 1, reading: 0, reading_speed: 3 }],
  ];
  for (const [first, second, expected] of rounds) {
    await Promise.all([[tabs[0], first], [tabs[1], second]].map(([tab, [name, value]]) =>
      tab.click(`#settings-senses [data-sense="${name}"][data-value="${value}"]`)));
    await Promise.all(tabs.map(answered));
    for (const [i, tab] of tabs.entries()) await settles(() => sensesNow(tab), expected, `tab ${i + 1} after ${first} and ${second}`);
  }
  await Promise.all(tabs.map(committed));
  await chrome.close();
  chrome = await launchOnProfile(profile);
  assert.deepEqual(await sensesNow(await openTab(chrome, server.url)), rounds.at(-1)[2]);
  await chrome.close();
});

// Replaces the stored session file by its header and `count` copies of its first row.
async function storeLongHistory(page, count) {
  await committed(page);
  await page.evaluate((n) => new Promise((resolve, reject) => {
    const open = indexedDB.open('/kelmiro-saved/session_logs');
    open.onerror = () => reject(open.error);
    open.onsuccess = () => {
      const tx = open.result.transaction(['FILE_DATA', 'APPENDS'], 'readwrite');
      const appends = tx.objectStore('APPENDS');
      appends.getAll().onsuccess = (e) => {
        const rows = e.target.result.filter((r) => r.path.endsWith('/norvik_39_kelmiro_sessions.csv'));
        const text = new TextDecoder().decode(new Uint8Array(rows.flatMap((r) => Array.from(r.bytes))));
        const [header, row] = text.split('\r\n');
        const bytes = new TextEncoder().encode(`${header}\r\n${`${row}\r\n`.repeat(n)}`);
        appends.clear();
        tx.objectStore('FILE_DATA').put({ timestamp: new Date(), mode: 33206, contents: bytes }, rows[0].path);
      };
      tx.oncomplete = () => { open.result.close(); resolve(); };
      tx.onabort = () => reject(tx.error);
    };
  }), count);
}

test('a tab closed at once, or the browser killed 0.2 s or 1 s after a session, keeps its row once', async () => {
  const profile = path.join(dir, 'killed');
  let chrome = await launchOnProfile(profile);
  let page = await openTab(chrome, server.url);
  await session(page, 0);
  await storeLongHistory(page, 100000);
  await page.close();
  let expected = 100000;
  for (const [how, wait] of [['closed', 0], ['killed', 200], ['killed', 1000]]) {
    page = await openTab(chrome, server.url);
    await session(page, 1);
    expected += 1;
    if (how === 'closed') await page.close();
    else {
      await new Promise((r) => setTimeout(r, wait));
      await chrome.kill();
      chrome = await launchOnProfile(profile);
    }
    const check = await openTab(chrome, server.url);
    const { rows, tail } = await downloadedTail(check);
    assert.equal(rows, expected, `${how} after ${wait} ms`);
    assert.equal(tail[1][7], '1', `${how} after ${wait} ms: the last row is not the session's`);
    assert.equal(tail[0][7], how === 'closed' ? '0' : '1');
    await check.close();
  }
  await chrome.close();
});

// The stored session file of whoever plays as the page would read it back: its whole
// copy, then its rows stored one by one, in the order they were committed.
const storedSessionFile = (page) => page.evaluate(() => new Promise((resolve, reject) => {
  const open = indexedDB.open('/kelmiro-saved/session_logs');
  open.onerror = () => reject(open.error);
  open.onsuccess = () => {
    const tx = open.result.transaction(['FILE_DATA', 'APPENDS'], 'readonly');
    const mine = (p) => p.endsWith('/norvik_39_kelmiro_sessions.csv');
    const got = {};
    tx.objectStore('FILE_DATA').getAllKeys().onsuccess = (e) => { got.keys = e.target.result; };
    tx.objectStore('FILE_DATA').getAll().onsuccess = (e) => { got.files = e.target.result; };
    tx.objectStore('APPENDS').getAll().onsuccess = (e) => { got.appends = e.target.result; };
    tx.oncomplete = () => {
      open.result.close();
      const whole = got.keys.flatMap((k, i) => (mine(k) && got.files[i].contents ? Array.from(got.files[i].contents) : []));
      resolve(whole.concat(got.appends.filter((r) => mine(r.path)).flatMap((r) => Array.from(r.bytes))));
    };
    tx.onabort = () => reject(tx.error);
  };
}));

// Installed before the page's scripts: every call of the page's notice that the store
// refuses is counted in window.__refusalsTold, from the first one on.
function refusalCounter() {
  window.__refusalsTold = 0;
  const game = {};
  let shown;
  Object.defineProperty(game, 'onStoreRefused', {
    configurable: true,
    get() { return shown && function () { window.__refusalsTold += 1; return shown.apply(this, arguments); }; },
    set(value) { shown = value; },
  });
  window.Module = { kelmiro: game };
}

const REFUSED_TEXT = '이 기기에 기록을 저장하지 못했습니다. 기록을 지키려면 "기록 내려받기"를 눌러 주세요.';

// The page's notice of a store that refuses: shown, its text once on the page, told once.
async function refusalShownOnce(page) {
  const notice = page.locator('#store-refused');
  assert.equal(await notice.isVisible(), true);
  assert.equal(await notice.textContent(), REFUSED_TEXT);
  assert.equal(await page.evaluate(() => window.__refusalsTold), 1);
  assert.equal(await page.evaluate((t) => document.body.innerText.split(t).length - 1, REFUSED_TEXT), 1);
}

// Playwright's own launch on `profile`, where a quota set from a DevTools session holds;
// set before the page's first write of the run, since a bucket already written to keeps
// its quota.
async function openOnProfile(profile, { quotaSize, init } = {}) {
  const context = await chromium.launchPersistentContext(profile, { executablePath: findChromium(), args: ['--no-sandbox'], acceptDownloads: true });
  await context.addInitScript(recorder);
  await context.addInitScript(refusalCounter);
  if (init) await context.addInitScript(init);
  const page = context.pages()[0] ?? await context.newPage();
  if (quotaSize !== undefined) {
    await (await context.newCDPSession(page)).send('Storage.overrideQuotaForOrigin', { origin: new URL(server.url).origin, quotaSize });
  }
  await page.goto(server.url);
  await waitForState(page, isMenu);
  return { context, page };
}

test('a quota too small for the next row: the page says so once, the download holds the rows, and they are stored in order once the store takes them', async () => {
  const profile = path.join(dir, 'full');
  const origin = new URL(server.url).origin;
  let { context, page } = await openOnProfile(profile);
  await session(page, 0);
  await committed(page);
  const before = await storedSessionFile(page);
  assert.ok(before.length > 0);
  assert.equal(await page.locator('#store-refused').isVisible(), false, 'shown while storing works');
  await context.close();

  // One byte: less than is stored already, so no row fits. (A quota of the usage that
  // navigator.storage.estimate() gives still took a row here.)
  ({ context, page } = await openOnProfile(profile, { quotaSize: 1 }));
  // Two sessions over the full store: the game plays on through both.
  await session(page, 1);
  await committed(page);
  await session(page, 2);
  await committed(page);
  await refusalShownOnce(page);
  assert.deepEqual(correctColumn(csvRows((await download(page, dir)).file)), ['0', '1', '2']);
  assert.deepEqual(await storedSessionFile(page), before, 'a refused row changed what was stored');
  // Room again, in the same page: the next row takes the refused ones along, before it,
  // each once and whole.
  await (await context.newCDPSession(page)).send('Storage.overrideQuotaForOrigin', { origin, quotaSize: 1e9 });
  await session(page, 3);
  await committed(page);
  let all = await download(page, dir);
  assert.deepEqual(correctColumn(csvRows(all.file)), ['0', '1', '2', '3']);
  assert.deepEqual(await storedSessionFile(page), Array.from(all.bytes));
  await context.close();

  // Refused again, and the page closed: the next page stores the row before its own.
  ({ context, page } = await openOnProfile(profile, { quotaSize: 1 }));
  await session(page, 4);
  await committed(page);
  const held = await download(page, dir);
  assert.deepEqual(correctColumn(csvRows(held.file)), ['0', '1', '2', '3', '4']);
  assert.deepEqual(await storedSessionFile(page), Array.from(all.bytes));
  await context.close();
  ({ context, page } = await openOnProfile(profile));
  await committed(page);
  assert.deepEqual(await storedSessionFile(page), Array.from(held.bytes));
  assert.equal(await page.locator('#store-refused').isVisible(), false);
  await session(page, 0);
  await committed(page);
  all = await download(page, dir);
  assert.deepEqual(correctColumn(csvRows(all.file)), ['0', '1', '2', '3', '4', '0']);
  assert.deepEqual(await storedSessionFile(page), Array.from(all.bytes));
  await context.close();
});

// A browser whose IndexedDB cannot be opened at all, as a private window's may be.
const BLOCKED = [
  ['indexedDB.open throws', () => {
    IDBFactory.prototype.open = function () { throw new DOMException('The user denied permission to access the database.', 'InvalidStateError'); };
  }],
  ['indexedDB.open fires onerror', () => {
    IDBFactory.prototype.open = function () {
      const request = { result: undefined, error: new DOMException('Storage is blocked in this window.', 'UnknownError') };
      setTimeout(() => { if (request.onerror) request.onerror({ target: request }); });
      return request;
    };
  }],
];

for (const [how, init] of BLOCKED) {
  test(`a store that cannot be opened (${how}): the page says so once, the game plays, the download holds the rows`, async () => {
    const { context, page } = await openOnProfile(path.join(dir, `blocked-${how.split(' ').at(-1)}`), { init });
    await refusalShownOnce(page);
    await session(page, 2);
    await session(page, 0);
    await committed(page);
    await refusalShownOnce(page);
    assert.deepEqual(correctColumn(csvRows((await download(page, dir)).file)), ['2', '0']);
    await context.close();
  });
}
