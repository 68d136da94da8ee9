// The browser backend's own parts on a page of their own (backend_probe.cpp): canvas
// shapes read back pixel by pixel, and canvas fonts measured and rendered for real.
import { before, test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { DIST, noProblems, withServerAndBrowser } from './support.mjs';

const PROBE = path.join(DIST, '..', 'backend-probe');
const BACKGROUND = [252, 251, 245];

withServerAndBrowser('the browser backend', (env) => {
  let page;
  let problems;
  let probe;
  before(async () => {
    ({ page, problems } = await env.open({ viewport: { width: 500, height: 400 } }));
    await page.waitForFunction(() => window.__kelProbe !== undefined, null, { timeout: 15000 });
    probe = await page.evaluate(() => window.__kelProbe);
  });

  const pixel = (x, y) => page.evaluate(([px, py]) =>
    Array.from(document.getElementById('canvas').getContext('2d').getImageData(px, py, 1, 1).data.slice(0, 3)), [x, y]);

  test('the canvas is the window, and its shapes keep to their rectangles', async () => {
    assert.deepEqual(probe.screen, { width: 400, height: 300 });
    assert.deepEqual(await page.evaluate(() => [canvas.width, canvas.height, document.title]), [400, 300, 'probe 한글']);
    const cases = [
      // The pill: radius cut to 30, so the corner pixel stays background, the middle of the left edge is red.
      [[10, 10], BACKGROUND], [[12, 40], [255, 0, 0]], [[107, 40], [255, 0, 0]], [[110, 40], BACKGROUND],
      [[60, 10], [255, 0, 0]], [[60, 69], [255, 0, 0]], [[60, 70], BACKGROUND], [[9, 40], BACKGROUND],
      [[14, 14], BACKGROUND], [[105, 65], BACKGROUND],
      // The outline: four pixels inside the rectangle, nothing outside, the inside untouched.
      [[149, 40], BACKGROUND], [[150, 40], [0, 0, 255]], [[153, 40], [0, 0, 255]], [[154, 40], BACKGROUND],
      [[249, 40], [0, 0, 255]], [[250, 40], BACKGROUND], [[200, 10], [0, 0, 255]], [[200, 14], BACKGROUND],
      [[200, 69], [0, 0, 255]], [[200, 70], BACKGROUND], [[200, 40], BACKGROUND],
      // The narrow band is filled whole.
      [[273, 30], [0, 128, 0]], [[274, 30], [0, 128, 0]], [[278, 30], BACKGROUND],
      // Straight alpha: opaque, half over the background, transparent.
      [[10, 100], [0, 255, 0]], [[12, 100], BACKGROUND],
      // Empty shapes draw nothing.
      [[300, 100], BACKGROUND],
    ];
    const wrong = [];
    for (const [[x, y], expected] of cases) {
      const seen = await pixel(x, y);
      if (seen.join() !== expected.join()) wrong.push(`${x},${y}: ${seen} instead of ${expected}`);
    }
    assert.deepEqual(wrong, []);
    const half = await pixel(11, 100);
    BACKGROUND.forEach((v, i) => assert.ok(Math.abs(half[i] - v * 127 / 255) <= 2, `half-transparent black: ${half}`));
  });

  test('fonts measure and render real text', () => {
    for (const name of ['builtin', 'installed', 'file']) {
      const f = probe[name];
      assert.ok(f, `${name} font did not open`);
      assert.equal(f.pixelSize, 34);
      assert.ok(f.lineSize >= 34 && f.lineSize <= 68, `${name} line size ${f.lineSize}`);
      assert.equal(f.height, f.lineSize);
      assert.ok(f.width > 40, `${name} text width ${f.width}`);
      assert.deepEqual([f.imageWidth, f.imageHeight], [f.width, f.height]);
      assert.equal(f.emptyWidth, 0);
      assert.equal(f.emptyRenderWidth, 0);
      // Antialiased glyphs: solid ink in the text's colour and softened edges around it.
      assert.ok(f.opaque > 20, `${name}: ${f.opaque} opaque pixels`);
      assert.ok(f.inked > f.opaque, `${name}: no antialiasing`);
      assert.equal(f.opaqueRgb, (52 << 16) | (52 << 8) | 48);
    }
    // The file's face is not the browser's default: its letters have other widths.
    assert.notEqual(probe.file.mmmWidth, probe.builtin.mmmWidth);
    assert.notEqual(probe.file.mmmWidth, probe.installed.mmmWidth);
    // The same file at another size is the same face, scaled.
    assert.equal(probe.fileAgain.pixelSize, 20);
    assert.ok(Math.abs(probe.fileAgain.mmmWidth / probe.file.mmmWidth - 20 / 34) < 0.05);
  });

  test('what cannot be opened gives nothing', () => {
    assert.equal(probe.unknown, null);
    assert.equal(probe.absent, null, 'Malgun Gothic is not installed here');
    assert.equal(probe.notFont, null);
    assert.equal(probe.missing, null);
    assert.equal(probe.missingImage, false);
    assert.equal(probe.textImage, false);
    noProblems(problems);
  });
}, { root: PROBE });
