// The caregivers' report in real headless Chromium, from both builds: the desktop
// program's self-contained page (one player, and several in one file) and the browser
// build's report screen. Every figure is checked against the one that fixtures.py works
// out from the same file (and the answers file beside it) with Python's csv module; nothing from the file may reach the
// page as HTML, and no span of time may make the charts large.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import {
  OPTION_RECTS, PYTHON, correctOption, isMenu, isQuestion, launchBrowser, noProblems, openGame, pagePoint,
  needs, startServer, stateCount, waitForState,
} from '../web/support.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const REPORT_PROGRAM = process.env.KELMIRO_REPORT_PROGRAM;
const PLAYERS_PAGE = process.env.KELMIRO_PLAYERS_PAGE;
const NOW = '2026-12-18T12:00:00';
const NAMES = ['empty', 'header', 'one', 'six_months', 'messy', 'cr_only', 'levels', 'clocks', 'year_2400', 'readme', 'big',
  'no_answers'];
const SECOND = 1000;
// The aim for 100,000 rows is half a second (`./dev bench` measures it on a quiet
// machine); CI shares its cores with other builds, so the check allows three.
const OPEN_LIMIT = 3 * SECOND;
// "A few thousand" nodes in the charts, whatever the span of the file.
const MOST_SVG_NODES = 3000;

// What a report shows, read from the nodes below `root` (a player's part, or the whole
// report); `root` is a selector, so the function can run in the page.
function readReport(selector) {
  const root = document.querySelector(selector);
  const figures = {};
  for (const node of root.querySelectorAll('.summary [data-figure]')) {
    figures[node.getAttribute('data-figure')] = node.querySelector('.figure-value').textContent;
  }
  const note = root.querySelector('[data-figure="accuracy"] .figure-note');
  const trends = {};
  for (const p of root.querySelectorAll('.four-weeks [data-trend]')) trends[p.getAttribute('data-trend')] = p.textContent;
  const answerTrend = trends['answer-time'] ?? null;
  delete trends['answer-time'];
  const answerTable = (name) => {
    const table = root.querySelector(`.answer-tables [data-table="${name}"] table`);
    return table ? Array.from(table.tBodies[0].rows, (r) => Array.from(r.cells, (c) => c.textContent)) : null;
  };
  const trend = (name) => {
    const chart = root.querySelector(`[data-chart="${name}"]`);
    if (!chart) return null;
    const line = chart.querySelector('path.weekly');
    const marks = chart.querySelector('path.week-marks');
    return {
      sessions: Number(chart.getAttribute('data-sessions')),
      weeks: Array.from(chart.querySelectorAll('.weekly-table tbody tr'), (r) => Array.from(r.cells, (c) => c.textContent)),
      runs: line ? (line.getAttribute('d').match(/M/g) || []).length : 0,
      marks: marks ? (marks.getAttribute('d').match(/M/g) || []).length : 0,
    };
  };
  const axis = root.querySelector('[data-chart="accuracy"] [data-axis="first"]')
    ? ['first', 'last'].map((end) => root.querySelector(`[data-chart="accuracy"] [data-axis="${end}"]`).textContent)
    : null;
  const axesAgree = ['minutes', 'levels'].every((name) => {
    const first = root.querySelector(`[data-chart="${name}"] [data-axis="first"]`);
    const last = root.querySelector(`[data-chart="${name}"] [data-axis="last"]`);
    return axis ? first?.textContent === axis[0] && last?.textContent === axis[1] : !first && !last;
  });
  // Every dot and stroke inside the plot area: no time from outside the axis was drawn.
  const inside = Array.from(root.querySelectorAll('[data-chart] path')).every((p) =>
    Array.from(p.getAttribute('d').matchAll(/[ML]([\d.]+) ([\d.]+)/g)).every(([, x, y]) =>
      Number(x) >= 56 && Number(x) <= 704 && Number(y) >= 16 && Number(y) <= 200));
  const rows = Array.from(root.querySelectorAll('.sessions tbody tr'));
  return {
    figures,
    before: note ? note.textContent : null,
    unreadable: root.querySelector('[data-figure="unreadable"]')?.textContent ?? null,
    clockWrong: root.querySelector('[data-figure="clock-wrong"]')?.textContent ?? null,
    empty: !!root.querySelector('[data-figure="empty"]'),
    trends,
    calendar: Array.from(root.querySelectorAll('[data-chart="days"] rect[data-date]'), (r) => ({
      date: r.getAttribute('data-date'),
      sessions: Number(r.getAttribute('data-sessions')),
      level: Number(/level-(\d)/.exec(r.getAttribute('class'))[1]),
      today: r.classList.contains('today'),
      title: r.querySelector('title').textContent,
    })),
    charts: axis ? {
      axis,
      accuracy: trend('accuracy'),
      minutes: trend('minutes'),
      levels: { sessions: Number(root.querySelector('[data-chart="levels"]').getAttribute('data-sessions')) },
    } : null,
    axesAgree,
    inside,
    levelTop: Array.from(root.querySelectorAll('[data-chart="levels"] svg > text:not([data-axis])'), (t) => t.textContent),
    svgNodes: root.querySelectorAll('svg *').length,
    rows: rows.length,
    table: rows.map((r) => [
      r.cells[0].querySelector('.when').textContent, !!r.cells[0].querySelector('.clock-flag'),
      ...Array.from(r.cells).slice(1).map((c) => c.textContent)]),
    flags: rows.filter((r) => r.cells[0].querySelector('.clock-flag')?.textContent === '시각 확인 필요').length,
    more: !root.querySelector('.sessions .more')?.hidden,
    count: root.querySelector('.sessions .shown-count')?.textContent ?? null,
    images: root.querySelectorAll('img').length,
    answers: {
      unreadable: root.querySelector('[data-figure="answers-unreadable"]')?.textContent ?? null,
      trend: answerTrend,
      chart: trend('answer-time'),
      items: answerTable('items'),
      levels: answerTable('level'),
    },
  };
}

