// The caregivers' report, written once for the desktop report file and the browser page:
// a summary, three charts and the table of sessions, from the records that the C++
// reader made of the session file. Every node is built with createElement(NS) and
// textContent: nothing from the file is ever read as HTML. No network, no other files.
(function (global) {
  'use strict';

  var SVG = 'http://www.w3.org/2000/svg';
  var DAY = 86400000;
  var FIRST_ROWS = 200;
  var MORE_ROWS = 1000;
  // Points drawn as dots only while they can still be told apart.
  var MAX_DOTS = 400;

  // A local time as written, read as if it were UTC: the report compares and places
  // times as they stand in the file and never moves them to another zone.
  function digits(text, at, count) {
    var n = 0;
    for (var i = at; i < at + count; i++) {
      var d = text.charCodeAt(i) - 48;
      if (d < 0 || d > 9) return NaN;
      n = n * 10 + d;
    }
    return n;
  }

  function nominal(text) {
    if (text.length !== 19 || text[4] !== '-' || text[7] !== '-' || text[10] !== 'T' || text[13] !== ':' ||
        text[16] !== ':') return NaN;
    return Date.UTC(digits(text, 0, 4), digits(text, 5, 2) - 1, digits(text, 8, 2),
      digits(text, 11, 2), digits(text, 14, 2), digits(text, 17, 2));
  }

  // A time of the records, YYYYMMDDHHMMSS as one number, as a nominal time. Rows come
  // day by day, so the day's own Date.UTC (the slow part) is kept for the next row.
  var lastDay = NaN, lastDayTime = NaN;
  function nominalPacked(p) {
    var day = Math.floor(p / 1000000);
    var clock = p % 1000000;
    if (day !== lastDay) {
      lastDay = day;
      lastDayTime = Date.UTC(Math.floor(day / 10000), Math.floor(day / 100) % 100 - 1, day % 100);
    }
    return lastDayTime + Math.floor(clock / 10000) * 3600000 + Math.floor(clock / 100) % 100 * 60000 +
      clock % 100 * 1000;
  }

  function localNow(date) {
    return Date.UTC(date.getFullYear(), date.getMonth(), date.getDate(),
      date.getHours(), date.getMinutes(), date.getSeconds());
  }

  // A packed time as the file wrote it, with a space for the T.
  function shown(p) {
    var t = String(p).padStart(14, '0');
    return t.slice(0, 4) + '-' + t.slice(4, 6) + '-' + t.slice(6, 8) + ' ' + t.slice(8, 10) + ':' + t.slice(10, 12) +
      ':' + t.slice(12, 14);
  }
  function shownMinute(p) { return shown(p).slice(0, 16); }

  function grouped(n) {
    var s = String(Math.abs(n));
    var out = '';
    while (s.length > 3) {
      out = ',' + s.slice(-3) + out;
      s = s.slice(0, -3);
    }
    return (n < 0 ? '-' : '') + s + out;
  }

  function percent(share) { return Math.round(share * 100) + '%'; }

  // Sessions from the records' columns, oldest first by start time (the file's order where equal).
  function sessions(data) {
    var at = {};
    data.fields.forEach(function (name, i) { at[name] = data.columns[i]; });
    var started = at.started_at, ended = at.ended_at, status = at.status, seconds = at.duration_seconds;
    var levels = at.levels_cleared, correct = at.correct_actions, wrong = at.wrong_actions, score = at.score;
    var n = started.length;
    var list = new Array(n);
    for (var i = 0; i < n; i++) {
      var c = correct[i], w = wrong[i];
      list[i] = {
        order: i,
        startedAt: started[i],
        endedAt: ended[i],
        status: data.statuses[status[i]],
        seconds: seconds[i],
        levels: levels[i],
        correct: c,
        wrong: w,
        score: score[i],
        start: nominalPacked(started[i]),
        accuracy: c + w > 0 ? c / (c + w) : null
      };
    }
    var ordered = true;
    for (var k = 1; k < n && ordered; k++) ordered = list[k - 1].startedAt <= list[k].startedAt;
    if (!ordered) {
      list.sort(function (a, b) { return a.startedAt - b.startedAt || a.order - b.order; });
    }
    return list;
  }

  function meanAccuracy(list) {
    if (!list.length) return null;
    var sum = 0;
    list.forEach(function (s) { sum += s.accuracy; });
    return sum / list.length;
  }

  // The figures at the top. `now` is a nominal time (see above).
  function summarize(list, now) {
    var sum = {
      lastPlayed: null, week: 0, month: 0, weekSeconds: 0, completed: 0, stopped: 0,
      recentAccuracy: null, earlierAccuracy: null
    };
    list.forEach(function (s) {
      if (sum.lastPlayed === null || s.endedAt > sum.lastPlayed) sum.lastPlayed = s.endedAt;
      if (s.start <= now && s.start > now - 30 * DAY) {
        sum.month++;
        if (s.start > now - 7 * DAY) {
          sum.week++;
          // A clock set back while playing gives a negative duration: no time played.
          sum.weekSeconds += Math.max(0, s.seconds);
        }
      }
      if (s.status === 'completed') sum.completed++;
      else if (s.status === 'stopped') sum.stopped++;
    });
    var answered = list.filter(function (s) { return s.accuracy !== null; });
    var n = answered.length;
    sum.recentAccuracy = meanAccuracy(answered.slice(Math.max(0, n - 5)));
    sum.earlierAccuracy = meanAccuracy(answered.slice(Math.max(0, n - 10), Math.max(0, n - 5)));
    return sum;
  }

  // Monday of the week of a nominal time, as a nominal time.
  function weekStart(t) {
    var day = Math.floor(t / DAY);
    var weekday = (day + 3) % 7;  // 1970-01-01 was a Thursday
    if (weekday < 0) weekday += 7;
    return (day - weekday) * DAY;
  }

  function minutesPerWeek(list) {
    var weeks = [];
    var byStart = new Map();
    list.forEach(function (s) {
      if (isNaN(s.start)) return;
      var w = weekStart(s.start);
      var week = byStart.get(w);
      if (!week) {
        week = { start: w, seconds: 0 };
        byStart.set(w, week);
        weeks.push(week);
      }
      week.seconds += Math.max(0, s.seconds);
    });
    weeks.sort(function (a, b) { return a.start - b.start; });
    return weeks;
  }

  // ---- Nodes ----

  function el(tag, className, text) {
    var node = document.createElement(tag);
    if (className) node.className = className;
    if (text !== undefined) node.textContent = text;
    return node;
  }

  function svgEl(tag, attrs) {
    var node = document.createElementNS(SVG, tag);
    for (var k in attrs) node.setAttribute(k, String(attrs[k]));
    return node;
  }

  function svgText(x, y, text, anchor) {
    var node = svgEl('text', { x: x, y: y, 'text-anchor': anchor || 'middle' });
    node.textContent = text;
    return node;
  }

  function figure(name, label, value, note) {
    var box = el('div', 'figure');
    box.setAttribute('data-figure', name);
    box.appendChild(el('div', 'figure-label', label));
    box.appendChild(el('div', 'figure-value', value));
    if (note) box.appendChild(el('div', 'figure-note', note));
    return box;
  }

  function summaryNode(sum) {
    var box = el('section', 'summary');
    box.setAttribute('aria-label', '요약');
    var accuracy = sum.recentAccuracy === null ? '—' : percent(sum.recentAccuracy);
    var before = '그 전 5회: ' + (sum.earlierAccuracy === null ? '—' : percent(sum.earlierAccuracy));
    box.appendChild(figure('last-played', '마지막으로 한 때', sum.lastPlayed !== null ? shownMinute(sum.lastPlayed) : '—'));
    box.appendChild(figure('week-sessions', '최근 7일 동안', grouped(sum.week) + '회'));
    box.appendChild(figure('month-sessions', '최근 30일 동안', grouped(sum.month) + '회'));
    box.appendChild(figure('week-minutes', '최근 7일 게임 시간', grouped(Math.round(sum.weekSeconds / 60)) + '분'));
    box.appendChild(figure('completed', '끝까지 한 게임', grouped(sum.completed) + '회'));
    box.appendChild(figure('stopped', '중간에 멈춘 게임', grouped(sum.stopped) + '회'));
    box.appendChild(figure('accuracy', '최근 5회 평균 정답률', accuracy, before));
    return box;
  }

  // A chart frame: the plot area of a 720 x 240 picture, its axis lines and labels.
  var W = 720, H = 240, LEFT = 56, RIGHT = 16, TOP = 16, BOTTOM = 40;

  function chartFrame(name, title, yLabels) {
    var box = el('section', 'chart');
    box.setAttribute('data-chart', name);
    box.appendChild(el('h3', null, title));
    var svg = svgEl('svg', { viewBox: '0 0 ' + W + ' ' + H, role: 'img', 'aria-label': title });
    yLabels.forEach(function (label) {
      var y = TOP + (H - TOP - BOTTOM) * (1 - label.at);
      svg.appendChild(svgEl('line', { x1: LEFT, y1: y, x2: W - RIGHT, y2: y, class: 'grid' }));
      svg.appendChild(svgText(LEFT - 8, y + 5, label.text, 'end'));
    });
    box.appendChild(svg);
    return { box: box, svg: svg };
  }

  // Horizontal places of nominal times between the first and the last.
  function timeScale(first, last) {
    var span = last - first;
    var width = W - LEFT - RIGHT;
    return function (t) {
      return span > 0 ? LEFT + (t - first) / span * width : LEFT + width / 2;
    };
  }

  function dateLabels(svg, first, last) {
    var y = H - BOTTOM + 22;
    var day = function (t) { return new Date(t).toISOString().slice(0, 10); };
    if (last > first) {
      svg.appendChild(svgText(LEFT, y, day(first), 'start'));
      svg.appendChild(svgText(W - RIGHT, y, day(last), 'end'));
    } else {
      svg.appendChild(svgText((LEFT + W - RIGHT) / 2, y, day(first)));
    }
  }

  function yOf(share) { return TOP + (H - TOP - BOTTOM) * (1 - share); }

  function round1(v) { return Math.round(v * 10) / 10; }

  function accuracyChart(list) {
    var points = list.filter(function (s) { return s.accuracy !== null && !isNaN(s.start); });
    var frame = chartFrame('accuracy', '회차별 정답률', [
      { at: 0, text: '0%' }, { at: 0.5, text: '50%' }, { at: 1, text: '100%' }]);
    if (!points.length) return frame.box;
    var first = points[0].start, last = points[points.length - 1].start;
    var x = timeScale(first, last);
    var coords = points.map(function (s) { return Math.round(x(s.start)) + ',' + Math.round(yOf(s.accuracy)); });
    var line = svgEl('polyline', { points: coords.join(' '), class: 'series' });
    if (points.length <= MAX_DOTS) {
      var marker = svgEl('marker', { id: 'kelmiro-dot', viewBox: '0 0 10 10', refX: 5, refY: 5,
        markerWidth: 4, markerHeight: 4, markerUnits: 'strokeWidth' });
      marker.appendChild(svgEl('circle', { cx: 5, cy: 5, r: 4, class: 'dot' }));
      var defs = svgEl('defs', {});
      defs.appendChild(marker);
      frame.svg.appendChild(defs);
      ['marker-start', 'marker-mid', 'marker-end'].forEach(function (k) { line.setAttribute(k, 'url(#kelmiro-dot)'); });
    }
    frame.svg.appendChild(line);
    dateLabels(frame.svg, first, last);
    return frame.box;
  }

  function levelsChart(list) {
    var points = list.filter(function (s) { return !isNaN(s.start); });
    var top = 1;
    points.forEach(function (s) { if (s.levels > top) top = s.levels; });
    var frame = chartFrame('levels', '회차별 깬 단계 수', [
      { at: 0, text: '0' }, { at: 1, text: grouped(top) }]);
    if (!points.length) return frame.box;
    var first = points[0].start, last = points[points.length - 1].start;
    var x = timeScale(first, last);
    var base = yOf(0);
    var baseText = String(Math.round(base));
    // One path, one short upright stroke per session (a dot where nothing was cleared).
    var d = points.map(function (s) {
      var y = yOf(Math.max(0, Math.min(s.levels, top)) / top);
      return 'M' + Math.round(x(s.start)) + ' ' + baseText + 'V' + Math.round(Math.min(y, base - 2));
    });
    var path = svgEl('path', { d: d.join(''), class: 'bars' });
    frame.svg.appendChild(path);
    dateLabels(frame.svg, first, last);
    return frame.box;
  }

  function weeksChart(list) {
    var weeks = minutesPerWeek(list);
    var top = 1;
    weeks.forEach(function (w) { if (w.seconds / 60 > top) top = w.seconds / 60; });
    var frame = chartFrame('weeks', '주별 게임 시간 (분)', [
      { at: 0, text: '0' }, { at: 1, text: grouped(Math.ceil(top)) }]);
    if (!weeks.length) return frame.box;
    var first = weeks[0].start, last = weeks[weeks.length - 1].start;
    var span = last - first;
    var width = W - LEFT - RIGHT;
    var barWidth = Math.max(1, Math.min(48, span > 0 ? width * 7 * DAY / (span + 7 * DAY) - 1 : 48));
    var x = function (t) {
      return span > 0 ? LEFT + (t - first) / (span + 7 * DAY) * width : LEFT + (width - barWidth) / 2;
    };
    var group = svgEl('g', { class: 'weeks' });
    weeks.forEach(function (w) {
      var y = yOf(w.seconds / 60 / top);
      var bar = svgEl('rect', {
        x: round1(x(w.start)), y: round1(y), width: round1(barWidth), height: round1(yOf(0) - y), class: 'bar'
      });
      var tip = svgEl('title', {});
      tip.textContent = new Date(w.start).toISOString().slice(0, 10) + ' 주: ' + grouped(Math.round(w.seconds / 60)) + '분';
      bar.appendChild(tip);
      group.appendChild(bar);
    });
    frame.svg.appendChild(group);
    dateLabels(frame.svg, first, last);
    return frame.box;
  }

  var STATUS_TEXT = { completed: '끝까지 함', stopped: '중간에 멈춤' };

  function rowNode(s) {
    var tr = document.createElement('tr');
    var cells = [
      shown(s.startedAt), STATUS_TEXT[s.status] || s.status, grouped(s.levels), grouped(s.score),
      grouped(s.correct), grouped(s.wrong), (Math.max(0, s.seconds) / 60).toFixed(1)
    ];
    for (var i = 0; i < cells.length; i++) {
      var td = document.createElement('td');
      td.textContent = cells[i];
      tr.appendChild(td);
    }
    return tr;
  }

  // The table shows the newest rows first and more on request: years of daily rows
  // would make a page that no browser lays out in good time, and nobody reads at once.
  var COLUMNS = ['날짜와 시각', '결과', '깬 단계', '점수', '맞힌 답', '틀린 답', '시간(분)'];

  function tableNode(list) {
    var box = el('section', 'sessions');
    box.appendChild(el('h3', null, '게임 기록 (최근 것부터)'));
    box.appendChild(el('p', 'print-only', '인쇄본에는 최근 30회만 나옵니다.'));
    var table = el('table');
    var headRow = table.createTHead().insertRow();
    COLUMNS.forEach(function (h) {
      var th = document.createElement('th');
      th.scope = 'col';
      th.textContent = h;
      headRow.appendChild(th);
    });
    var body = document.createElement('tbody');
    table.appendChild(body);
    box.appendChild(table);
    var shownCount = el('p', 'shown-count');
    var more = el('button', 'more', '더 보기');
    more.type = 'button';
    var newest = list.slice().reverse();
    var next = 0;
    function show(count) {
      var part = document.createDocumentFragment();
      var end = Math.min(newest.length, next + count);
      for (; next < end; next++) part.appendChild(rowNode(newest[next]));
      body.appendChild(part);
      shownCount.textContent = grouped(newest.length) + '회 가운데 최근 ' + grouped(next) + '회를 보여 줍니다.';
      more.hidden = next >= newest.length;
      shownCount.hidden = more.hidden;
    }
    more.addEventListener('click', function () { show(MORE_ROWS); });
    show(FIRST_ROWS);
    box.appendChild(shownCount);
    box.appendChild(more);
    return box;
  }

  // Fills `root` with the report of `data` ({fields, columns, statuses, unreadable, now}); `nowText`
  // (a local time as written) stands in for data.now and the clock, for tests.
  function render(root, data, nowText) {
    var stamp = nowText || data.now;
    var now = stamp ? nominal(stamp) : localNow(new Date());
    var list = sessions(data);
    root.textContent = '';
    root.classList.add('kelmiro-report');
    var header = el('header', 'report-head');
    header.appendChild(el('h1', null, '켈미로 기록'));
    header.appendChild(el('p', 'made', '기준 시각: ' + new Date(now).toISOString().slice(0, 16).replace('T', ' ')));
    header.appendChild(el('p', 'about', '게임을 한 날짜와 시간, 맞힌 답과 틀린 답을 보여 줍니다.'));
    root.appendChild(header);
    if (data.unreadable > 0) {
      var skipped = el('p', 'unreadable', '읽지 못한 줄 ' + grouped(data.unreadable) + '개');
      skipped.setAttribute('data-figure', 'unreadable');
      root.appendChild(skipped);
    }
    if (!list.length) {
      var empty = el('p', 'empty', '아직 기록된 게임이 없습니다. 게임을 한 번 끝내거나 멈추면 여기에 나옵니다.');
      empty.setAttribute('data-figure', 'empty');
      root.appendChild(empty);
      return;
    }
    root.appendChild(summaryNode(summarize(list, now)));
    var charts = el('div', 'charts');
    charts.appendChild(accuracyChart(list));
    charts.appendChild(levelsChart(list));
    charts.appendChild(weeksChart(list));
    root.appendChild(charts);
    root.appendChild(tableNode(list));
  }

  global.KelmiroReport = { render: render };
})(window);
