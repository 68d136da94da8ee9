// The caregivers' report over the game's page in the browser build. The page loads this
// file on the first press of its report button; this file then loads the view's style
// and scripts and the reader (report_reader.js/.wasm), hands the reader the bytes that
// the CSV downloads would save (the session file and the answers file beside it), and
// shows the view. The game itself is left alone.
(function () {
  'use strict';

  // A second press while this file was still loading brings it in twice: open the first.
  if (window.KelmiroReportPage) {
    window.KelmiroReportPage.open();
    return;
  }

  // The buttons and lines that the game's page shows too come from its texts (texts.js).
  var PAGE_TEXTS = window.KELMIRO_PAGE_TEXTS || {};
  function pageText(key) { return PAGE_TEXTS[key] || ''; }
  // The page's own loading line, written in index.html to show before any script runs.
  var loadingLine = document.getElementById('loading-text');
  var loadingWords = loadingLine ? loadingLine.textContent : '';

  var here = (document.currentScript && document.currentScript.src) || 'report/report_page.js';
  function near(name) { return new URL(name, here).href; }

  function load(tag, attrs) {
    return new Promise(function (resolve, reject) {
      var node = document.createElement(tag);
      for (var k in attrs) node[k] = attrs[k];
      node.onload = resolve;
      node.onerror = function () { reject(new Error('could not load ' + (attrs.src || attrs.href))); };
      document.head.appendChild(node);
    });
  }

  // The reader's module is fetched beside its script rather than after it.
  var wasm = fetch(near('report_reader.wasm')).then(function (response) {
    if (!response.ok) throw new Error('could not load report_reader.wasm');
    return response.arrayBuffer();
  });
  var ready = Promise.all([
    wasm,
    load('link', { rel: 'stylesheet', href: near('report_view.css') }),
    load('link', { rel: 'stylesheet', href: near('report_page.css') }),
    // The view needs the rules when it runs: the two run in this order.
    load('script', { src: near('report_rules.js'), async: false }),
    load('script', { src: near('report_view.js'), async: false }),
    load('script', { src: near('report_reader.js') })
  ]).then(function (loaded) {
    return window.KelmiroReportReader({ wasmBinary: loaded[0], locateFile: function (name) { return near(name); } });
  });

  // The file goes to the reader in pieces of about this size, each ending at a line end.
  var PIECE = 256 * 1024;

  function pieceEnd(bytes, from) {
    var at = Math.min(bytes.length, from + PIECE);
    while (at < bytes.length && bytes[at] !== 10 && bytes[at] !== 13) at++;
    if (at < bytes.length && bytes[at] === 13 && bytes[at + 1] === 10) at++;
    return Math.min(bytes.length, at + 1);
  }

  // One file read by the reader's calls `kind` (report: the session file, answers: the
  // answers file): what its end says, with each column copied out of the reader's memory,
  // which its next read reuses.
  function readFile(reader, kind, bytes) {
    var size = bytes ? bytes.length : 0;
    var at = reader._malloc(Math.max(1, size));
    if (size) reader.HEAPU8.set(bytes, at);
    try {
      reader['_kelmiro_' + kind + '_begin'](size);
      for (var from = 0; from < size;) {
        var end = pieceEnd(bytes, from);
        reader['_kelmiro_' + kind + '_add'](at + from, end - from);
        from = end;
      }
      var data = JSON.parse(reader.UTF8ToString(reader['_kelmiro_' + kind + '_end']()));
      var column = reader['_kelmiro_' + kind + '_column'];
      data.columns = data.fields.map(function (name, i) {
        return new Float64Array(reader.HEAPU8.buffer, column(i), data.rows).slice();
      });
      return data;
    } finally {
      reader._free(at);
    }
  }

  // The view's records ({fields, columns, statuses, unreadable}) with the answers beside
  // them ({fields, columns, unreadable}) when the answers file holds anything.
  function records(reader, bytes, answerBytes) {
    var data = readFile(reader, 'report', bytes);
    data.now = null;
    if (answerBytes && answerBytes.length) data.answers = readFile(reader, 'answers', answerBytes);
    return data;
  }

  // ---- The screen that holds the view ----

  var screen = document.createElement('section');
  screen.id = 'report-screen';
  screen.className = 'report-screen';
  screen.hidden = true;
  screen.setAttribute('role', 'dialog');
  screen.setAttribute('aria-modal', 'true');
  screen.setAttribute('aria-label', '켈미로 기록');
  var bar = document.createElement('div');
  bar.className = 'report-bar';
  function barButton(id, text, action) {
    var b = document.createElement('button');
    b.id = id;
    b.type = 'button';
    b.className = 'report-bar-button';
    b.textContent = text;
    b.addEventListener('click', action);
    bar.appendChild(b);
    return b;
  }
  var closeButton = barButton('report-close', pageText('close'), close);
  barButton('report-download', pageText('download'), function () {
    var download = document.getElementById('download-button');
    if (download) download.click();
  });
  // The answers file beside it, whose times the report shows.
  barButton('report-download-answers', pageText('downloadAnswers'), function () {
    var page = window.KelmiroPage;
    var file = page.ask('answersFile');
    var bytes = file ? page.readFile(file.path) : null;
    page.download(bytes && bytes.length ? new Blob([bytes], { type: 'text/csv' }) : null,
      file ? String(file.name) : 'answers.csv', status);
  });
  barButton('report-print', '인쇄하기', function () { window.print(); });
  var status = document.createElement('p');
  status.id = 'report-status';
  status.className = 'report-status';
  status.setAttribute('role', 'status');
  bar.appendChild(status);
  var root = document.createElement('div');
  root.id = 'report';
  screen.appendChild(bar);
  screen.appendChild(root);
  document.body.appendChild(screen);

  var opener = null;
  // While the report is open no key reaches the game (it listens on the window), wherever
  // the focus went; the keys' own work in the report (scrolling, pressing) goes on.
  window.addEventListener('keydown', function (e) {
    if (screen.hidden) return;
    e.stopPropagation();
    if (e.key === 'Escape') close();
  }, true);

  function close() {
    screen.hidden = true;
    document.documentElement.classList.remove('report-open');
    root.textContent = '';
    if (opener && opener.focus) opener.focus({ preventScroll: true });
  }

  function open() {
    opener = document.activeElement;
    screen.hidden = false;
    document.documentElement.classList.add('report-open');
    root.removeAttribute('data-ready');
    root.textContent = loadingWords;
    closeButton.focus({ preventScroll: true });
    // The files as they are at the press, taken while the report's own files may still be
    // on their way.
    var page = window.KelmiroPage;
    var file = page.ask('sessionFile');
    var answers = page.ask('answersFile');
    var bytes = file ? page.readFile(file.path) : null;
    var answerBytes = answers ? page.readFile(answers.path) : null;
    ready.then(function (reader) {
      var data = records(reader, bytes, answerBytes);
      bytes = answerBytes = null;
      var now = document.documentElement.getAttribute('data-report-now');
      window.KelmiroReport.render(root, data, now);
      root.setAttribute('data-ready', 'true');
    }).catch(function () {
      root.textContent = '기록을 불러오지 못했습니다. 페이지를 새로 고친 뒤 다시 눌러 주세요.';
    });
  }

  window.KelmiroReportPage = { open: open };
  open();
})();
