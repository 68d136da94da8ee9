// The browser build against a host page that misbehaves: window.__tamberGameUi whose
// operations throw or answer with numbers, objects, symbols and very long texts, an
// object that is no object at all or throws on every look, and a canvas-metrics object
// that holds strings, NaN, infinities or nothing. Whatever the page does, no error may
// reach the page, the frames go on, and the game still answers its player afterwards.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { OPTION_RECTS, canvasPixels, noProblems, pagePoint, withServerAndBrowser } from '../web/support.mjs';

const BOARD = [720, 270];  // inside the question board, which only the play screen draws
const WHITE = [255, 255, 255];

// `count` animation frames, each with a resize of the window: the game sleeps while
// nothing can change, and here every frame must run the game and look at the page.
async function frames(page, count) {
  await page.evaluate((n) => new Promise((resolve) => {
    const next = () => {
      window.dispatchEvent(new Event('resize'));
      if (--n <= 0) resolve(); else requestAnimationFrame(next);
    };
    requestAnimationFrame(next);
  }), count);
}

async function boardShown(page) {
  const [pixel] = await canvasPixels(page, [BOARD]);
  return pixel.every((v, i) => v === WHITE[i]);
}

// The game's own frames, counted by its calls for an action on a page object of ours.
function countingHost() {
  return {
    calls: 0, states: [],
    focusCanvas() {},
    consumeAction() { this.calls++; return null; },
    setState(text) { this.states.push(JSON.parse(text)); },
  };
}

// Puts a value in place of the page's object without the test recorder's wrapping.
async function putHost(page, make) {
  await page.evaluate((source) => {
    const value = (0, eval)(`(${source})`)();
    Object.defineProperty(window, '__tamberGameUi', { value, configurable: true, writable: true });
  }, make.toString());
}

