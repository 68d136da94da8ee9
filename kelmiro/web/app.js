// The host page of Kelmiro's browser build. The game (kelmiro.js) draws shapes on the
// canvas; this page shows every text. The two meet in two globals and one object:
//   window.__tamberGameUi        set here: focusCanvas(), consumeAction(), setState(jsonText)
//   window.__tamberCanvasMetrics set here: the canvas's displayed box, the last pointer
//                                position and the client area's size, in CSS pixels
//   window.Module.kelmiro        the game's calls for the page and the page's ones for the
//                                game (onReading, onStoreRefused, wakesGame), all in JSON text: page_bridge.cpp lists them
// window.Module is the game's: how it loads is set here (onAbort, instantiateWasm).
// The page's other scripts hear each new state from here ('kelmiro-state' on the
// document) and share their helpers in window.KelmiroPage (ask and readFile here,
// download.js, zip.js, layers.js). Every text from the game goes into the page with
// textContent, never as HTML. The page's own texts come from texts.js as well
// (KELMIRO_PAGE_TEXTS), by key.
(function () {
  'use strict';

  var GAME_WIDTH = 1440;
  var GAME_HEIGHT = 900;
  var TEXTS = window.KELMIRO_TEXTS || { title: 'Kelmiro', subtitle: '', keys: {}, licenseText: '' };
  var PAGE_TEXTS = window.KELMIRO_PAGE_TEXTS || {};

  function pageText(key) { return PAGE_TEXTS[key] || ''; }

  // The program's code, compiled as it arrives; a server that sends the file under
  // another type gets it compiled from its bytes.
  var compiled = fetch('kelmiro.wasm', { credentials: 'same-origin' }).then(function (response) {
    if (!response.ok) throw new Error('HTTP ' + response.status);
    function fromBytes() { return response.arrayBuffer().then(function (bytes) { return WebAssembly.compile(bytes); }); }
    if (!WebAssembly.compileStreaming) return fromBytes();
    var copy = response.clone();
    return WebAssembly.compileStreaming(copy).catch(fromBytes);
  });
  // Reported once the program asks for its code (instantiateWasm); until then unheard.
  compiled.catch(function () {});

  function byId(id) { return document.getElementById(id); }

  // ---- The game's calls (Module.kelmiro): JSON text both ways ----

  window.Module = window.Module || {};
  // Kept on the game's object before the game runs: it adds its calls beside the page's.
  var game = window.Module.kelmiro = window.Module.kelmiro || {};
  var page = window.KelmiroPage = window.KelmiroPage || {};
  // The answer of the game's call `name` to `request`, as a value (a promise of one for
  // a change); null while the game does not run.
  page.ask = function (name, request) {
    if (typeof game[name] !== 'function') return null;
    var answer = game[name](request === undefined ? undefined : JSON.stringify(request));
    return answer && typeof answer.then === 'function' ? answer.then(JSON.parse) : JSON.parse(answer);
  };
  // A file of the game's storage as its bytes, or null.
  page.readFile = function (path) {
    return typeof game.readFile === 'function' ? game.readFile(JSON.stringify(path)) : null;
  };

  var stage = byId('stage');
  var canvas = byId('canvas');
  var layer = byId('layer');
  var hud = byId('hud');
  var hudLeft = hud.querySelector('.hud-left');
  var hudCenter = hud.querySelector('.hud-center');
  var hudRight = hud.querySelector('.hud-right');
  var blocks = byId('blocks');
  var toast = byId('toast');
  var menu = byId('menu');
  var startButton = byId('start-button');
  var downloadButton = byId('download-button');
  var downloadStatus = byId('download-status');
  var modal = byId('modal');
  var modalKicker = byId('modal-kicker');
  var modalTitle = byId('modal-title');
  var modalBody = byId('modal-body');
  var modalLines = byId('modal-lines');
  var modalGuide = byId('modal-guide');
  var modalPrimary = byId('modal-primary');
  var modalSecondary = byId('modal-secondary');
  var loading = byId('loading');
  var loadingText = byId('loading-text');
  var retryButton = byId('retry-button');
  var guideButton = byId('guide-button');
  var leaveButton = byId('leave-button');
  var confirmBox = byId('confirm');
  var confirmLeave = byId('confirm-leave');
  var confirmStay = byId('confirm-stay');

  // ---- Canvas metrics: kept current for the game's pointer mapping ----

  var metrics = {
    left: 0, top: 0, width: 0, height: 0,
    viewportWidth: window.innerWidth, viewportHeight: window.innerHeight
  };
  window.__tamberCanvasMetrics = metrics;

  function measure() {
    var box = canvas.getBoundingClientRect();
    metrics.left = box.left;
    metrics.top = box.top;
    metrics.width = box.width;
    metrics.height = box.height;
    metrics.viewportWidth = document.documentElement.clientWidth || window.innerWidth;
    metrics.viewportHeight = document.documentElement.clientHeight || window.innerHeight;
    // The layer keeps the game's pixels; one scale maps them onto the displayed canvas.
    layer.style.setProperty('--scale', String(box.width / GAME_WIDTH));
  }

  function recordPointer(x, y) {
    metrics.clientX = x;
    metrics.clientY = y;
  }

  // Capture phase: the position is recorded before anything else sees the event.
  ['pointerdown', 'pointermove', 'mousedown', 'mousemove'].forEach(function (type) {
    window.addEventListener(type, function (e) { recordPointer(e.clientX, e.clientY); }, true);
  });
  ['touchstart', 'touchmove'].forEach(function (type) {
    window.addEventListener(type, function (e) {
      var t = e.changedTouches && e.changedTouches[0];
      if (t) recordPointer(t.clientX, t.clientY);
    }, { capture: true, passive: true });
  });
  window.addEventListener('resize', measure);
  window.addEventListener('scroll', measure, true);
  if (window.ResizeObserver) new ResizeObserver(measure).observe(stage);
  measure();

  // ---- Input that belongs to the page, not the game ----

  var current = null;  // the last state the game handed over, parsed

  // While the page's menu or a dialog takes presses, none reaches the canvas.
  ['mousedown', 'touchstart', 'pointerdown'].forEach(function (type) {
    stage.addEventListener(type, function (e) {
      if (current && current.blockPointer && e.target === canvas) {
        e.stopPropagation();
        if (e.cancelable) e.preventDefault();
      }
    }, { capture: true, passive: false });
  });

  // One key press acts once: Space or Enter on one of the page's buttons presses that
  // button and must not also reach the game, which listens on the window.
  document.addEventListener('keydown', function (e) {
    // The question under the confirmation waits: no key reaches the game, Esc says "stay".
    if (!confirmBox.hidden) {
      if (e.key === 'Escape' || e.key === 'Esc') closeConfirm();
      var onButton = e.target && e.target.closest && e.target.closest('button');
      if (e.key !== 'Tab' && !onButton) e.preventDefault();
      e.stopPropagation();
      return;
    }
    var t = e.target;
    if (!t || !t.closest) return;
    var key = e.key;
    var activates = key === ' ' || key === 'Enter' || key === 'Spacebar';
    if (activates && t.closest('button')) { e.stopPropagation(); return; }
    // The guide text scrolls with the arrow keys while it has the focus.
    var scrolls = /^(Arrow(Up|Down)|Page(Up|Down)|Home|End| )$/.test(key);
    if (scrolls && t === modalGuide) e.stopPropagation();
  }, true);

  // ---- window.__tamberGameUi: what the game calls ----

  var pendingAction = null;

  function press(action) {
    // One pending action: a second press before the game has looked is the same press.
    if (action && pendingAction === null) pendingAction = action;
    // The game may be asleep on an unchanging screen; the action wakes it.
    if (typeof game.wake === 'function') game.wake();
  }

  // press() wakes the game with each action, so it may sleep on a still screen.
  game.wakesGame = function () { return 'true'; };

  window.__tamberGameUi = {
    focusCanvas: function () {
      try { canvas.focus({ preventScroll: true }); } catch (e) { canvas.focus(); }
    },
    consumeAction: function () {
      var action = pendingAction;
      pendingAction = null;
      return action;
    },
    setState: function (text) {
      var state;
      try { state = JSON.parse(text); } catch (e) { return; }
      render(state);
    }
  };

  startButton.addEventListener('click', function () { press('start'); });

  // The game has no action for the guide or for leaving a level, and the fixed list of
  // actions stays as it is: these buttons hand the game the very keys it reads, I and
  // Esc, so the state change and the session row are the keyboard's own.
  function sendKey(key, code) {
    window.dispatchEvent(new KeyboardEvent('keydown', { key: key, code: code, bubbles: true, cancelable: true }));
  }
  guideButton.addEventListener('click', function () { sendKey('i', 'KeyI'); });

  var focusBeforeConfirm = null;
  function closeConfirm() {
    if (confirmBox.hidden) return;
    confirmBox.hidden = true;
    if (focusBeforeConfirm && document.contains(focusBeforeConfirm)) focusBeforeConfirm.focus({ preventScroll: true });
    else window.__tamberGameUi.focusCanvas();
    focusBeforeConfirm = null;
  }
  leaveButton.addEventListener('click', function () {
    focusBeforeConfirm = document.activeElement;
    confirmBox.hidden = false;
    confirmStay.focus({ preventScroll: true });
  });
  confirmStay.addEventListener('click', closeConfirm);
  confirmLeave.addEventListener('click', function () {
    var leave = current && current.hudVisible;
    closeConfirm();
    if (leave) sendKey('Escape', 'Escape');
  });
  // ---- A browser that refuses to store: the rows are only in the download now ----

  game.onStoreRefused = function () { byId('store-refused').hidden = false; };

  // ---- Reading aloud: the "다시 듣기" button, and whether the browser has a Korean voice ----

  var reading = byId('reading');
  var readAgainButton = byId('read-again-button');
  var readingUnavailable = byId('reading-unavailable');
  // What the game last said: reading on or off, a question on the screen or not.
  var readingShown = { on: false, question: false };
  function koreanVoice() {
    var synth = window.speechSynthesis;
    return !!synth && synth.getVoices().some(function (v) { return String(v.lang).split(/[-_]/)[0].toLowerCase() === 'ko'; });
  }
  function renderReading() {
    var voice = koreanVoice();
    // For whoever looks from outside (the browser tests do); nothing on the page reads it.
    document.documentElement.dataset.koreanVoice = voice ? 'yes' : 'no';
    reading.hidden = !(readingShown.on && readingShown.question);
    readAgainButton.hidden = !voice;
    readingUnavailable.hidden = voice;
  }
  game.onReading = function (json) {
    var said = JSON.parse(json);
    if (said) readingShown = { on: !!said.on, question: !!said.question };
    renderReading();
  };
  // Voices arrive after the page has loaded, when the system's speech service answers.
  if (window.speechSynthesis) window.speechSynthesis.addEventListener('voiceschanged', renderReading);
  // The game's own key for it, R; the focus goes back to the board for the answer.
  readAgainButton.addEventListener('click', function () {
    sendKey('r', 'KeyR');
    window.__tamberGameUi.focusCanvas();
  });
  renderReading();

  modalPrimary.addEventListener('click', function () { press(modalPrimary.dataset.action); });
  modalSecondary.addEventListener('click', function () { press(modalSecondary.dataset.action); });

  // ---- Drawing what the game handed over ----

  function strings(list) { return Array.isArray(list) ? list.map(String) : []; }

  function setLines(element, lines) {
    element.replaceChildren();
    strings(lines).forEach(function (line, i) {
      if (i > 0) element.appendChild(document.createElement('br'));
      element.appendChild(document.createTextNode(line));
    });
  }

  function px(value) { return (Number(value) || 0) + 'px'; }

  function renderBlocks(list) {
    blocks.replaceChildren();
    (Array.isArray(list) ? list : []).forEach(function (b) {
      var el = document.createElement('div');
      el.className = 'block';
      el.style.left = px(b.x);
      el.style.top = px(b.y);
      el.style.width = px(b.w);
      el.style.height = px(b.h);
      el.style.padding = px(b.paddingY) + ' ' + px(b.paddingX);
      if (b.fontSize !== undefined) el.style.fontSize = px(b.fontSize);
      if (b.fontWeight !== undefined) el.style.fontWeight = String(b.fontWeight);
      if (typeof b.color === 'string') el.style.color = b.color;
      if (typeof b.bgColor === 'string') el.style.backgroundColor = b.bgColor;
      if (typeof b.borderColor === 'string') el.style.border = '2px solid ' + b.borderColor;
      if (b.lineHeight !== undefined) el.style.lineHeight = String(b.lineHeight);
      el.textContent = String(b.text === undefined ? '' : b.text);
      blocks.appendChild(el);
    });
  }

  function sameLines(a, b) { return strings(a).join('\n') === strings(b).join('\n'); }

  // Whether the feedback on show is for a right answer. The feedback's header already
  // counts the answer, so a right one leaves the score, in the right lines, changed from
  // the question's own state, which always comes just before it.
  var feedbackRight = false;
  function judgeFeedback(was, state) {
    if (!state.toastText) feedbackRight = false;
    else if (!(was && was.toastText)) feedbackRight = !!was && !sameLines(was.rightLines, state.rightLines);
    return feedbackRight;
  }

  function renderToast(text, right) {
    var box = toast.firstElementChild;
    if (!text) {
      toast.replaceChildren();
      return;
    }
    if (!box) {
      box = document.createElement('span');
      box.className = 'toast-box';
      toast.appendChild(box);
    }
    box.textContent = text;
    box.classList.toggle('wrong', !right);
  }

  function setButton(button, action, label) {
    button.hidden = !action;
    button.dataset.action = action || '';
    button.textContent = label || '';
  }

  function renderModal(state) {
    modalKicker.textContent = state.modalKicker || '';
    modalTitle.textContent = state.modalTitle || '';
    modalBody.textContent = state.modalBody || '';
    modalLines.replaceChildren();
    strings(state.modalLines).forEach(function (line) {
      var li = document.createElement('li');
      li.textContent = line;
      modalLines.appendChild(li);
    });
    // The guide's text is not sent; the page has the game's own copy. The guide is the
    // one dialog with nothing of its own to list and no way on but back to the menu
    // (the game-complete dialog always lists the run's total).
    var isGuide = !!state.modalVisible && strings(state.modalLines).length === 0 &&
                  state.primaryAction === 'menu' && !state.secondaryAction;
    modalGuide.hidden = !isGuide;
    if (isGuide && modalGuide.textContent !== TEXTS.licenseText) modalGuide.textContent = TEXTS.licenseText;
    setButton(modalPrimary, state.primaryAction, state.primaryLabel);
    setButton(modalSecondary, state.secondaryAction, state.secondaryLabel);
  }

  function render(state) {
    var was = current;
    current = state;
    loading.hidden = true;

    hud.hidden = !state.hudVisible;
    // A level that ended meanwhile has nothing left to leave.
    if (!state.hudVisible) closeConfirm();
    setLines(hudLeft, state.leftLines);
    hudCenter.textContent = state.centerLine || '';
    setLines(hudRight, state.rightLines);
    renderBlocks(state.contentBlocks);
    renderToast(state.toastText || '', judgeFeedback(was, state));

    menu.hidden = !state.menuVisible;
    modal.hidden = !state.modalVisible;
    renderModal(state);

    // Keyboard focus follows what is on top: the menu's start button, the dialog's
    // main button, or the canvas once neither is shown.
    var menuOpened = state.menuVisible && !(was && was.menuVisible);
    var modalOpened = state.modalVisible && (!(was && was.modalVisible) || was.modalTitle !== state.modalTitle);
    if (menuOpened) {
      downloadStatus.textContent = '';
      startButton.focus({ preventScroll: true });
    } else if (modalOpened && !modalPrimary.hidden) {
      modalPrimary.focus({ preventScroll: true });
    } else if (!state.menuVisible && !state.modalVisible && document.activeElement !== canvas &&
               (document.activeElement === document.body || stage.contains(document.activeElement))) {
      window.__tamberGameUi.focusCanvas();
    }
    // The page's other parts (players.js) follow the game's screens from here; one that
    // loads later starts from the state of that moment.
    page.state = state;
    if (menuOpened) playersAtStart();
    document.dispatchEvent(new CustomEvent('kelmiro-state', { detail: { state: state, was: was } }));
  }

  // ---- The players, the settings and their dialogs: loaded when first wanted ----

  // The files of that part in their order, as index.html's template names them; once
  // loaded, players.js opens its screens (page.players).
  var playersPart = page.playersLoaded = null;
  page.loadPlayers = function () {
    if (playersPart) return playersPart;
    var loads = Array.prototype.map.call(byId('players-part').content.querySelectorAll('link[href], script[src]'), function (named) {
      var el;
      if (named.tagName === 'LINK') {
        el = document.createElement('link');
        el.rel = 'stylesheet';
        el.href = named.getAttribute('href');
      } else {
        el = document.createElement('script');
        el.src = named.getAttribute('src');
        // Run in the order named, each as soon as it is there.
        el.async = false;
      }
      return new Promise(function (resolve, reject) {
        el.addEventListener('load', resolve);
        el.addEventListener('error', reject);
        (named.tagName === 'LINK' ? document.head : document.body).appendChild(el);
      });
    });
    playersPart = Promise.all(loads).catch(function (error) {
      // Without a network and without a kept copy: the next wish tries again.
      playersPart = page.playersLoaded = null;
      throw error;
    });
    // For whoever looks from outside (the browser tests wait for it); null until wanted.
    page.playersLoaded = playersPart;
    return playersPart;
  };
  function withPlayers(then) {
    page.loadPlayers().then(function () { then(page.players); }, function () {});
  }

  // A household with players, or an address that asks for the chooser, sees it first.
  function playersAtStart() {
    if (page.players) return;
    var list = page.ask('players', { call: 'state' });
    if ((list && list.players && list.players.length > 0) || location.hash === '#players') page.loadPlayers();
  }
  window.addEventListener('hashchange', function () {
    if (!page.players && location.hash === '#players' && current && current.menuVisible) page.loadPlayers();
  });
  // The ways into the settings before players.js has them: its button, and S on the start screen.
  byId('settings-button').addEventListener('click', function () {
    if (!page.players) withPlayers(function (players) { players.openSettings(); });
  });
  document.addEventListener('keydown', function (e) {
    if (page.players || !current || !current.menuVisible || e.ctrlKey || e.altKey || e.metaKey) return;
    if (!(e.code === 'KeyS' || e.key === 's' || e.key === 'S')) return;
    if (e.target && e.target.closest && e.target.closest('input, textarea')) return;
    e.stopPropagation();
    e.preventDefault();
    withPlayers(function (players) { if (current && current.menuVisible) players.openSettings(); });
  }, true);

  // ---- The page's texts: its own by key, the menu's from the game's own texts ----

  Array.prototype.forEach.call(document.querySelectorAll('[data-text]'), function (el) {
    el.textContent = pageText(el.dataset.text);
  });
  Array.prototype.forEach.call(document.querySelectorAll('[data-label]'), function (el) {
    el.setAttribute('aria-label', pageText(el.dataset.label));
  });
  // The button that opens the guide bears the guide's own title.
  guideButton.textContent = TEXTS.keys.license_title || '';
  byId('menu-title').textContent = TEXTS.title || '';
  byId('menu-subtitle').textContent = TEXTS.subtitle || '';
  var basis = TEXTS.keys.paper_basis;
  byId('menu-basis').textContent = basis && basis !== 'paper_basis' ? basis : '';

  // ---- Session rows for a caregiver: the CSV file out of the browser, unchanged ----

  downloadButton.addEventListener('click', function () {
    var file = page.ask('sessionFile');
    var bytes = file ? page.readFile(file.path) : null;
    // A player's file is saved under a name that ends with the player's name.
    var name = file ? String(file.name) : 'sessions.csv';
    page.download(bytes && bytes.length ? new Blob([bytes], { type: 'text/csv' }) : null, name, downloadStatus);
  });

  // The caregivers' report brings its own files; they load on its first opening only.
  byId('report-button').addEventListener('click', function () {
    if (window.KelmiroReportPage) return window.KelmiroReportPage.open();
    var script = document.createElement('script');
    script.src = 'report/report_page.js';
    document.head.appendChild(script);
  });

  // ---- Loading the game ----

  var hasFailed = false;
  function failed(offline) {
    if (hasFailed) return;
    hasFailed = true;
    loading.hidden = false;
    loading.classList.add('failed');
    loadingText.textContent = pageText(offline ? 'loadFailedOffline' : 'loadFailed');
    retryButton.hidden = false;
    retryButton.focus({ preventScroll: true });
  }
  retryButton.addEventListener('click', function () { location.reload(); });

  window.Module.onAbort = function () { failed(navigator.onLine === false); };
  // The program's own loader leaves a download that fails on the network unanswered;
  // this one reports every failure. The program's code is fetched and compiled from here
  // on, while kelmiro.js still loads, so that both are ready together.
  window.Module.instantiateWasm = function (imports, receive) {
    compiled
      .then(function (module) {
        return WebAssembly.instantiate(module, imports).then(function (instance) { receive(instance, module); });
      })
      .catch(function () { failed(navigator.onLine === false); });
    return {};
  };
  var script = document.querySelector('script[src="kelmiro.js"]');
  if (script) script.addEventListener('error', function () { failed(navigator.onLine === false); });

  // ---- Offline: the files kept by sw.js; the session file kept by the browser ----

  if ('serviceWorker' in navigator && window.isSecureContext) {
    window.addEventListener('load', function () {
      navigator.serviceWorker.register('sw.js').catch(function () {});
    });
  }
  // The session file lives in the site's storage; asked to keep it, the browser does
  // not clear it when space runs short. A refusal changes nothing else.
  if (navigator.storage && navigator.storage.persist) navigator.storage.persist().catch(function () {});
})();
