// The game's sounds in the browser: no audio context while the page starts, the first
// key makes one and it plays, a question is silent, a right and a wrong answer each start one buffer source
// of their own sound (told apart by its pitch, read from the samples the source plays),
// the end of a level has its own, and nothing starts with sound off, also after a reload.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  CORRECT, WRONG, answered, correctOption, isMenu, isQuestion, noProblems, playersSettled, waitForState,
  withServerAndBrowser,
} from './support.mjs';

// The sense settings as the game has them now, by their keys in settings.txt.
const senses = (page) => page.evaluate(() => JSON.parse(window.Module.kelmiro.senses()).values);
const heardOnly = { sound: 0, volume: 2, reading: 0, reading_speed: 2 };

// Before the page's scripts: every resume of an audio context and every start of a
// buffer source, with what the source holds and the gain it plays through.
function audioRecorder() {
  const log = { resumes: [], starts: [], created: [] };
  window.__kelAudio = log;
  const Ctor = window.AudioContext;
  window.AudioContext = new Proxy(Ctor, {
    construct(target, args) {
      const context = Reflect.construct(target, args);
      log.created.push({ state: context.state, touched: navigator.userActivation.hasBeenActive });
      return context;
    },
  });
  const resume = Ctor.prototype.resume;
  Ctor.prototype.resume = function () {
    log.resumes.push({ at: performance.now(), state: this.state });
    return resume.apply(this, arguments);
  };
  const connect = AudioNode.prototype.connect;
  AudioNode.prototype.connect = function (target) {
    if (this instanceof AudioBufferSourceNode) this.__kelGain = target;
    return connect.apply(this, arguments);
  };
  const start = AudioBufferSourceNode.prototype.start;
  AudioBufferSourceNode.prototype.start = function () {
    const data = this.buffer.getChannelData(0);
    // The pitch from the zero crossings of the sound's loudest stretch.
    let peak = 0, peakAt = 0;
    for (let i = 0; i < data.length; i++) if (Math.abs(data[i]) > peak) { peak = Math.abs(data[i]); peakAt = i; }
    const from = Math.max(0, peakAt - 2400), to = Math.min(data.length, peakAt + 2400);
    let crossings = 0;
    for (let i = from + 1; i < to; i++) if ((data[i - 1] < 0) !== (data[i] < 0)) crossings++;
    log.starts.push({
      at: performance.now(), state: this.context.state, seconds: this.buffer.duration, peak,
      pitch: crossings / 2 / ((to - from) / this.buffer.sampleRate),
      gain: this.__kelGain && this.__kelGain.gain ? this.__kelGain.gain.value : null,
    });
    return start.apply(this, arguments);
  };
}

const audio = (page) => page.evaluate(() => ({
  resumes: window.__kelAudio.resumes.filter((r) => r.state === 'suspended').length,
  starts: window.__kelAudio.starts,
  state: window.Module.kelmiroAudio && window.Module.kelmiroAudio.context
    ? window.Module.kelmiroAudio.context.state : 'none',
}));

// Moves the focus from option 0 (where every question starts) onto the option and answers.
async function press(page, option) {
  if (option % 2 === 1) await page.keyboard.press('ArrowRight');
  if (option >= 2) await page.keyboard.press('ArrowDown');
  await page.keyboard.press('Enter');
}

