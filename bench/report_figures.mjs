// Figures of the caregivers' report in the browser build, in headless Chromium, printed
// as one JSON object:
//   first_press_ms / later_press_ms: from the press of "기록 보기" (the click's own time)
//          until the frame after the report is laid out, on a session file of 100,000 rows
//          over seven years: the first press of a fresh page (which also loads the
//          report's files and reader) and a press after the report was closed again;
//   svg_nodes: the elements inside the report's charts, for that file and for one of
//          ordinary rows with a single row dated 2400.
// Usage: node report_figures.mjs DIST_DIR FIXTURE_DIR RUNS
//   FIXTURE_DIR holds big.csv and year_2400.csv and expected.json (tests/report/fixtures.py).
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

// Puts the fixture where the game keeps its session file, as the report tests do.
async function useFixture(page, name) {
  await page.evaluate(async ({ file, now }) => {
    const bytes = new Uint8Array(await (await fetch(`__fixture/${file}`)).arrayBuffer());
    const where = JSON.parse(window.Module.kelmiro.sessionFile()).path;
    const slash = where.lastIndexOf('/');
    try { window.Module.FS_unlink(where); } catch { /* no file yet */ }
    window.Module.FS_createDataFile(where.slice(0, slash), where.slice(slash + 1), bytes, true, true);
    document.documentElement.setAttribute('data-report-now', now);
  }, { file: `${name}.csv`, now: expected[name].now });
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

async function main() {
  const server = await startServer(dist);
  const browser = await launchBrowser();
  const result = { first_press_ms: [], later_press_ms: [], svg_nodes: {} };
  try {
    for (let i = 0; i < runs; i++) {
      const { page } = await openGame(browser, server.url, { context: { serviceWorkers: 'block' } });
      await page.route('**/__fixture/*', (route) =>
        route.fulfill({ body: fs.readFileSync(path.join(fixtures, path.basename(route.request().url()))) }));
      await waitForState(page, isMenu);
      await useFixture(page, 'big');
      result.first_press_ms.push(await press(page));
      await page.keyboard.press('Escape');
      result.later_press_ms.push(await press(page));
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
  result.first_press_ms = summary(result.first_press_ms);
  result.later_press_ms = summary(result.later_press_ms);
  process.stdout.write(JSON.stringify(result) + '\n');
}

main().catch((e) => {
  process.stderr.write(`report figures: ${e.stack ?? e}\n`);
  process.exit(1);
});