// What a report shows of the answers when it has no answers file: nothing at all.
const NO_ANSWERS = { unreadable: null, trend: null, chart: null, items: null, levels: null };

// `answers`: whether the report was given the answers file beside the session file.
function checkReport(name, shown, want, answers) {
  assert.equal(shown.unreadable, want.unreadable, `${name}: unreadable lines`);
  assert.deepEqual(shown.answers, answers ? want.answers : NO_ANSWERS, `${name}: answer times`);
  assert.equal(shown.clockWrong, want['clock-wrong'], `${name}: rows with wrong times`);
  assert.equal(shown.images, 0, `${name}: an element was made from the file`);
  assert.ok(shown.svgNodes <= MOST_SVG_NODES, `${name}: ${shown.svgNodes} nodes in the charts`);
  if (want.sessions === 0) {
    assert.ok(shown.empty, `${name}: no sentence for a file without sessions`);
    assert.equal(shown.rows, 0);
    return;
  }
  assert.deepEqual(shown.figures, want.figures, `${name}: summary`);
  assert.equal(shown.before, want['accuracy-before'], `${name}: accuracy of the five before`);
  assert.deepEqual(shown.trends, want.trends, `${name}: the last four weeks and the four before`);
  assert.deepEqual(shown.calendar, want.calendar, `${name}: the days played`);
  if (want.charts) {
    const { most, ...levels } = want.charts.levels;
    assert.deepEqual(shown.charts, { ...want.charts, levels }, `${name}: charts`);
    assert.ok(shown.axesAgree, `${name}: the charts share one time axis`);
    assert.ok(shown.inside, `${name}: a dot or stroke outside the plot area`);
    assert.deepEqual(shown.levelTop, most > 20 ? ['0', '10', '20', most.toLocaleString('en-US')] : ['0', '10', '20'],
      `${name}: levels scale`);
  }
  assert.deepEqual(shown.table, want.rows.slice(0, shown.rows), `${name}: table rows`);
  assert.equal(shown.flags, want.rows.slice(0, shown.rows).filter((r) => r[1]).length, `${name}: flagged rows`);
  assert.equal(shown.more, shown.rows < want.sessions, `${name}: a further page offered`);
}

