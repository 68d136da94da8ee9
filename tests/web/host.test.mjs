// The host page and the game around it: a page that makes its object late, presses
// kept from the canvas under the menu and dialogs, texts taken as text, the canvas
// fitted to the window with the metrics the game reads, button sizes and contrast.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import vm from 'node:vm';
import {
  CORRECT, DIST, OPTION_RECTS, canvasPixels, checkStateTexts, allStateTexts, correctOption, isMenu, isQuestion, noProblems,
  pagePoint, served, stateCount, states, waitForState,
  withServerAndBrowser,
} from './support.mjs';

// The page's object stays out of sight until 40 animation frames have passed.
function lateHostObject() {
  const recorded = Object.getOwnPropertyDescriptor(window, '__tamberGameUi');
  let frames = 0;
  const count = () => { frames++; if (frames < 40) requestAnimationFrame(count); };
  requestAnimationFrame(count);
  window.__kelFrames = () => frames;
  window.__kelReadsWhileHidden = 0;
  Object.defineProperty(window, '__tamberGameUi', {
    configurable: true,
    get() {
      if (frames < 40) { window.__kelReadsWhileHidden++; return undefined; }
      return recorded.get();
    },
    set(value) { recorded.set(value); },
  });
}

// A mouse press on the canvas at a point in game pixels, as the browser would send it.
async function pressCanvas(page, rect) {
  const p = await pagePoint(page, rect);
  await page.evaluate(({ x, y }) => {
    const init = { bubbles: true, cancelable: true, clientX: x, clientY: y, button: 0 };
    document.getElementById('canvas').dispatchEvent(new MouseEvent('mousedown', init));
  }, p);
}

async function frames(page, count) {
  await page.evaluate((n) => new Promise((resolve) => {
    const next = () => (--n <= 0 ? resolve() : requestAnimationFrame(next));
    requestAnimationFrame(next);
  }), count);
}

// Contrast ratio of every visible text against what lies behind it: the nearest
// background of an ancestor, or for the blocks over the canvas the canvas pixel.
function contrasts() {
  const parse = (c) => c.match(/[\d.]+/g).map(Number);
  const luminance = ([r, g, b]) => {
    const f = (v) => { v /= 255; return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4; };
    return 0.2126 * f(r) + 0.7152 * f(g) + 0.0722 * f(b);
  };
  const behind = (el) => {
    if (el.closest('#blocks')) {
      const box = el.getBoundingClientRect();
      const canvas = document.getElementById('canvas').getBoundingClientRect();
      const x = Math.floor((box.x + box.width / 2 - canvas.x) * 1440 / canvas.width);
      const y = Math.floor((box.y + box.height / 2 - canvas.y) * 1440 / canvas.width);
      return Array.from(document.getElementById('canvas').getContext('2d').getImageData(x, y, 1, 1).data.slice(0, 3));
    }
    for (let e = el; e; e = e.parentElement) {
      const bg = parse(getComputedStyle(e).backgroundColor);
      if (bg.length === 3 || bg[3] === 1) return bg.slice(0, 3);
      // The dialogs' translucent backdrop lies over the game's background colour.
      if (bg[3] > 0) return bg.slice(0, 3).map((v, i) => v * bg[3] + [252, 251, 245][i] * (1 - bg[3]));
    }
    return [255, 255, 255];
  };
  const out = [];
  for (const el of document.querySelectorAll('#stage *')) {
    const own = Array.from(el.childNodes).some((n) => n.nodeType === 3 && n.textContent.trim());
    if (!own || !el.checkVisibility()) continue;
    const fg = luminance(parse(getComputedStyle(el).color));
    const bg = luminance(behind(el));
    const ratio = (Math.max(fg, bg) + 0.05) / (Math.min(fg, bg) + 0.05);
    out.push({ text: el.textContent.trim().slice(0, 30), ratio: Math.round(ratio * 100) / 100 });
  }
  return out;
}

