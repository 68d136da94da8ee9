// The caregivers' report in real headless Chromium, from both builds: the desktop
// program's self-contained page and the browser build's report screen. Every figure is
// checked against the one that fixtures.py works out from the same file with Python's
// csv module; nothing from the file may reach the page as HTML.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import {
  OPTION_RECTS, PYTHON, correctOption, isMenu, isQuestion, launchBrowser, noProblems, openGame, pagePoint,
  startServer, stateCount, waitForState,
} from '../web/support.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const REPORT_PROGRAM = process.env.KELMIRO_REPORT_PROGRAM;
const NOW = '2026-12-18T12:00:00';
const NAMES = ['empty', 'header', 'one', 'six_months', 'messy', 'cr_only', 'big'];
const SECOND = 1000;
// The aim for 100,000 rows is one second on an idle machine; CI shares its cores with
// other builds, so the check allows three and the run prints what it measured.
const OPEN_LIMIT = 3 * SECOND;

// What the report shows, read from the page's nodes.
function readReport() {
  const root = document.getElementById('report');
  const figures = {};
  for (const node of root.querySelectorAll('.summary [data-figure]')) {
    figures[node.getAttribute('data-figure')] = node.querySelector('.figure-value').textContent;
  }
  const note = root.querySelector('[data-figure="accuracy"] .figure-note');
  const line = root.querySelector('[data-chart="accuracy"] polyline');
  const bars = root.querySelector('[data-chart="levels"] path');
  const rows = Array.from(root.querySelectorAll('tbody tr'));
  return {
    figures,
    before: note ? note.textContent : null,
    unreadable: root.querySelector('[data-figure="unreadable"]')?.textContent ?? null,
    empty: !!root.querySelector('[data-figure="empty"]'),
    points: line || bars ? {
      accuracy: line ? line.getAttribute('points').trim().split(/\s+/).length : 0,
      levels: bars ? (bars.getAttribute('d').match(/M/g) || []).length : 0,
      weeks: root.querySelectorAll('[data-chart="weeks"] rect').length,
    } : null,
    rows: rows.length,
    newest: rows.length ? Array.from(rows[0].cells, (c) => c.textContent) : null,
    started: rows.map((r) => r.cells[0].textContent),
    more: !root.querySelector('.sessions .more')?.hidden,
    count: root.querySelector('.sessions .shown-count')?.textContent ?? null,
    images: root.querySelectorAll('img').length,
    text: root.textContent,
  };
}

function checkReport(name, shown, want) {
  assert.equal(shown.unreadable, want.unreadable, `${name}: unreadable lines`);
  assert.equal(shown.images, 0, `${name}: an element was made from the file`);
  if (want.sessions === 0) {
    assert.ok(shown.empty, `${name}: no sentence for a file without sessions`);
    assert.equal(shown.rows, 0);
    return;
  }
  assert.deepEqual(shown.figures, want.figures, `${name}: summary`);
  assert.equal(shown.before, want['accuracy-before'], `${name}: accuracy of the five before`);
  assert.deepEqual(shown.points, want.points, `${name}: chart points`);
  assert.deepEqual(shown.newest, want.newest, `${name}: newest row`);
  assert.deepEqual(shown.started, want.started.slice(0, shown.rows), `${name}: table order`);
  assert.equal(shown.more, shown.rows < want.sessions, `${name}: a further page offered`);
}

// Opens every row of the table as a reader would, with "더 보기"; returns what is then shown.
async function allRows(page) {
  while (await page.locator('#report .more').isVisible()) await page.click('#report .more');
  return page.evaluate(readReport);
}