// Opens every row of the table as a reader would, with "더 보기"; returns what is then shown.
async function allRows(page, selector) {
  while (await page.locator(`${selector} .more`).isVisible()) await page.click(`${selector} .more`);
  return page.evaluate(readReport, selector);
}

async function checkOpened(page, name, want, selector = '#report', answers = true) {
  // The weekly figures are made when their table is first opened, as a reader opens it.
  for (const summary of await page.locator(`${selector} .weekly-table summary`).all()) await summary.click();
  await page.waitForFunction((root) => Array.from(document.querySelectorAll(`${root} .weekly-table`))
    .every((d) => d.querySelector('table')), selector);
  const shown = await page.evaluate(readReport, selector);
  checkReport(name, shown, want, answers);
  if (want.sessions > 0 && want.sessions <= 1000) {
    const whole = await allRows(page, selector);
    assert.equal(whole.rows, want.sessions, `${name}: table rows`);
    assert.deepEqual(whole.table, want.rows, `${name}: every table row`);
  } else if (want.sessions > 0) {
    assert.equal(shown.count, `${want.sessions.toLocaleString('en-US')}회 가운데 최근 ${shown.rows}회를 보여 줍니다.`);
    await page.click(`${selector} .more`);
    const more = await page.evaluate(readReport, selector);
    assert.equal(more.rows, shown.rows + 1000);
    assert.deepEqual(more.table, want.rows.slice(0, more.rows), `${name}: table rows after more`);
  }
}

function printedPages(pdf) {
  const text = pdf.toString('latin1');
  return Math.max(...Array.from(text.matchAll(/\/Type\s*\/Pages\b[^>]*?\/Count\s+(\d+)/g), (m) => Number(m[1])));
}