withServerAndBrowser('the sounds in the browser', (env) => {

  test('the first key makes the audio; a right and a wrong answer each start their own sound', async () => {
    const { page, problems } = await env.open({ init: audioRecorder });
    await waitForState(page, isMenu);
    // Opening the sound output holds the page: nothing opens it before a person acts.
    await page.waitForTimeout(300);
    assert.deepEqual(await page.evaluate(() => window.__kelAudio.created), [], 'an audio context made at start');
    let heard = await audio(page);
    assert.equal(heard.state, 'none');
    assert.equal(heard.starts.length, 0, 'a sound before any answer');

    await page.focus('#canvas');
    await page.keyboard.press('Space');
    let { state, index } = await waitForState(page, isQuestion(1, 1));
    await page.waitForTimeout(200);
    const created = await page.evaluate(() => window.__kelAudio.created);
    assert.equal(created.length, 1, 'one audio context, made by the first key');
    assert.equal(created[0].touched, true, 'the audio context was made before the person acted');
    heard = await audio(page);
    assert.equal(heard.state, 'running', 'the audio context is not running after the first key');
    assert.equal(heard.starts.length, 0, 'a question alone is silent');

    const pitches = {};
    for (const [q, right] of [[1, true], [2, false], [3, false], [4, true]]) {
      if (q > 1) ({ state, index } = await waitForState(page, isQuestion(1, q), { after: index }));
      const before = (await audio(page)).starts.length;
      await press(page, right ? correctOption(state) : (correctOption(state) + 1) % 4);
      const feedback = await waitForState(page, (s) => s.toastText !== '', { after: index });
      assert.equal(feedback.state.toastText, right ? CORRECT : WRONG);
      index = feedback.index;
      heard = await audio(page);
      assert.equal(heard.starts.length, before + 1, `question ${q}: one sound for the answer`);
      const sound = heard.starts.at(-1);
      assert.equal(sound.state, 'running');
      assert.ok(sound.seconds <= 0.8 && sound.seconds > 0.2, `a sound of ${sound.seconds} s`);
      assert.ok(sound.peak <= 0.2512, `a peak of ${sound.peak}`);
      assert.ok(Math.abs(sound.gain - 0.5623) < 1e-3, `the middle volume step plays at ${sound.gain}`);
      if (right) assert.ok(sound.pitch > 600, `a right answer's sound at ${sound.pitch} Hz`);
      else assert.ok(sound.pitch < 400, `a wrong answer's sound at ${sound.pitch} Hz`);
      (pitches[right] ??= []).push(sound.seconds);
    }
    // The same sound each time for the same kind of answer, another for the other kind.
    assert.equal(new Set(pitches[true]).size, 1);
    assert.equal(new Set(pitches[false]).size, 1);
    assert.notEqual(pitches[true][0], pitches[false][0]);

    // The last answer of the level, then its summary's own sound.
    ({ state, index } = await waitForState(page, isQuestion(1, 5), { after: index }));
    await press(page, correctOption(state));
    await waitForState(page, (s) => s.modalVisible, { after: index });
    await page.waitForTimeout(100);
    heard = await audio(page);
    assert.equal(heard.starts.length, 6);
    assert.ok(!new Set([...pitches[true], ...pitches[false]]).has(heard.starts[5].seconds), 'the level end sounds as an answer');
    noProblems(problems);
  });

  test('with sound off nothing starts, and the setting is kept for the next visit', async () => {
    const { context, page, problems } = await env.open({ init: audioRecorder });
    await waitForState(page, isMenu);
    assert.deepEqual(await senses(page), { sound: 1, volume: 2, reading: 0, reading_speed: 2 }, 'sound on, reading off');
    assert.equal(await page.evaluate(async (values) => JSON.parse(await window.Module.kelmiro.changeSenses(JSON.stringify(values))), heardOnly), true);
    assert.deepEqual(await senses(page), heardOnly);

    for (const visit of ['this visit', 'after a reload']) {
      if (visit !== 'this visit') {
        await page.waitForTimeout(500);  // the browser's storage takes the copy in the background
        await page.reload();
        await waitForState(page, isMenu);
        assert.deepEqual(await senses(page), heardOnly, visit);
      }
      await page.focus('#canvas');
      await page.keyboard.press('Space');
      const { state, index } = await waitForState(page, isQuestion(1, 1));
      await press(page, correctOption(state));
      await waitForState(page, (s) => s.toastText !== '', { after: index });
      await page.waitForTimeout(200);
      const heard = await audio(page);
      assert.equal(heard.starts.length, 0, `${visit}: a sound with sound off`);
      await page.keyboard.press('Escape');
      await waitForState(page, isMenu, { after: index });
    }
    noProblems(problems);
    await context.close();
  });

  test('the settings dialog shows what is set and its buttons change it for the next answer', async () => {
    const { page, problems } = await env.open({ init: audioRecorder });
    await waitForState(page, isMenu);
    const pressed = () => page.evaluate(() => Array.from(
      document.querySelectorAll('#settings-senses button[aria-pressed="true"]'),
      (b) => `${b.dataset.sense}=${b.dataset.value} ${b.textContent}`));
    // S opens the settings from the start screen, also while nobody is set up.
    await page.keyboard.press('s');
    await playersSettled(page);
    assert.ok(await page.isVisible('#settings-senses'));
    assert.deepEqual(await page.evaluate(() => Array.from(document.querySelectorAll('#settings-senses h3'), (h) => h.textContent)),
      ['소리', '읽어 주기']);
    assert.deepEqual(await pressed(), ['sound=1 켜기', 'volume=2 보통', 'reading=0 끄기', 'speed=2 보통']);
    // Each row's heading names it, each group of buttons is labelled, each button has its id.
    assert.deepEqual(await page.evaluate(() => Array.from(document.querySelectorAll('#settings-senses section'), (row) => [
      document.getElementById(row.getAttribute('aria-labelledby')).textContent,
      Array.from(row.querySelectorAll('[role="group"]'), (g) =>
        [g.getAttribute('aria-label'), Array.from(g.querySelectorAll('button'), (b) => `${b.id} ${b.textContent}`)]),
    ])), [
      ['소리', [['소리', ['sense-sound-on 켜기', 'sense-sound-off 끄기']],
        ['소리 크기', ['sense-volume-1 작게', 'sense-volume-2 보통', 'sense-volume-3 크게']]]],
      ['읽어 주기', [['읽어 주기', ['sense-reading-on 켜기', 'sense-reading-off 끄기']],
        ['읽는 빠르기', ['sense-speed-1 느리게', 'sense-speed-2 보통', 'sense-speed-3 빠르게']]]],
    ]);

    const cases = [
      // [button, pressed after, the settings after (sound, volume, reading, speed), the gain
      // of the next answer's sound or null]
      ['[data-sense="sound"][data-value="0"]', ['sound=0 끄기', 'volume=2 보통', 'reading=0 끄기', 'speed=2 보통'], [0, 2, 0, 2], null],
      ['[data-sense="speed"][data-value="3"]', ['sound=0 끄기', 'volume=2 보통', 'reading=0 끄기', 'speed=3 빠르게'], [0, 2, 0, 3], null],
      ['[data-sense="volume"][data-value="3"]', ['sound=1 켜기', 'volume=3 크게', 'reading=0 끄기', 'speed=3 빠르게'], [1, 3, 0, 3], 1],
      ['[data-sense="volume"][data-value="1"]', ['sound=1 켜기', 'volume=1 작게', 'reading=0 끄기', 'speed=3 빠르게'], [1, 1, 0, 3], 0.3162],
    ];
    let after = 0;
    for (const [button, expected, [sound, volume, reading, speed], gain] of cases) {
      if (!(await page.isVisible('#settings'))) await page.keyboard.press('s');
      await page.click(`#settings-senses ${button}`);
      await answered(page);
      assert.deepEqual(await pressed(), expected, button);
      assert.deepEqual(await senses(page), { sound, volume, reading, reading_speed: speed }, button);
      await page.click('#settings-close');
      // One answer with the settings now in force.
      const before = (await audio(page)).starts.length;
      await page.click('#start-button');
      const { state, index } = await waitForState(page, isQuestion(1, 1), { after });
      await press(page, correctOption(state));
      await waitForState(page, (s) => s.toastText !== '', { after: index });
      await page.waitForTimeout(100);
      const starts = (await audio(page)).starts;
      if (gain === null) assert.equal(starts.length, before, `${button}: a sound with sound off`);
      else {
        assert.equal(starts.length, before + 1, button);
        assert.ok(Math.abs(starts.at(-1).gain - gain) < 1e-3, `${button}: played at ${starts.at(-1).gain}`);
      }
      await page.keyboard.press('Escape');
      ({ index: after } = await waitForState(page, isMenu, { after: index }));
    }
    noProblems(problems);
  });
});