withServerAndBrowser('a host page that misbehaves', (env) => {
  async function freshGame(options) {
    const game = await env.open(options);
    await game.page.waitForFunction(() => window.__kelLog.states.length > 0, null, { timeout: 20000 });
    return game;
  }

  test('operations that throw, or answer with anything but an action name', async () => {
    const { context, page, problems } = await freshGame();
    await putHost(page, () => {
      const odd = [42, -1, NaN, Infinity, {}, [], Symbol('start'), 10n, true, () => 'start', 'x'.repeat(8_000_000),
        '\uD800', 'sta\u0000rt', 'START', ' start', { toString() { throw new Error('no text'); } }];
      const log = { calls: 0, states: [], thrown: 0 };
      window.__faultLog = log;
      return {
        focusCanvas() { throw new Error('focusCanvas broke'); },
        consumeAction() {
          log.calls++;
          if (log.calls % 5 === 0) { log.thrown++; throw new Error('consumeAction broke'); }
          return odd[log.calls % odd.length];
        },
        setState(text) {
          log.states.push(JSON.parse(text));
          if (log.states.length % 2) throw new Error('setState broke');
          return 'y'.repeat(1_000_000);
        },
      };
    });
    await frames(page, 3 * 16 + 5);
    const log = await page.evaluate(() => ({ calls: window.__faultLog.calls, states: window.__faultLog.states.length,
      menu: window.__faultLog.states.every((s) => s.menuVisible) }));
    assert.ok(log.calls >= 50, `the game asked for an action ${log.calls} times`);
    assert.ok(log.menu, 'none of those answers may count as an action');
    assert.ok(!(await boardShown(page)));

    // The same page object, now with a real action: the game was never stuck.
    await page.evaluate(() => {
      window.__tamberGameUi.consumeAction = () => (window.__faultLog.started ? null : (window.__faultLog.started = 'start'));
    });
    await frames(page, 5);
    assert.ok(await boardShown(page), 'the game took the start action after all that');
    const last = await page.evaluate(() => window.__faultLog.states.at(-1));
    assert.equal(last.hudVisible, true);
    noProblems(problems);
    await context.close();
  });

  test('an object that is no object, or fails on every look', async () => {
    const makers = [
      () => 42,
      () => 'a text',
      () => null,
      () => undefined,
      () => new Proxy({}, { get() { throw new Error('no look'); }, has() { throw new Error('no look'); } }),
      () => Object.freeze({}),
      () => ({ get consumeAction() { throw new Error('getter broke'); }, get setState() { throw new Error('getter broke'); },
        get focusCanvas() { throw new Error('getter broke'); } }),
      () => ({ focusCanvas: 1, consumeAction: 'start', setState: {} }),
    ];
    for (const make of makers) {
      const { context, page, problems } = await freshGame();
      await putHost(page, make);
      await frames(page, 20);
      // Keyboard input on the canvas needs no page at all.
      await page.locator('#canvas').focus();
      await page.keyboard.press('Enter');
      await frames(page, 5);
      assert.ok(await boardShown(page), `the game started under ${make}`);
      // A sound object again: it is asked every frame and gets the next change (an answer).
      await putHost(page, countingHost);
      await frames(page, 5);
      await page.keyboard.press('Enter');
      await frames(page, 5);
      const host = await page.evaluate(() => ({ calls: window.__tamberGameUi.calls, states: window.__tamberGameUi.states }));
      assert.ok(host.calls >= 8, 'a page object that comes back is asked for actions again');
      assert.notEqual(host.states.at(-1)?.toastText ?? '', '', 'and is handed the next change');
      noProblems(problems);
      await context.close();
    }
  });

  test('canvas metrics holding strings, NaN, infinities or nothing', async () => {
    const metrics = [
      () => ({ left: '0', top: '0', width: '1440px', height: '900px', clientX: 'x', clientY: '', viewportWidth: '1',
        viewportHeight: [] }),
      () => ({ left: NaN, top: NaN, width: NaN, height: NaN, clientX: NaN, clientY: NaN, viewportWidth: NaN,
        viewportHeight: NaN }),
      () => ({ left: Infinity, top: -Infinity, width: Infinity, height: Infinity, clientX: Infinity, clientY: 0,
        viewportWidth: Infinity, viewportHeight: Infinity }),
      () => ({ left: 0, top: 0, width: 1e-300, height: -1e-300, viewportWidth: 1e308, viewportHeight: 1e308 }),
      () => null,
      () => 42,
      () => new Proxy({}, { get() { throw new Error('no look'); } }),
      () => ({ get left() { throw new Error('getter broke'); } }),
      'delete',
    ];
    for (const make of metrics) {
      const { context, page, problems } = await freshGame({ hasTouch: true });
      await page.click('#start-button');
      await page.waitForFunction(() => window.__kelLog.states.at(-1) && JSON.parse(window.__kelLog.states.at(-1)).hudVisible);
      await page.evaluate((source) => {
        if (source === 'delete') delete window.__tamberCanvasMetrics;
        else window.__tamberCanvasMetrics = (0, eval)(`(${source})`)();
      }, make.toString());
      // Taps and clicks on every option: each reaches the game with whatever position it can make.
      for (const rect of OPTION_RECTS) {
        const p = await pagePoint(page, rect);
        await page.touchscreen.tap(p.x, p.y);
        await frames(page, 2);
      }
      await frames(page, 70);
      const before = await page.evaluate(() => window.__kelLog.states.length);
      // The game still answers a player: Enter chooses the focused option.
      await page.locator('#canvas').focus();
      await page.keyboard.press('Enter');
      await frames(page, 5);
      const texts = await page.evaluate((from) => window.__kelLog.states.slice(from), before);
      assert.ok(texts.map((t) => JSON.parse(t)).some((s) => s.toastText !== '' || s.modalVisible),
        `the game answered after metrics ${make}`);
      noProblems(problems);
      await context.close();
    }
  });
});
