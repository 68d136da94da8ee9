// The report's rules (kelmiro/report/report_rules.js) in Node, apart from the view: from
// the records that the desktop program reads out of each fixture (and of the answers file
// beside it), the levels, the wrong clocks, the summary, the last four weeks, the weekly
// means, the days played, the table's rows and the answer times, against what fixtures.py works out from the same file with Python's csv
// module.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
// The rules as the build writes them, with the game's numbers put in (CTest says where).
const RULES = process.env.KELMIRO_REPORT_RULES;
const R = RULES ? createRequire(import.meta.url)(RULES).KelmiroReportRules : null;
const REPORT_PROGRAM = process.env.KELMIRO_REPORT_PROGRAM;
const PYTHON = process.env.KELMIRO_PYTHON3 || 'python3';
const NOW = '2026-12-18T12:00:00';
const NAMES = ['empty', 'header', 'one', 'six_months', 'messy', 'cr_only', 'levels', 'clocks', 'year_2400', 'readme', 'big',
  'no_answers'];

// Both come from CTest; run by hand without them there is nothing to test, which under CI
// (CI=true) is a failure rather than a skip.
const MISSING = [['KELMIRO_REPORT_PROGRAM', REPORT_PROGRAM], ['KELMIRO_REPORT_RULES', RULES]]
  .filter(([, value]) => !value).map(([name]) => name);
if (MISSING.length && ['true', '1', 'yes'].includes((process.env.CI ?? '').toLowerCase()))
  throw new Error(`missing: ${MISSING.join(', ')} (set by CTest)`);
const SKIP = MISSING.length ? `${MISSING.join(', ')} missing (set by CTest)` : false;

describe('the report rules, from the records of each fixture', { skip: SKIP }, () => {
  let dir;
  let expected;
  before(() => {
    dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kelmiro-rules-'));
    const made = spawnSync(PYTHON, [path.join(here, 'fixtures.py'), dir, NOW], { encoding: 'utf-8' });
    assert.equal(made.status, 0, made.stderr);
    expected = JSON.parse(fs.readFileSync(path.join(dir, 'expected.json'), 'utf-8'));
  });
  after(() => fs.rmSync(dir, { recursive: true, force: true }));

  // The records as the program's page hands them to the view.
  function records(name, now) {
    const out = path.join(dir, `${name}.html`);
    const run = spawnSync(REPORT_PROGRAM, ['--no-open', '--now', now, '--out', out, path.join(dir, `${name}.csv`)],
      { encoding: 'utf-8' });
    assert.equal(run.status, 0, `${name}: ${run.stderr}`);
    const page = fs.readFileSync(out, 'utf-8');
    const data = /<script type="application\/json" id="report-data">([^]*?)<\/script>/.exec(page);
    assert.ok(data, `${name}: no records in the page`);
    return JSON.parse(data[1]);
  }

  // The answer times of records as the report shows them, in the shape of fixtures.py's.
  function answerFigures(data, now) {
    const S = R.sessions(data, now);
    const times = R.answerTimes(data, S, now);
    const answered = times && times.answers > 0 ? times : null;
    return {
      unreadable: times ? times.unreadable : null,
      trend: answered ? answered.sentence.text : null,
      chart: answered ? {
        sessions: answered.dots.length,
        weeks: R.weeklyRows(answered.weeks, R.secondsText),
        runs: answered.weeks.filter((w, i) => i === 0 || w.start - answered.weeks[i - 1].start !== R.WEEK).length,
        marks: answered.weeks.length,
      } : null,
      items: answered ? answered.byItems : null,
      levels: answered ? answered.byLevel : null,
    };
  }

  for (const name of NAMES) {
    test(name, () => {
      const want = expected[name];
      const data = records(name, want.now);
      const now = R.readNow(data, want.now);
      const S = R.sessions(data, now);
      assert.equal(S.n, want.sessions, 'sessions');
      assert.deepEqual(R.problems(data, S), { unreadable: want.unreadable, clockWrong: want['clock-wrong'] });
      assert.equal(!!data.answers, fs.existsSync(path.join(dir, `${name}_answers.csv`)), 'answers read from beside the file');
      assert.deepEqual(answerFigures(data, now), want.answers, 'answer times');
      const times = R.answerTimes(data, S, now);
      assert.deepEqual(times && times.dots ? times.dots.map((d) => d.median) : [], want['answer-dots'], 'each session\'s median');
      if (!S.n) return;

      const sum = R.summarize(S, now);
      const figures = R.summaryFigures(sum);
      assert.deepEqual(Object.fromEntries(figures.map((f) => [f.name, f.value])), want.figures, 'summary');
      assert.equal(figures.find((f) => f.name === 'accuracy').note, want['accuracy-before']);
      assert.deepEqual(Object.fromEntries(R.fourWeeks(S, now).map((s) => [s.name, s.text])), want.trends, 'four weeks');
      assert.deepEqual(R.calendarWeeks(S, now).flatMap((w) => w.days), want.calendar, 'days played');
      assert.deepEqual(R.overviewCells(name, sum),
        [name, want.figures['last-played'], want.figures['month-sessions'], want.figures.accuracy], 'overview');

      // Newest first, as the table shows them, each row's times flagged when they cannot be right.
      const rows = [];
      for (let k = S.n - 1; k >= 0 && rows.length < want.rows.length; k--) {
        const row = R.rowCells(S, k);
        rows.push([row.when, row.clockWrong, ...row.cells]);
      }
      assert.deepEqual(rows, want.rows, 'table rows');

      if (!want.charts) {
        assert.equal(S.trusted.length, 0, 'no session with right times, no charts');
        return;
      }
      const { accuracy, minutes, levels } = want.charts;
      assert.equal(R.dayText(R.weekStart(S.start[S.trusted[0]])), want.charts.axis[0], 'the first Monday');
      assert.deepEqual(R.weeklyRows(R.weeklyAverages(S, R.accuracyAt), R.percent), accuracy.weeks, 'weekly accuracy');
      assert.deepEqual(R.weeklyRows(R.weeklyAverages(S, R.minutesAt), R.minutesText), minutes.weeks, 'weekly minutes');
      assert.equal(Math.max(...Array.from(S.trusted, (k) => S.reached[k])), levels.most, 'most levels');
    });
  }
});