async function checkOpened(page, name, want) {
  const shown = await page.evaluate(readReport);
  checkReport(name, shown, want);
  if (want.sessions > 0 && want.sessions <= 1000) {
    const whole = await allRows(page);
    assert.equal(whole.rows, want.sessions, `${name}: table rows`);
    assert.deepEqual(whole.started, want.started, `${name}: table order`);
  } else if (want.sessions > 0) {
    assert.equal(shown.count, `${want.sessions.toLocaleString('en-US')}회 가운데 최근 ${shown.rows}회를 보여 줍니다.`);
    await page.click('#report .more');
    const more = await page.evaluate(readReport);
    assert.equal(more.rows, shown.rows + 1000);
    assert.deepEqual(more.started, want.started.slice(0, more.rows), `${name}: table order after more`);
  }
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

  test('the desktop program writes a page whose figures match the file', { skip: !REPORT_PROGRAM }, async () => {
    const context = await browser.newContext({ viewport: { width: 1100, height: 900 } });
    const page = await context.newPage();
    const problems = [];
    page.on('pageerror', (e) => problems.push(e.message));
    page.on('dialog', (d) => { problems.push(`dialog: ${d.message()}`); d.dismiss(); });
    page.on('request', (r) => { if (!r.url().startsWith('file:')) problems.push(`request: ${r.url()}`); });
    for (const name of [...NAMES, 'missing']) {
      const out = path.join(dir, `${name}.html`);
      const run = spawnSync(REPORT_PROGRAM, ['--no-open', '--now', NOW, '--out', out, path.join(dir, `${name}.csv`)],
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
      await checkOpened(page, name, expected[name === 'missing' ? 'empty' : name]);
      if (name === 'six_months' || name === 'big') {
        const pdf = (await page.pdf({ format: 'A4' })).toString('latin1');
        const pages = Math.max(...Array.from(pdf.matchAll(/\/Type\s*\/Pages\b[^>]*?\/Count\s+(\d+)/g), (m) => Number(m[1])));
        assert.ok(pages >= 1 && pages <= 2, `${name}: printed on ${pages} A4 pages`);
      }
    }
    const messy = fs.readFileSync(path.join(dir, 'messy.html'), 'utf-8');
    assert.ok(!messy.includes('<img'), 'the file text reached the page source unescaped');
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
      await page.evaluate((now) => document.documentElement.setAttribute('data-report-now', now), NOW);

      for (const name of NAMES) {
        // The fixture goes where the game keeps its session file, so the page reads it as it reads its own.
        await page.evaluate(async (file) => {
          const bytes = new Uint8Array(await (await fetch(`__fixture/${file}`)).arrayBuffer());
          const where = window.Module.kelmiroSessionFile;
          const slash = where.lastIndexOf('/');
          try { window.Module.FS_unlink(where); } catch {}
          window.Module.FS_createDataFile(where.slice(0, slash), where.slice(slash + 1), bytes, true, true);
        }, `${name}.csv`);
        const started = Date.now();
        await page.click('#report-button');
        await page.waitForSelector('#report[data-ready]', { state: 'attached' });
        const opened = Date.now() - started;
        if (name === 'big') {
          console.log(`browser report of 100,000 rows: shown ${opened} ms after the press`);
          assert.ok(opened <= OPEN_LIMIT, `100,000 rows took ${opened} ms to show`);
        }
        await checkOpened(page, name, expected[name]);
        if (name === 'messy') {
          assert.ok((await page.locator('#report tbody').innerText()).includes('<img src=x onerror=alert(1)>'));
        }
        await page.keyboard.press('Escape');
        assert.ok(await page.locator('#report-screen').isHidden());
      }
      assert.ok(reportRequests.some((u) => u.endsWith('report_reader.wasm')), 'the reader was not loaded');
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
      const shown = await page.evaluate(readReport);
      assert.equal(shown.rows, 1);
      assert.deepEqual(shown.newest.slice(1, 6), ['중간에 멈춤', '0', '0', '0', '1']);
      assert.equal(shown.figures['week-sessions'], '1회');
      assert.equal(shown.figures.accuracy, '0%');
      // Keys stay in the report: I does not open the game's guide behind it.
      const before = await stateCount(page);
      await page.keyboard.press('i');
      await page.waitForTimeout(300);
      assert.equal(await stateCount(page), before, 'a key in the report reached the game');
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