function visibleButtonHeights() {
  return Array.from(document.querySelectorAll('button'))
    .filter((b) => b.checkVisibility())
    .map((b) => ({ id: b.id, height: b.getBoundingClientRect().height }));
}

withServerAndBrowser('the host page', (env) => {

  test('the program catches its exceptions inside WebAssembly, with no trampoline per call', () => {
    // With JavaScript exceptions every call that may throw leaves WebAssembly through an
    // invoke_ function of the glue code, in every frame.
    const glue = fs.readFileSync(path.join(DIST, served('kelmiro.js')), 'utf8');
    assert.ok(glue.includes('WebAssembly'), 'not the program\'s glue code');
    assert.doesNotMatch(glue, /\binvoke_[a-z]+\b/);
  });

  test('Module.kelmiro holds the calls its bridge lists, and they answer in JSON text', async () => {
    const source = fs.readFileSync(new URL('../../kelmiro/web/page_bridge.cpp', import.meta.url), 'utf8');
    const listed = [...source.matchAll(/^\/\/ {3}(\w+)\(/gm)].map((m) => m[1]).sort();
    const { page, problems } = await env.open();
    await waitForState(page, isMenu);
    const seen = await page.evaluate(async () => {
      const game = window.Module.kelmiro;
      const file = JSON.parse(game.sessionFile());
      return {
        keys: Object.keys(game).sort(),
        // Every answer below is JSON.parse'd as it comes: anything else throws here.
        file,
        players: JSON.parse(game.players(JSON.stringify({ call: 'state' }))),
        unknown: JSON.parse(game.players(JSON.stringify({ call: 'nothing' }))),
        senses: Object.keys(JSON.parse(game.senses())).sort(),
        refused: JSON.parse(await game.changeSenses(JSON.stringify({ volume: 99 }))),
        missing: game.readFile(JSON.stringify(`${file.path}.not-there`)),
      };
    });
    assert.deepEqual(seen.keys, listed);
    assert.match(seen.file.path, /\/norvik_39_kelmiro_sessions\.csv$/);
    assert.equal(seen.file.name, 'norvik_39_kelmiro_sessions.csv');
    assert.deepEqual(seen.players, { players: [], current: 0 });
    assert.equal(seen.unknown, null);
    assert.deepEqual(seen.senses, ['settings', 'values']);
    assert.equal(seen.refused, false);
    assert.equal(seen.missing, null);
    noProblems(problems);
  });

  test('a page whose object comes late gets the current state from then on', async () => {
    const { page, problems } = await env.open({ init: lateHostObject });
    await page.waitForFunction(() => window.__kelFrames() >= 40);
    // The game looked for the object in the frames before and found none.
    assert.ok(await page.evaluate(() => window.__kelReadsWhileHidden) > 10);
    const { state, index } = await waitForState(page, isMenu);
    assert.equal(index, 0);
    assert.equal(state.blockPointer, true);
    // Meanwhile the game drew its frames: the canvas has the background colour.
    assert.deepEqual((await canvasPixels(page, [[5, 5]]))[0], [252, 251, 245]);
    await page.click('#start-button');
    await waitForState(page, isQuestion(1, 1));
    noProblems(problems);
  });

  test('presses reach the canvas only while no menu or dialog is shown', async () => {
    const { page, problems } = await env.open();
    await waitForState(page, isMenu);
    // On the desktop a press anywhere on the menu starts a game; here the page keeps it.
    const shown = await stateCount(page);
    await pressCanvas(page, OPTION_RECTS[0]);
    await frames(page, 10);
    assert.equal(await stateCount(page), shown, 'a press on the canvas under the menu reached the game');

    await page.click('#start-button');
    const { index } = await waitForState(page, isQuestion(1, 1));
    await pressCanvas(page, OPTION_RECTS[0]);
    await waitForState(page, (s) => s.toastText !== '', { after: index + 1 });
    noProblems(problems);
  });

  test('texts from the game are shown as text, never read as HTML', async () => {
    const { page, problems } = await env.open();
    const { state } = await waitForState(page, isMenu);
    const markup = '<img src=x onerror="window.__kelInjected=1"><b>굵게</b> & "인용"';
    await page.evaluate(({ base, markup }) => {
      const block = { x: 10, y: 10, w: 300, h: 80, text: markup, fontSize: 20, fontWeight: 800, color: '#343430',
        paddingX: 4, paddingY: 4, lineHeight: 1.2 };
      window.__tamberGameUi.setState(JSON.stringify({
        ...base, menuVisible: false, hudVisible: true, modalVisible: true, leftLines: [markup], rightLines: [markup],
        centerLine: markup, contentBlocks: [block], toastText: markup, modalKicker: markup, modalTitle: markup,
        modalBody: markup, modalLines: [markup], primaryAction: 'menu', primaryLabel: markup,
        secondaryAction: 'next', secondaryLabel: markup,
      }));
    }, { base: state, markup });
    await page.waitForTimeout(100);
    const shown = await page.evaluate(() => ({
      injected: window.__kelInjected ?? null,
      elements: document.querySelectorAll('#stage img, #stage b').length,
      texts: ['.hud-left', '.hud-center', '.hud-right', '#blocks .block', '#toast', '#modal-kicker', '#modal-title',
        '#modal-body', '#modal-lines li', '#modal-primary', '#modal-secondary']
        .map((sel) => document.querySelector(sel).textContent),
    }));
    assert.equal(shown.injected, null);
    assert.equal(shown.elements, 0);
    for (const text of shown.texts) assert.equal(text, markup);
    noProblems(problems);
  });

  test('a right answer and the guide are told by the state, not by their texts', async () => {
    const { page, problems } = await env.open();
    const { state: menu } = await waitForState(page, isMenu);
    const shown = await page.evaluate(({ base, correct }) => {
      const question = { ...base, menuVisible: false, blockPointer: false, hudVisible: true,
        leftLines: ['단계 1', '문항 1 / 5'], rightLines: ['점수 0'], centerLine: '거스름돈을 골라 주세요.' };
      const level = { ...base, menuVisible: false, modalVisible: true, blockPointer: true, modalKicker: 'ROUND CLEAR',
        modalTitle: '게임 안내', modalLines: ['이번 단계 점수 4 / 5'], primaryAction: 'next', primaryLabel: '다음 단계',
        secondaryAction: 'menu', secondaryLabel: '메인으로' };
      const guide = { ...base, menuVisible: false, modalVisible: true, blockPointer: true, modalKicker: 'X',
        modalTitle: '다른 제목', primaryAction: 'menu', primaryLabel: '메인으로' };
      const ui = window.__tamberGameUi;
      const toastIsWrong = () => document.querySelector('#toast .toast-box').classList.contains('wrong');
      const guideText = () => (document.getElementById('modal-guide').hidden ? null : document.getElementById('modal-guide').textContent);
      const out = {};
      const show = (state) => ui.setState(JSON.stringify(state));
      // The right text with the score unchanged is a wrong answer.
      show(question);
      show({ ...question, toastText: correct });
      out.unchangedScore = toastIsWrong();
      // Any text with the score moved on is a right one, for as long as that feedback shows.
      show(question);
      show({ ...question, rightLines: ['점수 1'], toastText: '다른 말' });
      out.raisedScore = toastIsWrong();
      show({ ...question, rightLines: ['점수 1'], toastText: '다른 말', centerLine: '' });
      out.sameFeedbackLater = toastIsWrong();
      show(level);
      out.levelDialog = guideText();
      show(guide);
      out.guideDialog = guideText();
      return out;
    }, { base: menu, correct: CORRECT });
    assert.equal(shown.unchangedScore, true);
    assert.equal(shown.raisedScore, false);
    assert.equal(shown.sameFeedbackLater, false);
    assert.equal(shown.levelDialog, null, 'a dialog titled like the guide showed the guide text');
    const guide = await page.evaluate(() => window.KELMIRO_TEXTS.licenseText);
    assert.ok(guide.length > 100);
    assert.equal(shown.guideDialog, guide);
    noProblems(problems);
  });

  test('the page\'s own texts come from texts.js, save those shown before its script runs', async () => {
    const real = fs.readFileSync(path.join(DIST, served('texts.js')), 'utf8');
    const sandbox = { window: {} };
    vm.runInNewContext(real, sandbox);
    // Every text, the game's and the page's, becomes its own key in brackets.
    const mark = (value, name) => (typeof value === 'string' ? `«${name}»` :
      Object.fromEntries(Object.entries(value).map(([k, v]) => [k, mark(v, name ? `${name}.${k}` : k)])));
    const { KELMIRO_TEXTS: game, KELMIRO_PAGE_TEXTS: own } = sandbox.window;
    assert.ok(own && Object.keys(own).length > 0, 'texts.js has no table of the page\'s own texts');
    const marked = `window.KELMIRO_TEXTS = ${JSON.stringify(mark(game, ''))};\n` +
      `window.KELMIRO_PAGE_TEXTS = ${JSON.stringify(mark(own, 'page'))};\n`;
    const { page, problems } = await env.open({
      prepare: (p) => p.route(`**/${served('texts.js')}`, (route) => route.fulfill({ contentType: 'text/javascript', body: marked })),
    });
    await waitForState(page, isMenu);
    await page.click('#download-button');
    const seen = await page.evaluate(async () => {
      const hangul = /[\uac00-\ud7a3]/;
      const before = '#loading-text, #turn-hint, noscript';
      const left = [];
      const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
      for (let n = walker.nextNode(); n; n = walker.nextNode())
        if (hangul.test(n.textContent) && !n.parentElement.closest(before)) left.push(n.textContent.trim());
      for (const el of document.querySelectorAll('[aria-label]'))
        if (hangul.test(el.getAttribute('aria-label'))) left.push(el.getAttribute('aria-label'));
      return {
        left,
        start: document.getElementById('start-button').textContent,
        status: document.getElementById('download-status').textContent,
        canvas: document.getElementById('canvas').getAttribute('aria-label'),
      };
    });
    assert.deepEqual(seen.left, [], 'Korean text written in the page itself');
    assert.equal(seen.start, '«page.start»');
    assert.equal(seen.canvas, '«page.canvasLabel»');
    assert.equal(seen.status, '«page.noRecords»');
    noProblems(problems);
  });

  test('the canvas fits the window at 1440 : 900 and the metrics follow it', async () => {
    const { page, problems } = await env.open({ viewport: { width: 1280, height: 800 } });
    await waitForState(page, isMenu);
    await page.click('#start-button');
    await waitForState(page, isQuestion(1, 1));
    for (const viewport of [{ width: 1280, height: 800 }, { width: 700, height: 1000 }, { width: 1900, height: 700 },
      { width: 640, height: 400 }]) {
      await page.setViewportSize(viewport);
      await frames(page, 3);
      const seen = await page.evaluate(async () => {
        const canvas = document.getElementById('canvas').getBoundingClientRect();
        const block = document.querySelectorAll('#blocks .block')[2].getBoundingClientRect();
        return { canvas: canvas.toJSON(), block: block.toJSON(), metrics: { ...window.__tamberCanvasMetrics } };
      });
      const { canvas, block, metrics } = seen;
      const name = `${viewport.width}x${viewport.height}`;
      assert.ok(Math.abs(canvas.width / canvas.height - 1.6) < 0.01, `${name}: aspect ${canvas.width / canvas.height}`);
      // As large as fits: the window's full width or its full height.
      assert.ok(Math.abs(canvas.width - viewport.width) < 1 || Math.abs(canvas.height - viewport.height) < 1, name);
      assert.ok(canvas.x >= -0.5 && canvas.y >= -0.5 && canvas.right <= viewport.width + 0.5 &&
        canvas.bottom <= viewport.height + 0.5, `${name}: canvas outside the window`);
      for (const key of ['left', 'top', 'width', 'height']) {
        const expected = { left: canvas.x, top: canvas.y, width: canvas.width, height: canvas.height }[key];
        assert.ok(Math.abs(metrics[key] - expected) < 0.01, `${name}: metrics ${key}`);
      }
      assert.equal(metrics.viewportWidth, viewport.width);
      assert.equal(metrics.viewportHeight, viewport.height);
      // The second option's label still lies on the second button.
      const scale = canvas.width / 1440;
      assert.ok(Math.abs(block.x - (canvas.x + OPTION_RECTS[1].x * scale)) < 1, `${name}: label x`);
      assert.ok(Math.abs(block.y - (canvas.y + OPTION_RECTS[1].y * scale)) < 1, `${name}: label y`);
    }
    // A press records the last pointer position in client pixels.
    await page.mouse.move(123, 77);
    const metrics = await page.evaluate(() => window.__tamberCanvasMetrics);
    assert.equal(metrics.clientX, 123);
    assert.equal(metrics.clientY, 77);
    noProblems(problems);
  });

  test('buttons are at least 44 pixels high and text keeps 7 : 1 contrast', async () => {
    const { page, problems } = await env.open({ viewport: { width: 640, height: 400 } });
    await waitForState(page, isMenu);
    const heights = await page.evaluate(visibleButtonHeights);
    assert.deepEqual(heights.map((b) => b.id).sort(), ['download-button', 'guide-button', 'report-button', 'settings-button', 'start-button']);
    const seen = [...await page.evaluate(contrasts)];

    await page.keyboard.press('i');
    await waitForState(page, (s) => s.modalVisible);
    heights.push(...await page.evaluate(visibleButtonHeights));
    seen.push(...await page.evaluate(contrasts));
    await page.keyboard.press('Escape');
    await waitForState(page, isMenu, { after: 1 });

    await page.setViewportSize({ width: 1280, height: 800 });
    await page.click('#start-button');
    await waitForState(page, isQuestion(1, 1));
    heights.push(...await page.evaluate(visibleButtonHeights));
    assert.ok(heights.some((b) => b.id === 'leave-button'), 'no button to leave the level');
    seen.push(...await page.evaluate(contrasts));
    // One right answer and one wrong: the toast has a colour for each.
    for (const [q, right] of [[1, true], [2, false]]) {
      const { state, index } = await waitForState(page, isQuestion(1, q));
      const answer = correctOption(state);
      await pressCanvas(page, OPTION_RECTS[right ? answer : (answer + 1) % 4]);
      await waitForState(page, (s) => s.toastText !== '', { after: index + 1 });
      seen.push(...await page.evaluate(contrasts));
    }

    for (const b of heights) assert.ok(b.height >= 44, `${b.id} is ${b.height} px high`);
    const texts = new Set(seen.map((s) => s.text));
    for (const must of ['Kelmiro', '게임 시작', '게임 안내', '메인으로', '단계 1', '거스름돈을 골라 주세요.'])
      assert.ok([...texts].some((t) => t.startsWith(must)), `no contrast measured for ${must}`);
    assert.ok(texts.has('맞았습니다.') && texts.has('합계를 다시 더해 보세요.'), 'both toasts measured');
    for (const s of seen) assert.ok(s.ratio >= 7, `"${s.text}" has contrast ${s.ratio} : 1`);
    checkStateTexts(await allStateTexts(page));
    assert.ok((await states(page)).length > 3);
    noProblems(problems);
  });
});