test('the levels a game got through: its own count, else all for a completed game, else one per five answers', { skip: !RULES && SKIP }, () => {
  const cases = [
    // [levels_cleared, status, correct, wrong, reached]
    [0, 'completed', 87, 13, 20],
    [0, 'stopped', 20, 3, 4],
    [0, 'stopped', 4, 0, 0],
    [0, 'stopped', 0, 0, 0],
    [0, 'stopped', 120, 30, 20],
    [7, 'stopped', 30, 20, 7],
    [15, 'completed', 95, 5, 15],
    [25, 'completed', 95, 5, 25],
  ];
  for (const [own, status, correct, wrong, reached] of cases) {
    assert.equal(R.levelsReached(own, status, correct, wrong), reached, `${own} ${status} ${correct}/${wrong}`);
  }
});

test('the median: the middle value, or the mean of the two middle ones; none of nothing', { skip: !RULES && SKIP }, () => {
  const cases = [[[], null], [[7], 7], [[9, 1, 5], 5], [[4000, 1000, 3000, 2000], 2500], [[1, 2], 1.5]];
  for (const [values, middle] of cases) assert.equal(R.median(Float64Array.from(values)), middle, String(values));
  // Long lists, with many equal values among them, against the middle of a sorted copy.
  let seed = 7;
  const next = () => (seed = (seed * 1103515245 + 12345) % 2147483648);
  for (const [n, spread] of [[17, 1000], [18, 3], [101, 1], [1000, 20000], [4097, 50], [20000, 7]]) {
    const values = Float64Array.from({ length: n }, () => next() % spread);
    const sorted = Array.from(values).sort((a, b) => a - b);
    const middle = n % 2 ? sorted[(n - 1) / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    assert.equal(R.median(values), middle, `${n} values below ${spread}`);
  }
  assert.deepEqual([6150, 6250, 999, 0].map(R.secondsText), ['6.2초', '6.3초', '1.0초', '0.0초']);
});
