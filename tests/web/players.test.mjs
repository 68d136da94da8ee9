// Players who share one browser: the chooser "누가 하시나요?" by keys and by touch, names
// typed into the page's own input (Hangul composed as an input method does), bad names
// refused with the game's sentence, two players each playing a level with every row in
// that player's file only, the per-player and the all-players downloads, a reload that
// keeps the players, and whoever plays renamed (their download follows) or removed (the
// guest plays on). Files are read back with Python's csv and zipfile modules.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {
  ARTIFACTS, OPTION_RECTS, PYTHON, answered, correctOption, csvRows, download, isMenu, isQuestion, noProblems, openGame,
  pagePoint, playersSettled, stateCount, states, waitForState, withServerAndBrowser,
} from './support.mjs';

const SESSIONS = 'norvik_39_kelmiro_sessions';
const ANSWERS = 'norvik_39_kelmiro_answers';
const TAKEN = '같은 이름이 이미 있습니다. 다른 이름을 입력해 주세요.';
const DEVICE = '이 이름은 컴퓨터가 따로 쓰는 이름이라 쓸 수 없습니다. 다른 이름을 입력해 주세요.';

// What the page's input may hold and the game refuses, with the sentence the dialog shows.
const BAD_NAMES = [
  ['', '이름을 입력해 주세요.'],
  ['    ', '이름이 빈칸뿐입니다. 글자를 입력해 주세요.'],
  ['가'.repeat(21), '이름은 20자까지 쓸 수 있습니다.'],
  ['kim   LEE', TAKEN],
  [' 김영희 ', TAKEN],
  ['a\tb', '이름에 보이지 않는 제어 문자가 들어 있습니다. 지우고 다시 입력해 주세요.'],
  ['a/b', '이름에 / 기호는 쓸 수 없습니다.'],
  ['a\\b', '이름에 \\ 기호는 쓸 수 없습니다.'],
  ['..', '이름에 마침표 두 개(..)를 이어 쓸 수 없습니다.'],
  ['CON', DEVICE],
  ['nul.txt', DEVICE],
  ['김🌸영희', '이름에 그림 문자(이모지)는 쓸 수 없습니다.'],
  ['名前', '이름에는 한글, 영문, 숫자, 빈칸과 . - _ 만 쓸 수 있습니다.'],
];

// The game's call on its players, as the page makes it: JSON text both ways (a promise of
// it for a change).
const askPlayers = (page, request) =>
  page.evaluate(async (r) => JSON.parse(await window.Module.kelmiro.players(JSON.stringify(r))), request);
const playersState = (page) => askPlayers(page, { call: 'state' });
const names = (state) => state.players.map((p) => p.name);
// Both once the players' screens, loaded when first wanted, are there if they were asked for.
const focused = async (page) => {
  await playersSettled(page);
  return page.evaluate(() => document.activeElement && document.activeElement.id);
};
const shown = async (page, selector) => {
  await playersSettled(page);
  return page.locator(selector).isVisible();
};

// The folder of the guest's file, which holds players/ too.
async function sessionDir(page) {
  const { files } = await askPlayers(page, { call: 'files' });
  return path.posix.dirname(files.at(-1).path);
}

// A file of the game's storage, as bytes; null when it is not there.
async function stored(page, file) {
  const bytes = await page.evaluate((f) => {
    const b = window.Module.kelmiro.readFile(JSON.stringify(f));
    return b ? Array.from(b) : null;
  }, file);
  return bytes && Buffer.from(bytes);
}

// Until the browser's storage holds every change made so far.
async function saved(page) {
  await page.waitForFunction(() => window.Module.kelSaved && !window.Module.kelSaved.busy);
}

// Every state since the page opened kept the start screen: no key or press reached the game.
async function stillOnTheStartScreen(page) {
  assert.ok((await states(page)).every((s) => s.menuVisible && !s.hudVisible && !s.modalVisible),
    'a key or a press on the page\'s players screens reached the game');
}

