// Every control of the page fits a finger at the nine viewports of the device tests: at
// least 44 x 44 CSS pixels with 8 px between any two, text of at least 4.5 : 1 against
// what lies behind it and a focus outline of at least 3 : 1, from the computed colours.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  OPTION_RECTS, correctOption, isMenu, isQuestion, noProblems, pagePoint, stateCount, waitForState, withServerAndBrowser,
} from './support.mjs';

const DEVICES = [
  [360, 640, true], [640, 360, true], [390, 844, true], [844, 390, true], [768, 1024, true],
  [1024, 768, true], [1280, 720, false], [1920, 1080, false], [3840, 2160, false],
];

// Runs in the page: every button a finger can press, its box, its text's contrast against the
// colours behind it, and the contrast of its focus outline against what surrounds it.
function measureControls() {
  const parse = (text) => {
    const m = /rgba?\(([\d.]+),\s*([\d.]+),\s*([\d.]+)(?:,\s*([\d.]+))?\)/.exec(text);
    return m ? [+m[1], +m[2], +m[3], m[4] === undefined ? 1 : +m[4]] : [0, 0, 0, 0];
  };
  // What the element's own background and its ancestors' paint, outermost first, over white.
  const behind = (el) => {
    const layers = [];
    for (let e = el; e; e = e.parentElement) layers.unshift(parse(getComputedStyle(e).backgroundColor));
    return layers.reduce((under, [r, g, b, a]) => [r * a + under[0] * (1 - a), g * a + under[1] * (1 - a), b * a + under[2] * (1 - a)],
      [255, 255, 255]);
  };
  const luminance = (rgb) => {
    const [r, g, b] = rgb.map((v) => { v /= 255; return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4; });
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
  };
  const contrast = (a, b) => {
    const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
    return (hi + 0.05) / (lo + 0.05);
  };
  const was = document.activeElement;
  // The buttons a finger can press now: shown, and not under a dialog.
  const pressable = (b) => {
    if (!b.checkVisibility()) return false;
    const r = b.getBoundingClientRect();
    const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
    return !!hit && (hit === b || b.contains(hit));
  };
  const controls = Array.from(document.querySelectorAll('button')).filter(pressable).map((b) => {
    const r = b.getBoundingClientRect();
    const style = getComputedStyle(b);
    const text = parse(style.color);
    b.focus({ preventScroll: true });
    const focused = getComputedStyle(b);
    const outline = {
      visible: b.matches(':focus-visible') && focused.outlineStyle !== 'none' && parseFloat(focused.outlineWidth) > 0,
      contrast: contrast(parse(focused.outlineColor).slice(0, 3), behind(b.parentElement)),
    };
    return {
      id: b.id, box: { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height },
      text: contrast(text.slice(0, 3), behind(b)), outline,
    };
  });
  if (was && was.focus) was.focus({ preventScroll: true });
  return controls;
}

function gap(a, b) {
  const dx = Math.max(0, b.left - a.right, a.left - b.right);
  const dy = Math.max(0, b.top - a.bottom, a.top - b.bottom);
  return Math.max(dx, dy);
}

function checkControls(controls, where, expected) {
  assert.deepEqual(controls.map((c) => c.id).sort(), [...expected].sort(), `${where}: the controls on show`);
  for (const c of controls) {
    const at = `${where}, #${c.id} (${c.box.width.toFixed(1)} x ${c.box.height.toFixed(1)})`;
    assert.ok(c.box.width >= 44 - 0.05 && c.box.height >= 44 - 0.05, `${at} is smaller than a finger`);
    assert.ok(c.text >= 4.5, `${at}: text contrast ${c.text.toFixed(2)} : 1`);
    assert.ok(c.outline.visible, `${at}: no focus outline`);
    assert.ok(c.outline.contrast >= 3, `${at}: focus outline contrast ${c.outline.contrast.toFixed(2)} : 1`);
  }
  for (let i = 0; i < controls.length; i++) {
    for (let j = i + 1; j < controls.length; j++) {
      const g = gap(controls[i].box, controls[j].box);
      assert.ok(g >= 8, `${where}: #${controls[i].id} and #${controls[j].id} are ${g.toFixed(1)} px apart`);
    }
  }
}

withServerAndBrowser('every control fits a finger', (env) => {
  for (const [width, height, mobile] of DEVICES) {
    test(`${width} x ${height}`, async () => {
      const { page, problems } = await env.open({ viewport: { width, height }, hasTouch: true, context: { isMobile: mobile } });
      await waitForState(page, isMenu);
      const check = async (where, ids) => {
        // A key press first: focus shown by the keyboard is what the outline is for.
        await page.keyboard.press('Shift');
        checkControls(await page.evaluate(measureControls), `${width} x ${height} ${where}`, ids);
      };
      await check('menu', ['start-button', 'guide-button', 'report-button', 'download-button', 'settings-button']);

      let shown = await stateCount(page);
      await page.tap('#guide-button');
      await waitForState(page, (s) => s.modalVisible, { after: shown });
      await check('guide', ['modal-primary']);
      shown = await stateCount(page);
      await page.tap('#modal-primary');
      await waitForState(page, isMenu, { after: shown });

      // The caregivers' report, over the menu, with no sessions yet.
      await page.tap('#report-button');
      // Ready once its style has loaded too: before, its screen may not yet cover the menu.
      await page.waitForSelector('#report[data-ready]', { state: 'attached' });
      await check('report', ['report-close', 'report-download', 'report-download-answers', 'report-print']);
      await page.tap('#report-close');
      await page.locator('#report-screen').waitFor({ state: 'hidden' });

      await page.tap('#start-button');
      await waitForState(page, isQuestion(1, 1));
      await check('question', ['leave-button']);
      await page.tap('#leave-button');
      await check('leave confirmation', ['confirm-leave', 'confirm-stay']);
      await page.tap('#confirm-stay');

      // The level played to its summary, the dialog with two buttons side by side.
      let after = 0;
      for (let question = 1; question <= 5; question++) {
        const { state, index } = await waitForState(page, isQuestion(1, question), { after });
        const p = await pagePoint(page, OPTION_RECTS[correctOption(state)]);
        await page.touchscreen.tap(p.x, p.y);
        after = index + 1;
      }
      await waitForState(page, (s) => s.modalVisible && s.secondaryAction !== '', { after });
      await check('level summary', ['modal-primary', 'modal-secondary']);
      noProblems(problems);
    });
  }
});
