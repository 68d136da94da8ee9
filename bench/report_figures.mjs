// Figures of the caregivers' report in the browser build, in headless Chromium, printed
// as one JSON object:
//   first_press_ms / later_press_ms: from the press of "기록 보기" (the click's own time)
//          until the frame after the report is laid out, on a session file of 100,000 rows
//          over seven years: the first press of a fresh page (which also loads the
//          report's files and reader) and a press after the report was closed again;
//   answers_first_press_ms / answers_later_press_ms: the same with 500,000 answer rows
//          beside those sessions, five to each, in the answers file the report reads too;
//   svg_nodes: the elements inside the report's charts, for that file and for one of
//          ordinary rows with a single row dated 2400.
// Usage: node report_figures.mjs DIST_DIR FIXTURE_DIR RUNS
//   FIXTURE_DIR holds big.csv and year_2400.csv and expected.json (tests/report/fixtures.py),
//   and with_answers/big_answers.csv when the answers' figures are wanted (run_bench.py).
import fs from 'node:fs';
import path from 'node:path';
import { launchBrowser, startServer, openGame, waitForState, isMenu } from '../tests/web/support.mjs';

const [dist, fixtures, runsText] = process.argv.slice(2);
const runs = Number(runsText ?? 5);
const expected = JSON.parse(fs.readFileSync(path.join(fixtures, 'expected.json'), 'utf-8'));

function summary(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const median = sorted.length % 2 ? sorted[(sorted.length - 1) / 2] : (sorted[sorted.length / 2 - 1] + sorted[sorted.length / 2]) / 2;
  return { count: sorted.length, median, min: sorted[0], max: sorted[sorted.length - 1] };
}

const ANSWERS = path.join(fixtures, 'with_answers', 'big_answers.csv');

// Puts the fixture where the game keeps its session file, as the report tests do, and
// the answers file (a path under __fixture/) where it keeps its answers, or none there.
async function useFixture(page, name, answers = null) {
  await page.evaluate(async ({ files, now }) => {
    for (const [call, file] of files) {
      const where = JSON.parse(window.Module.kelmiro[call]()).path;
      const slash = where.lastIndexOf('/');
      try { window.Module.FS_unlink(where); } catch { /* no file yet */ }
      if (!file) continue;
      const bytes = new Uint8Array(await (await fetch(`__fixture/${file}`)).arrayBuffer());
      window.Module.FS_createDataFile(where.slice(0, slash), where.slice(slash + 1), bytes, true, true);
    }
    document.documentElement.setAttribute('data-report-now', now);
  }, { files: [['sessionFile', `${name}.csv`], ['answersFile', answers]], now: expected[name].now });
  // Stored before the press, as a file played into over the years is: its copy to the
  // browser's storage is no part of the report's time.
  await page.waitForFunction(() => window.Module.kelSaved && !window.Module.kelSaved.busy, null, { timeout: 60000 });
}

async function press(page) {
  await page.evaluate(() => {
    window.__reportPress = null;
    document.getElementById('report-button').addEventListener('click', () => { window.__reportPress = performance.now(); },
      { capture: true, once: true });
  });
  await page.click('#report-button');
  await page.waitForSelector('#report[data-ready]', { state: 'attached' });
  return page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(() =>
    resolve(performance.now() - window.__reportPress), 0))));
}

// A fresh page of the game on its start screen, whose __fixture/ holds FIXTURE_DIR's files.
async function openWithFixtures(browser, url) {
  const { page } = await openGame(browser, url, { context: { serviceWorkers: 'block' } });
  await page.route('**/__fixture/**', (route) => route.fulfill({
    body: fs.readFileSync(path.join(fixtures, new URL(route.request().url()).pathname.replace(/^.*\/__fixture\//, ''))),
  }));
  await waitForState(page, isMenu);
  return page;
}

async function main() {
  const server = await startServer(dist);
  const browser = await launchBrowser();
  const result = { first_press_ms: [], later_press_ms: [], answers_first_press_ms: [], answers_later_press_ms: [], svg_nodes: {} };
  try {
    for (let i = 0; i < runs; i++) {
      const page = await openWithFixtures(browser, server.url);
      await useFixture(page, 'big');
      result.first_press_ms.push(await press(page));
      await page.keyboard.press('Escape');
      result.later_press_ms.push(await press(page));
      if (fs.existsSync(ANSWERS)) {
        // A fresh page again, so that the first press loads the report's files too.
        const answered = await openWithFixtures(browser, server.url);
        await useFixture(answered, 'big', 'with_answers/big_answers.csv');
        result.answers_first_press_ms.push(await press(answered));
        // Timed only when the answers were read: the chart has a dot for the sessions.
        const dots = Number(await answered.locator('#report [data-chart="answer-time"]').getAttribute('data-sessions'));
        if (!(dots > 0)) throw new Error('the report shows no answer times');
        await answered.keyboard.press('Escape');
        result.answers_later_press_ms.push(await press(answered));
        await answered.context().close();
      }
      if (i === 0) {
        for (const name of ['big', 'year_2400']) {
          await page.keyboard.press('Escape');
          await useFixture(page, name);
          await press(page);
          result.svg_nodes[name] = await page.evaluate(() => document.querySelectorAll('#report svg *').length);
        }
      }
      await page.context().close();
    }
  } finally {
    await browser.close();
    await server.close();
  }
  for (const key of ['first_press_ms', 'later_press_ms', 'answers_first_press_ms', 'answers_later_press_ms']) {
    result[key] = result[key].length ? summary(result[key]) : null;
  }
  process.stdout.write(JSON.stringify(result) + '\n');
}

main().catch((e) => {
  process.stderr.write(`report figures: ${e.stack ?? e}\n`);
  process.exit(1);
});