// Starts a level from the start screen and answers `right` questions right, the rest
// wrongly; the level's summary then goes back to the start screen ("메인으로").
async function playLevel(page, right) {
  let after = await stateCount(page);
  await page.click('#start-button');
  for (let q = 1; q <= 5; q++) {
    const { state, index } = await waitForState(page, isQuestion(1, q), { after });
    const answer = correctOption(state);
    const p = await pagePoint(page, OPTION_RECTS[q <= right ? answer : (answer + 1) % 4]);
    await page.mouse.click(p.x, p.y);
    after = index + 1;
  }
  ({ index: after } = await waitForState(page, (s) => s.modalVisible && s.secondaryAction === 'menu', { after }));
  await page.click('#modal-secondary');
  await waitForState(page, isMenu, { after: after + 1 });
}

// The entries of a zip file as Python's zipfile reads them, each entry checked against its CRC.
function zipEntries(file) {
  const read = spawnSync(PYTHON, ['-c',
    'import json, sys, zipfile\n' +
    'z = zipfile.ZipFile(sys.argv[1])\n' +
    'assert z.testzip() is None\n' +
    'print(json.dumps([[i.filename, i.compress_type, z.read(i).hex()] for i in z.infolist()]))', file],
  { encoding: 'utf-8' });
  assert.equal(read.status, 0, read.stderr);
  return JSON.parse(read.stdout).map(([name, method, hex]) => ({ name, method, bytes: Buffer.from(hex, 'hex') }));
}

// Runs in the page: each button of the page's players screens on show, whether a finger
// reaches it inside the window, and its size.
function playerButtons() {
  const w = document.documentElement.clientWidth;
  const h = document.documentElement.clientHeight;
  return Array.from(document.querySelectorAll('#chooser button, #settings button, #name-dialog button, ' +
    '#remove-dialog button, #player-corner button')).filter((b) => b.checkVisibility()).map((b) => {
    const r = b.getBoundingClientRect();
    const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
    return {
      id: b.id, width: r.width, height: r.height,
      inside: r.left >= 0 && r.top >= 0 && r.right <= w + 0.5 && r.bottom <= h + 0.5,
      reached: !!hit && (hit === b || b.contains(hit)),
    };
  });
}

async function inReach(page, where, ids) {
  await playersSettled(page);
  const buttons = (await page.evaluate(playerButtons)).filter((b) => b.reached);
  // The sound and reading buttons below the players' rows scroll into reach with the
  // dialog's rows on a short screen: those in reach are checked as the others are.
  assert.deepEqual(buttons.map((b) => b.id).filter((id) => !id.startsWith('sense-')).sort(), [...ids].sort(),
    `${where}: the buttons in reach`);
  for (const b of buttons) {
    assert.ok(b.inside, `${where}: #${b.id} is not wholly inside the window`);
    assert.ok(b.width >= 44 && b.height >= 44, `${where}: #${b.id} is ${b.width} x ${b.height}`);
  }
}

// Runs in the page: what of the start screen the corner lies over (nothing, as it should).
function coveredByTheCorner() {
  const corner = document.getElementById('player-corner').getBoundingClientRect();
  return Array.from(document.querySelectorAll('.menu-body > *')).filter((el) => {
    const r = el.getBoundingClientRect();
    return r.width > 0 && r.left < corner.right && corner.left < r.right && r.top < corner.bottom && corner.top < r.bottom;
  }).map((el) => el.id || el.className);
}

// Nobody set up: no chooser, and the start screen's corner shows "설정" without a name
// or a change of player.
async function onlySettingsInTheCorner(page) {
  assert.ok(!(await shown(page, '#chooser')), 'the chooser is up');
  assert.ok(await shown(page, '#settings-button'), 'no settings button');
  for (const id of ['#player-name', '#change-player-button']) assert.ok(!(await shown(page, id)), `${id} is shown`);
}

