// Reading aloud in the browser with a real voice: Chromium on Debian's speech-dispatcher
// and espeak-ng, which give it Korean voices, sounding into a null sink. What the page
// hands to speechSynthesis is recorded: the utterances of a question (text, order, a
// Korean voice and language, prices in words), the feedback sentence, the cancel
// before each new question and on leaving, nothing while reading is off, and the
// "다시 듣기" button. A browser without voices shows reading as not available.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';
import {
  WRONG, correctOption, findChromium, isMenu, isQuestion, launchBrowser, noProblems, openGame,
  needs, startServer, stateCount, waitForState,
} from './support.mjs';

const onPath = (program) => spawnSync('sh', ['-c', `command -v ${program}`]).status === 0;
const SPEECH = needs(onPath('speech-dispatcher'), 'speech-dispatcher', 'Debian packages speech-dispatcher, speech-dispatcher-espeak-ng')
  || needs(onPath('pulseaudio'), 'a sound server', 'Debian package pulseaudio');

async function waitForFile(file, ms = 5000) {
  const deadline = Date.now() + ms;
  while (!fs.existsSync(file)) {
    if (Date.now() > deadline) throw new Error(`${file} did not appear`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

// A program for the length of the tests, stopped by its pid: asked, then killed.
function background(command, args, env) {
  const child = spawn(command, args, { env: { ...process.env, ...env }, stdio: 'ignore' });
  return {
    async stop() {
      if (child.exitCode !== null || child.signalCode !== null) return;
      const gone = new Promise((resolve) => child.once('exit', resolve));
      child.kill('SIGTERM');
      const timer = setTimeout(() => child.kill('SIGKILL'), 3000);
      await gone;
      clearTimeout(timer);
    },
  };
}

// A sound server with a null sink and a speech-dispatcher of our own on it, so that the
// browser speaks for real and nothing is left running afterwards.
async function startVoices(dir) {
  const pulseSocket = path.join(dir, 'pulse.sock');
  const speechSocket = path.join(dir, 'speechd.sock');
  const sound = background('pulseaudio', ['-n', '--daemonize=no', '--use-pid-file=no', '--exit-idle-time=-1',
    '--load=module-null-sink sink_name=quiet', `--load=module-native-protocol-unix auth-anonymous=1 socket=${pulseSocket}`],
  { HOME: dir, PULSE_RUNTIME_PATH: dir });
  await waitForFile(pulseSocket);
  fs.mkdirSync(path.join(dir, 'log'), { recursive: true });
  const speech = background('speech-dispatcher', ['-s', '-l', '3', '-L', path.join(dir, 'log'), '-c', 'unix_socket',
    '-S', speechSocket, '-t', '120', '-P', path.join(dir, 'speechd.pid')], { PULSE_SERVER: `unix:${pulseSocket}` });
  await waitForFile(speechSocket);
  return {
    env: { PULSE_SERVER: `unix:${pulseSocket}`, SPEECHD_ADDRESS: `unix_socket:${speechSocket}` },
    async stop() { await speech.stop(); await sound.stop(); },
  };
}

// Installed before the page's scripts: every speak and cancel, and every key pressed.
function speechRecorder() {
  const log = { spoken: [], cancels: [], keys: [] };
  window.__kelSpeech = log;
  const synth = window.speechSynthesis;
  const speak = synth.speak.bind(synth);
  const cancel = synth.cancel.bind(synth);
  synth.speak = (u) => {
    log.spoken.push({ text: u.text, lang: u.lang, voiceLang: u.voice ? u.voice.lang : null, rate: u.rate,
      at: performance.now(), cancels: log.cancels.length });
    return speak(u);
  };
  synth.cancel = () => { log.cancels.push(performance.now()); return cancel(); };
  window.addEventListener('keydown', (e) => log.keys.push({ key: e.key, at: performance.now() }), true);
}

const speechLog = (page) => page.evaluate(() => window.__kelSpeech);

// An amount in words as a person says it: an oracle written apart from the game's own.
function words(n) {
  if (n === 0) return '영';
  const digit = ['', '일', '이', '삼', '사', '오', '육', '칠', '팔', '구'];
  const group = (g) => ['천', '백', '십', ''].map((place, i) => {
    const d = Math.floor(g / 10 ** (3 - i)) % 10;
    return d === 0 ? '' : (d === 1 && place ? '' : digit[d]) + place;
  }).join('');
  const high = Math.floor(n / 10000);
  const low = n % 10000;
  const parts = [];
  if (high) parts.push(high === 1 ? '만' : `${group(high)}만`);
  if (low) parts.push(group(low));
  return parts.join(' ');
}
const spokenMoney = (text) => text.replace(/([\d,]+)원/g, (_, digits) => `${words(Number(digits.replace(/,/g, '')))} 원`);

// As the page's settings do: sound on at the middle step, reading on or off at a speed.
async function readingOn(page, on, speed = 2) {
  await page.waitForFunction(() => window.Module && window.Module.kelmiro && window.Module.kelmiro.changeSenses);
  await page.evaluate(async (values) => JSON.parse(await window.Module.kelmiro.changeSenses(JSON.stringify(values))),
    { sound: 1, volume: 2, reading: on ? 1 : 0, reading_speed: speed });
}

// Waits until the log has at least `count` utterances.
async function waitForSpoken(page, count) {
  await page.waitForFunction((n) => window.__kelSpeech.spoken.length >= n, count, { timeout: 10000 });
  return speechLog(page);
}

const isVisible = (page, selector) => page.locator(selector).isVisible();

describe('reading aloud with a Korean voice', { skip: SPEECH }, () => {
  let dir; let voices; let server; let browser;
  before(async () => {
    dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kelmiro-voices-'));
    voices = await startVoices(dir);
    server = await startServer();
    browser = await chromium.launch({
      executablePath: findChromium(),
      args: ['--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update',
        '--disable-sync', '--disable-quic', '--enable-speech-dispatcher'],
      env: { ...process.env, ...voices.env },
    });
  });
  after(async () => {
    await browser?.close();
    await server?.close();
    await voices?.stop();
    fs.rmSync(dir, { recursive: true, force: true });
  });

  test('a question, its feedback and the next question are read; leaving and turning off stop', async () => {
    const { page, problems } = await openGame(browser, server.url, { init: speechRecorder });
    await page.waitForFunction(() => speechSynthesis.getVoices().some((v) => v.lang.split(/[-_]/)[0] === 'ko'),
      null, { timeout: 15000 });
    await waitForState(page, isMenu);
    assert.equal(await page.evaluate(() => document.documentElement.dataset.koreanVoice), 'yes');

    // Off, as it starts: a question and an answer say nothing, and no button shows.
    await page.focus('#canvas');
    await page.keyboard.press('Space');
    let { state, index } = await waitForState(page, isQuestion(1, 1));
    await page.keyboard.press('r');
    await page.waitForTimeout(300);
    assert.equal((await speechLog(page)).spoken.length, 0, 'spoken with reading off');
    assert.equal(await isVisible(page, '#reading'), false);

    // On: R reads the question on the screen, prompt first, options in display order.
    await readingOn(page, true, 3);
    assert.equal(await isVisible(page, '#read-again-button'), true);
    await page.keyboard.press('r');
    let log = await waitForSpoken(page, 5);
    const texts = state.contentBlocks.map((b) => b.text);
    const expected = [spokenMoney(texts[0]).replace(/\s*\n\s*|\s{2,}/g, ', '), ...texts.slice(1).map(spokenMoney)];
    assert.deepEqual(log.spoken.map((u) => u.text), expected);
    for (const u of log.spoken) {
      assert.match(u.lang, /^ko/i);
      assert.match(u.voiceLang, /^ko/i);
      assert.ok(Math.abs(u.rate - 1.3) < 1e-6, `rate ${u.rate}`);
      assert.doesNotMatch(u.text, /\d/, 'a price left in digits');
    }

    // The answer's feedback sentence, after cancelling the question.
    // A wrong answer, whichever is right: the focus starts on the first option.
    const right = correctOption(state);
    if (right === 0) await page.keyboard.press('ArrowRight');
    await page.keyboard.press('Space');
    ({ index } = await waitForState(page, (s) => s.toastText !== '', { after: index + 1 }));
    log = await waitForSpoken(page, 6);
    assert.equal(log.spoken[5].text, WRONG);
    assert.ok(log.spoken[5].cancels > log.spoken[4].cancels, 'the feedback did not cancel the question');

    // The next question cancels the feedback and is read whole; timed from the key.
    ({ state } = await waitForState(page, isQuestion(1, 2), { after: index + 1 }));
    log = await waitForSpoken(page, 11);
    const next = state.contentBlocks.map((b) => b.text);
    assert.equal(log.spoken[6].text, spokenMoney(next[0]).replace(/\s*\n\s*|\s{2,}/g, ', '));
    assert.deepEqual(log.spoken.slice(7, 11).map((u) => u.text), next.slice(1).map(spokenMoney));
    assert.ok(log.spoken[6].cancels > log.spoken[5].cancels);

    // The page's button reads it again, as R does, and leaves the focus on the board.
    await page.click('#read-again-button');
    log = await waitForSpoken(page, 16);
    assert.deepEqual(log.spoken.slice(11, 16).map((u) => u.text), log.spoken.slice(6, 11).map((u) => u.text));
    assert.equal(await page.evaluate(() => document.activeElement.id), 'canvas');

    // Leaving the level cancels and hides the button.
    const cancels = log.cancels.length;
    await page.keyboard.press('Escape');
    await waitForState(page, isMenu, { after: await stateCount(page) - 1 });
    await page.waitForFunction((n) => window.__kelSpeech.cancels.length > n, cancels);
    assert.equal(await isVisible(page, '#reading'), false);

    // Turned off during a question: cancelled, and the next question says nothing.
    await page.keyboard.press('Space');
    ({ index } = await waitForState(page, isQuestion(1, 1), { after: await stateCount(page) - 1 }));
    const spokenOn = (await waitForSpoken(page, 21)).spoken.length;
    // The frame that shows the question asks for it before the page even receives the state.
    const shownAt = await page.evaluate((i) => window.__kelLog.stamps[i], index);
    const keyAt = (await speechLog(page)).keys.filter((k) => k.key === ' ').at(-1).at;
    const firstAt = (await speechLog(page)).spoken[16].at;
    const before = (await speechLog(page)).cancels.length;
    await readingOn(page, false);
    assert.ok((await speechLog(page)).cancels.length > before, 'turning reading off did not cancel');
    assert.equal(await isVisible(page, '#reading'), false);
    await page.keyboard.press('Space');
    await waitForState(page, (s) => s.toastText !== '', { after: index + 1 });
    await page.waitForTimeout(300);
    assert.equal((await speechLog(page)).spoken.length, spokenOn, 'spoken after reading was turned off');

    console.log(`key pressed on the menu to the question's first speak(): ${(firstAt - keyAt).toFixed(1)} ms; ` +
      `speak() ${(shownAt - firstAt).toFixed(1)} ms before the page received the question's state`);
    assert.ok(firstAt <= shownAt, 'speech was asked for after the question reached the page');
    assert.ok(firstAt - keyAt < 100, `speech requested ${firstAt - keyAt} ms after the key`);
    noProblems(problems);
  });
});

describe('reading aloud without a Korean voice', () => {
  let server; let browser;
  before(async () => {
    server = await startServer();
    // Without --enable-speech-dispatcher, Chromium on Linux has no voices at all.
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
    await server?.close();
  });

  test('the page says reading is not available in Korean, and nothing is spoken', async () => {
    const { page, problems } = await openGame(browser, server.url, { init: speechRecorder });
    await waitForState(page, isMenu);
    assert.equal(await page.evaluate(() => speechSynthesis.getVoices().length), 0);
    assert.equal(await page.evaluate(() => document.documentElement.dataset.koreanVoice), 'no');
    await readingOn(page, true);
    // Nothing shows on the start screen.
    assert.equal(await isVisible(page, '#reading'), false);
    await page.focus('#canvas');
    await page.keyboard.press('Space');
    await waitForState(page, isQuestion(1, 1));
    await page.keyboard.press('r');
    await page.waitForTimeout(300);
    assert.equal((await speechLog(page)).spoken.length, 0);
    assert.equal(await isVisible(page, '#reading-unavailable'), true);
    assert.equal(await isVisible(page, '#read-again-button'), false);
    assert.equal(await page.locator('#reading-unavailable').textContent(),
      '이 기기에는 한국어 음성이 없어 읽어 주기를 쓸 수 없습니다.');
    noProblems(problems);
  });
});