describe('caregivers report', () => {
  let dir;
  let expected;
  let browser;
  before(async () => {
    dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kelmiro-report-'));
    const made = spawnSync(PYTHON, [path.join(here, 'fixtures.py'), dir, NOW], { encoding: 'utf-8' });
    assert.equal(made.status, 0, made.stderr);
    expected = JSON.parse(fs.readFileSync(path.join(dir, 'expected.json'), 'utf-8'));
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
    fs.rmSync(dir, { recursive: true, force: true });
  });

  test('the desktop program writes a page whose figures match the file', { skip: needs(REPORT_PROGRAM, 'the desktop report program', 'KELMIRO_REPORT_PROGRAM, set by CTest') }, async () => {
    const context = await browser.newContext({ viewport: { width: 1100, height: 900 } });
    const page = await context.newPage();
    const problems = [];
    page.on('pageerror', (e) => problems.push(e.message));
    page.on('dialog', (d) => { problems.push(`dialog: ${d.message()}`); d.dismiss(); });
    page.on('request', (r) => { if (!r.url().startsWith('file:')) problems.push(`request: ${r.url()}`); });
    for (const name of [...NAMES, 'missing']) {
      const out = path.join(dir, `${name}.html`);
      const want = expected[name === 'missing' ? 'empty' : name];
      const run = spawnSync(REPORT_PROGRAM, ['--no-open', '--now', want.now, '--out', out, path.join(dir, `${name}.csv`)],
        { encoding: 'utf-8' });
      assert.equal(run.status, 0, `${name}: ${run.stderr}`);
      assert.equal(run.stdout.trim(), `보고서를 썼습니다: ${out}`);
      await page.goto(`file://${out}`);
      await page.waitForSelector('#report[data-ready]', { state: 'attached' });
      if (name === 'big') {
        // From the start of the navigation until the page's own script has laid out the report.
        const opened = await page.evaluate(() => performance.getEntriesByType('navigation')[0].domContentLoadedEventEnd);
        console.log(`desktop report of 100,000 rows: shown ${Math.round(opened)} ms after the navigation began`);
        assert.ok(opened <= OPEN_LIMIT, `100,000 rows took ${opened} ms to show`);
      }
      await checkOpened(page, name, want);
      if (['six_months', 'big', 'clocks', 'readme'].includes(name)) {
        const pages = printedPages(await page.pdf({ format: 'A4' }));
        assert.ok(pages >= 1 && pages <= 2, `${name}: printed on ${pages} A4 pages`);
      }
    }
    const messy = fs.readFileSync(path.join(dir, 'messy.html'), 'utf-8');
    assert.ok(!messy.includes('<img'), 'the file text reached the page source unescaped');
    assert.deepEqual(problems, []);
    await context.close();
  });

  test('one page for several players: an overview, then each player on a printed page of its own',
    { skip: needs(PLAYERS_PAGE, 'the players\' page program', 'KELMIRO_PLAYERS_PAGE, set by CTest') }, async () => {
      const players = [['김영희', 'six_months'], ['박철수 2', 'levels'], ['<b>이순자</b>', 'empty'], ['최민수', 'clocks'],
        ['정미숙', 'messy']];
      const out = path.join(dir, 'players.html');
      const run = spawnSync(PLAYERS_PAGE, [out, NOW, ...players.map(([who, file]) => `${who}=${path.join(dir, `${file}.csv`)}`)],
        { encoding: 'utf-8' });
      assert.equal(run.status, 0, run.stderr);
      const context = await browser.newContext({ viewport: { width: 1100, height: 900 } });
      const page = await context.newPage();
      const problems = [];
      page.on('pageerror', (e) => problems.push(e.message));
      await page.goto(`file://${out}`);
      await page.waitForSelector('#report[data-ready]', { state: 'attached' });
      const overview = await page.evaluate(() =>
        Array.from(document.querySelectorAll('.overview tbody tr'), (r) => Array.from(r.cells, (c) => c.textContent)));
      assert.deepEqual(overview, players.map(([who, file]) => {
        const want = expected[file];
        return want.sessions ? [who, want.figures['last-played'], want.figures['month-sessions'], want.figures.accuracy]
          : [who, '—', '0회', '—'];
      }));
      const sections = await page.evaluate(() =>
        Array.from(document.querySelectorAll('.player-report'), (s) => [s.getAttribute('data-player'), s.querySelector('h2').textContent]));
      assert.deepEqual(sections, players.map(([who]) => [who, who]));
      for (let i = 0; i < players.length; i++) {
        await checkOpened(page, players[i][0], expected[players[i][1]], `#report > :nth-child(${i + 3})`);
      }
      assert.equal(await page.locator('#report b').count(), 0, 'a name was read as HTML');
      await page.emulateMedia({ media: 'print' });
      const breaks = await page.evaluate(() =>
        Array.from(document.querySelectorAll('.player-report'), (s) => getComputedStyle(s).breakBefore));
      assert.deepEqual(breaks, players.map(() => 'page'));
      assert.ok(printedPages(await page.pdf({ format: 'A4' })) >= players.length + 1, 'the players share a printed page');
      assert.deepEqual(problems, []);
      await context.close();
    });

  test('the browser build opens the same report from its storage, loaded only when asked', async () => {
    const server = await startServer();
    try {
      // The fixtures come from a route of the test, which the page's service worker would pass by.
      const { page, problems } = await openGame(browser, server.url, { context: { serviceWorkers: 'block' } });
      page.on('dialog', (d) => { problems.push(`dialog: ${d.message()}`); d.dismiss(); });
      const reportRequests = [];
      page.on('request', (r) => { if (r.url().includes('/report/')) reportRequests.push(r.url()); });
      await page.route('**/__fixture/*', (route) =>
        route.fulfill({ body: fs.readFileSync(path.join(dir, path.basename(route.request().url()))) }));
      await waitForState(page, isMenu);
      assert.deepEqual(reportRequests, [], 'the report was loaded with the game');
      for (const name of NAMES) {
        await page.evaluate((now) => document.documentElement.setAttribute('data-report-now', now), expected[name].now);
        // The fixture goes where the game keeps its session file, and its answers file (when
        // it has one) where the game keeps its answers, so the page reads them as its own.
        const files = [['sessionFile', `${name}.csv`], ['answersFile', `${name}_answers.csv`]]
          .map(([call, file]) => [call, fs.existsSync(path.join(dir, file)) ? file : null]);
        await page.evaluate(async (list) => {
          for (const [call, file] of list) {
            const where = JSON.parse(window.Module.kelmiro[call]()).path;
            const slash = where.lastIndexOf('/');
            try { window.Module.FS_unlink(where); } catch {}
            if (!file) continue;
            const bytes = new Uint8Array(await (await fetch(`__fixture/${file}`)).arrayBuffer());
            window.Module.FS_createDataFile(where.slice(0, slash), where.slice(slash + 1), bytes, true, true);
          }
        }, files);
        const started = Date.now();
        await page.click('#report-button');
        await page.waitForSelector('#report[data-ready]', { state: 'attached' });
        const opened = Date.now() - started;
        if (name === 'big') {
          console.log(`browser report of 100,000 rows: shown ${opened} ms after the press`);
          assert.ok(opened <= OPEN_LIMIT, `100,000 rows took ${opened} ms to show`);
        }
        // The same answer times as the program's, from the answers file beside the session file.
        await checkOpened(page, name, expected[name], '#report');
        if (name === 'messy') {
          assert.ok((await page.locator('#report .sessions tbody').innerText()).includes('<img src=x onerror=alert(1)>'));
        }
        await page.keyboard.press('Escape');
        assert.ok(await page.locator('#report-screen').isHidden());
      }
      assert.ok(reportRequests.some((u) => /\/report_reader\.[0-9a-f]{10}\.wasm$/.test(u)), 'the reader was not loaded');
      assert.equal(new Set(reportRequests).size, reportRequests.length, 'the report loaded a file twice');
      noProblems(problems);
      await page.context().close();
    } finally {
      await server.close();
    }
  });

  test('a session played in the browser shows in its report, and the CSV download sits beside it', async () => {
    const server = await startServer();
    try {
      const { page, problems } = await openGame(browser, server.url);
      await waitForState(page, isMenu);
      let after = await stateCount(page);
      await page.click('#start-button');
      const { state, index } = await waitForState(page, isQuestion(1, 1), { after });
      const p = await pagePoint(page, OPTION_RECTS[(correctOption(state) + 1) % 4]);
      await page.mouse.click(p.x, p.y);
      ({ index: after } = await waitForState(page, (s) => s.toastText !== '', { after: index + 1 }));
      await waitForState(page, isQuestion(1, 2), { after });
      await page.keyboard.press('Escape');
      await waitForState(page, isMenu, { after });

      await page.click('#report-button');
      await page.waitForSelector('#report[data-ready]', { state: 'attached' });
      const shown = await page.evaluate(readReport, '#report');
      assert.equal(shown.rows, 1);
      // One wrong answer, then left: no level gone through.
      assert.deepEqual(shown.table[0].slice(1), [false, '중간에 멈춤', '0', '0', '1', shown.table[0][6]]);
      assert.match(shown.table[0][6], /^\d+\.\d$/);
      assert.equal(shown.figures['week-sessions'], '1회');
      assert.equal(shown.figures.accuracy, '0%');
      // Keys stay in the report: I does not open the game's guide behind it.
      const before = await stateCount(page);
      await page.keyboard.press('i');
      await page.waitForTimeout(300);
      assert.equal(await stateCount(page), before, 'a key in the report reached the game');
      // The bar's buttons say what the page's own buttons say.
      assert.deepEqual(await page.evaluate(() => ['report-close', 'report-download', 'report-download-answers', 'report-print']
        .map((id) => document.getElementById(id).textContent)), ['닫기', '기록 내려받기 (CSV)', '답한 기록 내려받기 (CSV)', '인쇄하기']);
      const [saved] = await Promise.all([page.waitForEvent('download'), page.click('#report-download')]);
      assert.match(saved.suggestedFilename(), /_sessions\.csv$/);
      await page.click('#report-close');
      assert.ok(await page.locator('#report-screen').isHidden());
      noProblems(problems);
      await page.context().close();
    } finally {
      await server.close();
    }
  });
});