withServerAndBrowser('players who share one browser', (env) => {
  let dir;
  before(() => { dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kelmiro-players-')); });
  after(() => fs.rmSync(dir, { recursive: true, force: true }));

  test('the chooser by keys: names typed and composed, bad names refused, players kept across a reload', async () => {
    const { page, problems } = await openGame(env.browser, `${env.server.url}#players`);
    await waitForState(page, isMenu);

    // Asked for by the address before anyone is set up: only "새 사용자" and "손님".
    assert.ok(await shown(page, '#chooser'));
    assert.equal(await page.locator('#chooser-title').innerText(), '누가 하시나요?');
    assert.equal(await page.locator('#chooser-players button').count(), 0);
    assert.equal(await focused(page), 'chooser-new');

    // Enter opens the name dialog with the focus in its input; the name is composed as a
    // Korean input method composes it, then committed, then typed on.
    await page.keyboard.press('Enter');
    assert.equal(await focused(page), 'name-input');
    assert.equal(await page.locator('#name-title').innerText(), '새 사용자');
    const cdp = await page.context().newCDPSession(page);
    for (const text of ['ㄱ', '기', '김']) await cdp.send('Input.imeSetComposition', { text, selectionStart: 1, selectionEnd: 1 });
    await cdp.send('Input.insertText', { text: '김' });
    await page.keyboard.type('영희');
    assert.equal(await page.inputValue('#name-input'), '김영희');
    await page.keyboard.press('Enter');
    await answered(page);

    // The new player plays now: the start screen says so in its corner.
    assert.ok(!(await shown(page, '#name-dialog')) && !(await shown(page, '#chooser')));
    assert.equal(await page.locator('#player-name').innerText(), '김영희 님');
    assert.equal(await focused(page), 'start-button');
    assert.equal(new URL(page.url()).hash, '', 'the address still asks for the chooser');
    assert.deepEqual(await playersState(page), { players: [{ id: 1, name: '김영희' }], current: 1 });

    // A second player from the settings, then every bad name: the game's sentence in the
    // dialog, and the list file as it was.
    await page.click('#settings-button');
    await page.click('#settings-add');
    await page.keyboard.type('Kim Lee');
    await page.keyboard.press('Enter');
    await answered(page);
    assert.deepEqual(await page.locator('.settings-player-name').allInnerTexts(), ['김영희', 'Kim Lee']);
    const folder = await sessionDir(page);
    const list = `${folder}/players/players.csv`;
    const before = await stored(page, list);
    await page.click('#settings-add');
    for (const [typed, sentence] of BAD_NAMES) {
      await page.fill('#name-input', typed);
      await page.keyboard.press('Enter');
      await answered(page);
      assert.equal(await page.locator('#name-problem').innerText(), sentence, `the name ${JSON.stringify(typed)}`);
      assert.ok(await shown(page, '#name-dialog'), `the dialog closed on ${JSON.stringify(typed)}`);
    }
    assert.deepEqual(names(await playersState(page)), ['김영희', 'Kim Lee']);
    assert.ok((await stored(page, list)).equals(before), 'a bad name changed the list file');

    // A rename by the same dialog; a name that is taken by another is refused there too.
    await page.keyboard.press('Escape');
    await page.click('#rename-2');
    assert.equal(await page.inputValue('#name-input'), 'Kim Lee');
    await page.fill('#name-input', '김영희');
    await page.keyboard.press('Enter');
    await answered(page);
    assert.equal(await page.locator('#name-problem').innerText(), TAKEN);
    await page.fill('#name-input', '  Kim   Jisu ');
    await page.keyboard.press('Enter');
    await answered(page);
    assert.deepEqual(await page.locator('.settings-player-name').allInnerTexts(), ['김영희', 'Kim Jisu']);

    // Esc closes the settings; the focus goes back to the control that opened them.
    await page.keyboard.press('Escape');
    assert.ok(!(await shown(page, '#settings')));
    assert.equal(await focused(page), 'settings-button');

    // The list file, read back with Python's csv module.
    const copy = path.join(dir, 'players.csv');
    fs.writeFileSync(copy, await stored(page, list));
    assert.equal(fs.readFileSync(copy, 'utf-8'), 'id,name\r\n1,김영희\r\n2,Kim Jisu\r\n');
    assert.deepEqual(csvRows(copy), [['id', 'name'], ['1', '김영희'], ['2', 'Kim Jisu']]);

    // A reload opens on the chooser; arrows move the focus, keys meant for the game do
    // nothing while it is up, Space picks.
    await saved(page);
    await page.goto(env.server.url);
    await waitForState(page, isMenu);
    assert.ok(await shown(page, '#chooser'));
    assert.deepEqual(await page.locator('#chooser-players button').allInnerTexts(), ['김영희', 'Kim Jisu']);
    assert.equal(await focused(page), 'player-1');
    fs.mkdirSync(ARTIFACTS, { recursive: true });
    await page.screenshot({ path: path.join(ARTIFACTS, 'web-players.png') });
    for (const [key, expected] of [['ArrowRight', 'player-2'], ['ArrowLeft', 'player-1'], ['ArrowDown', 'chooser-new'],
      ['ArrowRight', 'chooser-guest'], ['ArrowUp', 'player-2'], ['ArrowLeft', 'player-1'], ['ArrowRight', 'player-2']]) {
      await page.keyboard.press(key);
      assert.equal(await focused(page), expected, `after ${key}`);
    }
    await page.keyboard.press('i');
    await page.keyboard.press('Escape');
    assert.ok(await shown(page, '#chooser'), 'Esc left the chooser before anyone was picked');
    await page.keyboard.press('Space');
    assert.ok(!(await shown(page, '#chooser')));
    assert.equal(await page.locator('#player-name').innerText(), 'Kim Jisu 님');
    assert.equal((await playersState(page)).current, 2);
    await page.screenshot({ path: path.join(ARTIFACTS, 'web-players-start.png') });
    await page.waitForTimeout(200);
    await stillOnTheStartScreen(page);
    noProblems(problems);
  });

  test('two players each play a level: each row in that player\'s file only, downloaded one by one and in one zip', async () => {
    const { page, problems } = await env.open();
    await waitForState(page, isMenu);

    // Nobody set up: no chooser, and of the corner only "설정", which leads where S does.
    await onlySettingsInTheCorner(page);
    await page.click('#settings-button');
    assert.ok(await shown(page, '#settings'));
    assert.ok(await shown(page, '#settings-no-players'));
    await page.keyboard.press('Escape');
    await onlySettingsInTheCorner(page);
    assert.equal(await focused(page), 'settings-button');

    // S opens the settings, where the first players are added; the guest plays on meanwhile.
    await page.keyboard.press('s');
    assert.ok(await shown(page, '#settings'));
    assert.ok(await shown(page, '#settings-no-players'));
    assert.ok(!(await shown(page, '#download-all-button')));
    for (const name of ['김영희', 'Park Jisu']) {
      await page.click('#settings-add');
      await page.keyboard.type(name);
      await page.keyboard.press('Enter');
      await answered(page);
    }
    await page.keyboard.press('Escape');
    assert.equal(await page.locator('#player-name').innerText(), '손님');
    await stillOnTheStartScreen(page);
    await saved(page);
    await page.reload();
    await waitForState(page, isMenu);
    assert.deepEqual(await page.locator('#chooser-players button').allInnerTexts(), ['김영희', 'Park Jisu']);

    // Park Jisu plays first, then 김영희; the chooser then shows the most recent first.
    await page.click('#player-2');
    await playLevel(page, 3);
    assert.ok(!(await shown(page, '#chooser')), 'the end of a level went back to the chooser');
    assert.equal(await page.locator('#player-name').innerText(), 'Park Jisu 님');
    await page.click('#change-player-button');
    assert.deepEqual(await page.locator('#chooser-players button').allInnerTexts(), ['Park Jisu', '김영희']);
    // The seconds of the files' times tell who played last.
    await page.waitForTimeout(1100);
    await page.click('#player-1');
    await playLevel(page, 5);
    await page.click('#change-player-button');
    assert.deepEqual(await page.locator('#chooser-players button').allInnerTexts(), ['김영희', 'Park Jisu']);
    await page.keyboard.press('Escape');

    const folder = await sessionDir(page);
    const fileOf = (id) => `${folder}/players/${id}/${SESSIONS}.csv`;
    assert.equal(await stored(page, `${folder}/${SESSIONS}.csv`), null, 'a player\'s row went to the guest\'s file');

    // The download saves the current player's file under a name that ends with theirs.
    const kim = await download(page, dir);
    assert.equal(kim.name, `${SESSIONS}_김영희.csv`);
    assert.ok(kim.bytes.equals(await stored(page, fileOf(1))), 'the download is not 김영희\'s file');
    const kimRows = csvRows(kim.file);
    assert.equal(kimRows.length, 2);
    assert.deepEqual([kimRows[1][7], kimRows[1][8], kimRows[1][11]], ['5', '0', '5']);

    await page.click('#change-player-button');
    await page.click('#player-2');
    const park = await download(page, dir);
    assert.equal(park.name, `${SESSIONS}_Park Jisu.csv`);
    assert.ok(park.bytes.equals(await stored(page, fileOf(2))));
    const parkRows = csvRows(park.file);
    assert.equal(parkRows.length, 2);
    assert.deepEqual([parkRows[1][7], parkRows[1][8], parkRows[1][11]], ['3', '2', '3']);
    assert.deepEqual(kimRows[0], parkRows[0]);

    // The report shows the current player's sessions alone.
    await page.click('#report-button');
    await page.waitForSelector('#report[data-ready]', { state: 'attached' });
    // The right and wrong answers in the table of sessions, found by their headings.
    const reported = await page.locator('#report .sessions table').first().evaluate((table) => {
      const heads = Array.from(table.querySelectorAll('thead th')).map((th) => th.textContent);
      const at = [heads.indexOf('맞힌 답'), heads.indexOf('틀린 답')];
      return Array.from(table.querySelectorAll('tbody tr')).map((r) => at.map((i) => r.cells[i].textContent));
    });
    assert.deepEqual(reported, [['3', '2']]);
    await page.keyboard.press('Escape');

    // Every player's file in one zip of stored entries, read back by Python's zipfile;
    // the caregiver's control for it is in the settings.
    await page.click('#settings-button');
    const [zipped] = await Promise.all([page.waitForEvent('download'), page.click('#download-all-button')]);
    assert.equal(await page.locator('#settings-status').innerText(), `${zipped.suggestedFilename()} 파일을 내려받았습니다.`);
    await page.keyboard.press('Escape');
    assert.equal(zipped.suggestedFilename(), `${SESSIONS}_all_players.zip`);
    const zipFile = path.join(dir, zipped.suggestedFilename());
    await zipped.saveAs(zipFile);
    const entries = zipEntries(zipFile);
    // Each player's session file, then the answers file beside it: five answers each.
    const answersOf = (id) => `${folder}/players/${id}/${ANSWERS}.csv`;
    assert.deepEqual(entries.map((e) => [e.name, e.method]), [[`${SESSIONS}_김영희.csv`, 0], [`${ANSWERS}_김영희.csv`, 0],
      [`${SESSIONS}_Park Jisu.csv`, 0], [`${ANSWERS}_Park Jisu.csv`, 0]]);
    assert.ok(entries[0].bytes.equals(kim.bytes) && entries[2].bytes.equals(park.bytes), 'the zip holds other bytes');
    assert.ok(entries[1].bytes.equals(await stored(page, answersOf(1))), 'the zip holds other answers of 김영희');
    assert.ok(entries[3].bytes.equals(await stored(page, answersOf(2))), 'the zip holds other answers of Park Jisu');
    for (const [at, started] of [[1, kimRows[1][2]], [3, parkRows[1][2]]]) {
      const file = path.join(dir, entries[at].name);
      fs.writeFileSync(file, entries[at].bytes);
      const answers = csvRows(file);
      assert.equal(answers.length, 6, `${entries[at].name}: a header and five answers`);
      assert.ok(answers.slice(1).every((r) => r[0] === started), `${entries[at].name}: answers of another session`);
    }

    // The guest's rows go to today's file, under today's name; the players' stay as they were.
    await page.click('#change-player-button');
    await page.click('#chooser-guest');
    assert.equal(await page.locator('#player-name').innerText(), '손님');
    await playLevel(page, 4);
    const guest = await download(page, dir);
    assert.equal(guest.name, `${SESSIONS}.csv`);
    assert.ok(guest.bytes.equals(await stored(page, `${folder}/${SESSIONS}.csv`)));
    assert.equal(csvRows(guest.file)[1][7], '4');
    assert.ok((await stored(page, fileOf(1))).equals(kim.bytes) && (await stored(page, fileOf(2))).equals(park.bytes));

    // A player taken off the list keeps their file; a reload keeps the rest.
    await page.click('#settings-button');
    await page.click('#remove-2');
    assert.equal(await page.locator('#remove-body').innerText(), '목록에서 뺄까요? 기록 파일은 지워지지 않습니다.');
    await page.click('#remove-yes');
    await answered(page);
    assert.deepEqual(await page.locator('.settings-player-name').allInnerTexts(), ['김영희']);
    await saved(page);
    await page.reload();
    await waitForState(page, isMenu);
    assert.deepEqual(await page.locator('#chooser-players button').allInnerTexts(), ['김영희']);
    await page.click('#player-1');
    assert.ok((await download(page, dir)).bytes.equals(kim.bytes), 'the reload lost or changed 김영희\'s rows');
    assert.ok((await stored(page, fileOf(2))).equals(park.bytes), 'taking Park Jisu off the list touched the file');

    // Whoever plays renamed: their download follows the new name, from the same file.
    await page.click('#settings-button');
    await page.click('#rename-1');
    await page.fill('#name-input', '김영자');
    await page.keyboard.press('Enter');
    await answered(page);
    await page.click('#settings-close');
    assert.equal(await page.locator('#player-name').innerText(), '김영자 님');
    const renamed = await download(page, dir);
    assert.equal(renamed.name, `${SESSIONS}_김영자.csv`);
    assert.ok(renamed.bytes.equals(kim.bytes));
    // Whoever plays taken off the list (by the button the desktop's screens name alike):
    // the guest plays on, and the download is the guest's file again.
    await page.click('#settings-button');
    assert.equal(await page.locator('#remove-1').innerText(), '빼기');
    await page.click('#remove-1');
    await page.click('#remove-yes');
    await answered(page);
    await page.click('#settings-close');
    assert.equal((await playersState(page)).current, 0);
    const guestAgain = await download(page, dir);
    assert.equal(guestAgain.name, `${SESSIONS}.csv`);
    assert.ok(guestAgain.bytes.equals(guest.bytes));
    assert.ok((await stored(page, fileOf(1))).equals(kim.bytes), 'taking 김영자 off the list touched the file');
    noProblems(problems);
  });

  test('the tablet\'s file for the centre: the folder as on a desktop, the same device UUID in every later one', async () => {
    const { page, problems } = await env.open();
    await waitForState(page, isMenu);
    await page.click('#settings-button');
    await page.click('#settings-add');
    await page.keyboard.type('김영희');
    await page.keyboard.press('Enter');
    await answered(page);
    await page.keyboard.press('Escape');
    await page.click('#change-player-button');
    await page.click('#player-1');
    await playLevel(page, 4);
    await page.click('#change-player-button');
    await page.click('#chooser-guest');
    await playLevel(page, 2);
    const folder = await sessionDir(page);

    // Made in the settings, saved under a name that says it is for the centre, with the date.
    const centreZip = async (name) => {
      await page.click('#settings-button');
      const [zipped] = await Promise.all([page.waitForEvent('download'), page.click('#centre-zip-button')]);
      assert.equal(await page.locator('#settings-status').innerText(), `${zipped.suggestedFilename()} 파일을 내려받았습니다.`);
      await page.keyboard.press('Escape');
      const today = await page.evaluate(() => {
        const d = new Date();
        return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
      });
      assert.equal(zipped.suggestedFilename(), `norvik_39_kelmiro_centre_${today}.zip`);
      // Kept for the centre's import test (tests/report/page_zips/).
      const file = path.join(ARTIFACTS, 'centre-zips', name);
      fs.mkdirSync(path.dirname(file), { recursive: true });
      await zipped.saveAs(file);
      const entries = zipEntries(file);
      // The desktop's session folder: the list, each player's files, the guest's, the UUID.
      assert.deepEqual(entries.map((e) => [e.name, e.method]), [['players/players.csv', 0],
        [`players/1/${SESSIONS}.csv`, 0], [`players/1/${ANSWERS}.csv`, 0], [`${SESSIONS}.csv`, 0], [`${ANSWERS}.csv`, 0],
        ['kelmiro_centre_device.txt', 0]]);
      for (const e of entries) assert.ok(e.bytes.equals(await stored(page, `${folder}/${e.name}`)), `${e.name} differs`);
      assert.equal(entries[0].bytes.toString(), 'id,name\r\n1,김영희\r\n');
      const uuid = entries.at(-1).bytes.toString();
      assert.match(uuid, /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\r\n$/);
      return { entries, uuid };
    };
    const first = await centreZip('first.zip');
    // The UUID is in the stored folder: a reload and another level, and the next file names
    // the same device, with the rows before it as they were.
    await saved(page);
    await page.reload();
    await waitForState(page, isMenu);
    await page.click('#player-1');
    await playLevel(page, 5);
    const later = await centreZip('later.zip');
    assert.equal(later.uuid, first.uuid);
    const grown = later.entries[1].bytes;
    assert.ok(grown.length > first.entries[1].bytes.length && grown.subarray(0, first.entries[1].bytes.length)
      .equals(first.entries[1].bytes), '김영희\'s file did not grow at its end');
    noProblems(problems);
  });

  test('a centre\'s thirty players: the chooser scrolls to the player the arrows reach', async () => {
    const { page, problems } = await env.open({ viewport: { width: 1024, height: 768 } });
    await waitForState(page, isMenu);
    const added = await page.evaluate(async () => {
      const ok = [];
      for (let i = 0; i < 30; i++)
        ok.push(JSON.parse(await window.Module.kelmiro.players(JSON.stringify({ call: 'add', name: `사용자 이름 ${i + 1}` }))).ok);
      return ok;
    });
    assert.ok(added.every(Boolean));
    await saved(page);
    await page.reload();
    await waitForState(page, isMenu);
    assert.equal(await page.locator('#chooser-players button').count(), 30);
    assert.equal(await focused(page), 'player-1');
    const inView = () => page.evaluate(() => {
      const r = document.activeElement.getBoundingClientRect();
      return r.top >= -0.5 && r.bottom <= document.documentElement.clientHeight + 0.5;
    });
    for (let i = 0; i < 20; i++) {
      await page.keyboard.press('ArrowDown');
      assert.ok(await inView(), `#${await focused(page)} is out of view`);
    }
    assert.equal(await focused(page), 'chooser-settings', 'the arrows did not reach the last control');
    await page.keyboard.press('Enter');
    assert.ok(await shown(page, '#settings'));
    await page.keyboard.press('Escape');
    await page.keyboard.press('ArrowUp');
    await page.keyboard.press('Enter');
    assert.ok(!(await shown(page, '#chooser')));
    assert.match(await page.locator('#player-name').innerText(), /^사용자 이름 \d+ 님$/);
    noProblems(problems);
  });

  for (const [width, height] of [[844, 390], [1024, 768]]) {
    test(`the chooser and the dialogs by touch, ${width} x ${height}`, async () => {
      const { page, problems } = await env.open({ viewport: { width, height }, hasTouch: true, context: { isMobile: true } });
      await page.goto(`${env.server.url}#players`);
      await waitForState(page, isMenu);
      await inReach(page, 'chooser', ['chooser-new', 'chooser-guest', 'chooser-settings']);

      await page.tap('#chooser-new');
      assert.equal(await focused(page), 'name-input', 'the input has no focus, so no keyboard would come up');
      await inReach(page, 'name dialog', ['name-save', 'name-cancel']);
      await page.keyboard.type('김영희');
      await page.tap('#name-save');
      await answered(page);
      assert.equal(await page.locator('#player-name').innerText(), '김영희 님');
      await inReach(page, 'start screen', ['change-player-button', 'settings-button']);

      assert.deepEqual(await page.evaluate(coveredByTheCorner), [], 'the corner covers the start screen');

      // Taking the player off the list asks first; "취소" changes nothing.
      await page.tap('#settings-button');
      await inReach(page, 'settings', ['rename-1', 'remove-1', 'settings-add', 'download-all-button', 'centre-zip-button',
        'settings-close']);
      // Nobody has played yet: nothing to take out, and no download.
      let downloads = 0;
      page.on('download', () => downloads++);
      await page.tap('#download-all-button');
      assert.equal(await page.locator('#settings-status').innerText(), '아직 저장된 기록이 없습니다.');
      assert.equal(downloads, 0);
      await page.tap('#remove-1');
      await inReach(page, 'confirmation', ['remove-yes', 'remove-no']);
      await page.tap('#remove-no');
      assert.deepEqual(names(await playersState(page)), ['김영희']);
      await page.tap('#remove-1');
      await page.tap('#remove-yes');
      await answered(page);
      assert.deepEqual(await playersState(page), { players: [], current: 0 });
      assert.ok(await shown(page, '#settings-no-players'));
      assert.ok(!(await shown(page, '#download-all-button')), 'a zip of nobody\'s files is offered');

      // With nobody on the list the corner holds "설정" alone again, still in reach.
      await page.tap('#settings-close');
      await onlySettingsInTheCorner(page);
      await inReach(page, 'start screen with nobody', ['settings-button']);
      assert.deepEqual(await page.evaluate(coveredByTheCorner), [], 'the corner covers the start screen');
      await page.tap('#settings-button');
      assert.ok(await shown(page, '#settings-no-players'));
      await page.tap('#settings-close');
      await stillOnTheStartScreen(page);
      noProblems(problems);
    });
  }
});
