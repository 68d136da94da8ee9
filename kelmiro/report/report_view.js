// The caregivers' report, written once for the desktop report file and the browser page:
// a summary with the last four weeks beside the four before, the days played in the last
// twelve weeks, three charts and the table of sessions, from the records that the C++
// reader made of the session file; for several players, an overview of them first. Every
// node is built with createElement(NS) and textContent: nothing from the file is ever
// read as HTML. No network, no other files.
(function (global) {
  'use strict';

  var SVG = 'http://www.w3.org/2000/svg';
  var DAY = 86400000;
  var WEEK = 7 * DAY;
  // Enough rows for a first look; laying out hundreds made the first view slower.
  var FIRST_ROWS = 60;
  var MORE_ROWS = 1000;
  // A game is twenty levels of five questions, and starts at the first level. The build
  // puts the numbers in from the game's constants.hpp (view_script.cmake).
  var LEVELS = @KELMIRO_TOTAL_LEVELS@;
  var QUESTIONS_PER_LEVEL = @KELMIRO_TRIALS_PER_LEVEL@;
  // Times that cannot be right: before the game existed, or later than the report's "now"
  // by more than a clock a little off would give.
  var EARLIEST = Date.UTC(2024, 0, 1);
  var SLACK = DAY;
  var CALENDAR_WEEKS = 12;
  var WEEKDAYS = ['월', '화', '수', '목', '금', '토', '일'];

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
      var year = Math.floor(day / 10000);
      lastDayTime = Date.UTC(year, Math.floor(day / 100) % 100 - 1, day % 100);
      // Date.UTC reads the years 0 to 99 as 1900 to 1999.
      if (year < 100) lastDayTime = new Date(lastDayTime).setUTCFullYear(year);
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
  function dayText(t) { return new Date(t).toISOString().slice(0, 10); }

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

  // The levels that a row's game got through. This game writes levels_cleared as 0; what
  // it does write tells the rest: a completed game went through all twenty, and a stopped
  // one through one level for every five answers. A count written by another version or
  // tool (above 0) is taken as it stands.
  function levelsReached(own, status, correct, wrong) {
    if (own > 0) return own;
    if (status === 'completed') return LEVELS;
    return Math.max(0, Math.min(LEVELS, Math.floor((correct + wrong) / QUESTIONS_PER_LEVEL)));
  }

  // The sessions from the records' columns, oldest first by start time (the file's order
  // where equal), as one array per value (100,000 objects of a session each kept the
  // browser's collector busy for longer than the figures took), each marked when its times
  // cannot be right against `now` (a nominal time); and `trusted`, the places of those
  // whose times are right, in the same order.
  function sessions(data, now) {
    var at = {};
    data.fields.forEach(function (name, i) { at[name] = data.columns[i]; });
    var n = at.started_at.length;
    var order = null;
    for (var k = 1; k < n && !order; k++) {
      if (at.started_at[k - 1] > at.started_at[k]) order = true;
    }
    if (order) {
      order = Array.from({ length: n }, function (_, i) { return i; });
      order.sort(function (a, b) { return at.started_at[a] - at.started_at[b] || a - b; });
    }
    // Columns already in order are used as they are; only the levels are written over.
    var take = function (column, copy) {
      if (!order && !copy) return column;
      var out = new Float64Array(n);
      for (var i = 0; i < n; i++) out[i] = column[order ? order[i] : i];
      return out;
    };
    var S = {
      n: n, statuses: data.statuses,
      startedAt: take(at.started_at), endedAt: take(at.ended_at), status: take(at.status),
      seconds: take(at.duration_seconds), correct: take(at.correct_actions), wrong: take(at.wrong_actions),
      score: take(at.score), reached: take(at.levels_cleared, true),
      start: new Float64Array(n), accuracy: new Float64Array(n), clockWrong: new Uint8Array(n)
    };
    var latest = now + SLACK;
    var trusted = new Int32Array(n), count = 0;
    for (var i = 0; i < n; i++) {
      var c = S.correct[i], w = S.wrong[i];
      var start = nominalPacked(S.startedAt[i]), end = nominalPacked(S.endedAt[i]);
      S.start[i] = start;
      S.reached[i] = levelsReached(S.reached[i], S.statuses[S.status[i]], c, w);
      S.accuracy[i] = c + w > 0 ? c / (c + w) : NaN;
      var wrongClock = !(start >= EARLIEST && start <= latest && end >= start);
      S.clockWrong[i] = wrongClock ? 1 : 0;
      if (!wrongClock) trusted[count++] = i;
    }
    S.trusted = trusted.subarray(0, count);
    return S;
  }

  function statusOf(S, k) { return S.statuses[S.status[k]]; }

  // The mean of `values` from `from` up to `to`, added in their order; null for none.
  function mean(values, from, to) {
    if (to <= from) return null;
    var sum = 0;
    for (var i = from; i < to; i++) sum += values[i];
    return sum / (to - from);
  }

  function accuracyAt(S, k) { return S.accuracy[k]; }
  function minutesAt(S, k) { return Math.max(0, S.seconds[k]) / 60; }

  // The figures at the top, from the sessions whose times are right; the completed and
  // stopped games from every row, as their status does not hang on a clock.
  function summarize(S, now) {
    var sum = {
      lastPlayed: null, week: 0, month: 0, weekSeconds: 0, completed: 0, stopped: 0,
      recentAccuracy: null, earlierAccuracy: null
    };
    for (var k = 0; k < S.n; k++) {
      var status = statusOf(S, k);
      if (status === 'completed') sum.completed++;
      else if (status === 'stopped') sum.stopped++;
    }
    var T = S.trusted;
    var answered = [];
    for (var i = 0; i < T.length; i++) {
      var t = T[i];
      if (sum.lastPlayed === null || S.endedAt[t] > sum.lastPlayed) sum.lastPlayed = S.endedAt[t];
      if (S.start[t] > now - 30 * DAY) {
        sum.month++;
        if (S.start[t] > now - 7 * DAY) {
          sum.week++;
          sum.weekSeconds += Math.max(0, S.seconds[t]);
        }
      }
      if (!isNaN(S.accuracy[t])) answered.push(S.accuracy[t]);
    }
    var n = answered.length;
    sum.recentAccuracy = mean(answered, Math.max(0, n - 5), n);
    sum.earlierAccuracy = mean(answered, Math.max(0, n - 10), Math.max(0, n - 5));
    return sum;
  }

  // The last four weeks (28 days up to `now`, and the slack after it) and the four before,
  // for each measure one plain sentence with the two figures side by side.
  function fourWeeks(S, now) {
    var recent = { accuracy: [], seconds: 0, count: 0 }, before = { accuracy: [], seconds: 0, count: 0 };
    var T = S.trusted;
    for (var i = T.length - 1; i >= 0; i--) {
      var t = T[i];
      if (S.start[t] <= now - 56 * DAY) break;
      var part = S.start[t] > now - 28 * DAY ? recent : before;
      part.count++;
      part.seconds += Math.max(0, S.seconds[t]);
      if (!isNaN(S.accuracy[t])) part.accuracy.push(S.accuracy[t]);
    }
    // Added oldest first, as everywhere else in the report.
    var share = function (part) {
      var m = mean(part.accuracy.reverse(), 0, part.accuracy.length);
      return m === null ? '기록 없음' : percent(m);
    };
    return [
      { name: 'accuracy', text: '최근 4주 정답률 ' + share(recent) + ', 그 전 4주 ' + share(before) },
      { name: 'minutes', text: '최근 4주 게임 시간 ' + grouped(Math.round(recent.seconds / 60)) + '분, 그 전 4주 ' +
        grouped(Math.round(before.seconds / 60)) + '분' },
      { name: 'sessions', text: '최근 4주 게임 ' + grouped(recent.count) + '회, 그 전 4주 ' + grouped(before.count) + '회' }
    ];
  }

  // Monday of the week of a nominal time, as a nominal time.
  function weekStart(t) {
    var day = Math.floor(t / DAY);
    var weekday = (day + 3) % 7;  // 1970-01-01 was a Thursday
    if (weekday < 0) weekday += 7;
    return (day - weekday) * DAY;
  }

  // The average of `value` over each week's sessions that have one (not NaN), oldest week
  // first; weeks without one are left out, and so leave a gap.
  function weeklyAverages(S, value) {
    var weeks = [];
    var current = null, currentEnd = -Infinity;
    var T = S.trusted;
    for (var i = 0; i < T.length; i++) {
      var v = value(S, T[i]);
      if (isNaN(v)) continue;
      var t = S.start[T[i]];
      if (t >= currentEnd) {
        current = { start: weekStart(t), sum: 0, count: 0 };
        currentEnd = current.start + WEEK;
        weeks.push(current);
      }
      current.sum += v;
      current.count++;
    }
    weeks.forEach(function (w) { w.mean = w.sum / w.count; });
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

  function tip(node, text) {
    var title = svgEl('title', {});
    title.textContent = text;
    node.appendChild(title);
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

  function fourWeeksNode(sentences) {
    var box = el('section', 'four-weeks');
    box.setAttribute('aria-label', '최근 4주와 그 전 4주');
    sentences.forEach(function (s) {
      var p = el('p', null, s.text);
      p.setAttribute('data-trend', s.name);
      box.appendChild(p);
    });
    return box;
  }

  // ---- Charts: a 720 x 240 picture, its plot area inside the margins ----

  var W = 720, H = 240, LEFT = 56, RIGHT = 16, TOP = 16, BOTTOM = 40;

  function chartFrame(name, title, yLabels) {
    var box = el('section', 'chart');
    box.setAttribute('data-chart', name);
    box.appendChild(el('h3', null, title));
    var svg = svgEl('svg', { viewBox: '0 0 ' + W + ' ' + H, role: 'img', 'aria-label': title });
    yLabels.forEach(function (label) {
      var y = yOf(label.at);
      svg.appendChild(svgEl('line', { x1: LEFT, y1: y, x2: W - RIGHT, y2: y, class: 'grid' }));
      svg.appendChild(svgText(LEFT - 8, y + 5, label.text, 'end'));
    });
    box.appendChild(svg);
    return { box: box, svg: svg };
  }

  function yOf(share) { return TOP + (H - TOP - BOTTOM) * (1 - share); }

  // The time axis of every chart: from the Monday of the first session's week to the end
  // of the last session's week, over the sessions whose times are right.
  function timeAxis(S) {
    var T = S.trusted;
    if (!T.length) return null;
    var first = weekStart(S.start[T[0]]), end = weekStart(S.start[T[T.length - 1]]) + WEEK;
    var scale = (W - LEFT - RIGHT) / (end - first);
    return {
      first: first,
      end: end,
      x: function (t) { return LEFT + (t - first) * scale; }
    };
  }

  function dateLabels(svg, axis) {
    var y = H - BOTTOM + 22;
    svg.appendChild(svgText(LEFT, y, dayText(axis.first), 'start')).setAttribute('data-axis', 'first');
    svg.appendChild(svgText(W - RIGHT, y, dayText(axis.end - DAY), 'end')).setAttribute('data-axis', 'last');
  }

  // One path of dots, one per session, however many: dots that fall on the same spot of
  // the picture are drawn once. Past a few thousand sessions the spots are coarser (still
  // under a dot's width), since drawing tens of thousands of dots took the browser longer
  // than all the rest of the report.
  var FINE_DOTS = 3000, COARSE_CELL = 3;
  function dotsPath(xs, ys, count) {
    var cell = count > FINE_DOTS ? COARSE_CELL : 1;
    var seen = new Uint8Array(Math.ceil((W + 1) / cell) * Math.ceil((H + 1) / cell));
    var columns = Math.ceil((W + 1) / cell);
    var d = [];
    for (var i = 0; i < count; i++) {
      var cx = Math.round(xs[i] / cell), cy = Math.round(ys[i] / cell);
      var key = cy * columns + cx;
      if (seen[key]) continue;
      seen[key] = 1;
      // A spot snapped past the plot area's edge is drawn on the edge.
      d.push('M' + Math.min(W - RIGHT, Math.max(LEFT, cx * cell)) + ' ' + Math.min(H - BOTTOM, Math.max(TOP, cy * cell)) +
        'h0');
    }
    return svgEl('path', { d: d.join(''), class: 'dots' });
  }

  // A line through the weekly averages, broken where a week has none; a week alone between
  // gaps is a short stroke of its own.
  function weeklyLine(weeks, axis, yValue) {
    var d = '';
    for (var i = 0; i < weeks.length; i++) {
      var x = axis.x(weeks[i].start + WEEK / 2).toFixed(1), y = yValue(weeks[i].mean).toFixed(1);
      var joined = i > 0 && weeks[i].start - weeks[i - 1].start === WEEK;
      var alone = !joined && (i + 1 >= weeks.length || weeks[i + 1].start - weeks[i].start !== WEEK);
      d += (joined ? 'L' : 'M') + x + ' ' + y + (alone ? 'h0' : '');
    }
    return svgEl('path', { d: d, class: 'weekly' });
  }

  // Each week's average as a larger dot on its line, all in one path.
  function weekMarks(weeks, axis, yValue) {
    var d = '';
    for (var i = 0; i < weeks.length; i++) {
      d += 'M' + axis.x(weeks[i].start + WEEK / 2).toFixed(1) + ' ' + yValue(weeks[i].mean).toFixed(1) + 'h0';
    }
    return svgEl('path', { d: d, class: 'week-marks' });
  }

  // The weekly figures as a table under the chart, made when it is first opened: years of
  // weeks as nodes of their own slowed every report down for the few who read them.
  function weeksTable(weeks, heading, text) {
    var details = el('details', 'weekly-table');
    details.appendChild(el('summary', null, '주별 평균 보기'));
    details.addEventListener('toggle', function () {
      if (!details.open || details.querySelector('table')) return;
      var table = el('table');
      var headRow = table.createTHead().insertRow();
      ['주 (월요일부터)', heading, '횟수'].forEach(function (h) {
        var th = document.createElement('th');
        th.scope = 'col';
        th.textContent = h;
        headRow.appendChild(th);
      });
      var body = table.createTBody();
      for (var i = weeks.length - 1; i >= 0; i--) {
        var tr = body.insertRow();
        [dayText(weeks[i].start), text(weeks[i].mean), grouped(weeks[i].count) + '회'].forEach(function (cell) {
          tr.insertCell().textContent = cell;
        });
      }
      details.appendChild(table);
    });
    return details;
  }

  // Each session as a dot and a line through the weekly averages, on a scale from 0 to `top`.
  function trendChart(name, title, heading, S, axis, value, top, yLabels, text) {
    var frame = chartFrame(name, title, yLabels);
    var T = S.trusted;
    var xs = new Float64Array(T.length), ys = new Float64Array(T.length), count = 0;
    for (var i = 0; i < T.length; i++) {
      var v = value(S, T[i]);
      if (isNaN(v)) continue;
      xs[count] = axis.x(S.start[T[i]]);
      ys[count++] = yOf(Math.min(v, top) / top);
    }
    frame.box.setAttribute('data-sessions', String(count));
    if (!count) return frame.box;
    var weeks = weeklyAverages(S, value);
    var yValue = function (v) { return yOf(Math.min(v, top) / top); };
    frame.svg.appendChild(dotsPath(xs, ys, count));
    frame.svg.appendChild(weeklyLine(weeks, axis, yValue));
    frame.svg.appendChild(weekMarks(weeks, axis, yValue));
    dateLabels(frame.svg, axis);
    frame.box.appendChild(weeksTable(weeks, heading, text));
    return frame.box;
  }

  function accuracyChart(S, axis) {
    return trendChart('accuracy', '회차별 정답률 (점: 한 번, 선: 주 평균)', '평균 정답률', S, axis, accuracyAt, 1,
      [{ at: 0, text: '0%' }, { at: 0.5, text: '50%' }, { at: 1, text: '100%' }], percent);
  }

  function minutesChart(S, axis) {
    var most = 0;
    for (var i = 0; i < S.trusted.length; i++) most = Math.max(most, minutesAt(S, S.trusted[i]));
    var top = Math.max(10, Math.ceil(most / 10) * 10);
    return trendChart('minutes', '회차별 게임 시간 (분, 점: 한 번, 선: 주 평균)', '한 번 평균 시간', S, axis, minutesAt, top,
      [{ at: 0, text: '0' }, { at: 0.5, text: grouped(top / 2) }, { at: 1, text: grouped(top) }],
      function (v) { return grouped(Math.round(v)) + '분'; });
  }

  // One upright stroke per session; of the sessions that fall on one column of the
  // picture, the highest is the one seen, so one stroke a column is drawn.
  function levelsChart(S, axis) {
    var T = S.trusted;
    var top = LEVELS;
    for (var i = 0; i < T.length; i++) top = Math.max(top, S.reached[T[i]]);
    var frame = chartFrame('levels', '회차별 마친 단계', [
      { at: 0, text: '0' }, { at: LEVELS / 2 / top, text: String(LEVELS / 2) }, { at: LEVELS / top, text: String(LEVELS) }]
      .concat(top > LEVELS ? [{ at: 1, text: grouped(top) }] : []));
    frame.box.setAttribute('data-sessions', String(T.length));
    if (!T.length) return frame.box;
    var highest = new Float64Array(W + 1).fill(-1);
    for (var j = 0; j < T.length; j++) {
      var x = Math.round(axis.x(S.start[T[j]]));
      highest[x] = Math.max(highest[x], S.reached[T[j]]);
    }
    var base = yOf(0);
    var d = '';
    for (var column = 0; column <= W; column++) {
      if (highest[column] < 0) continue;
      d += 'M' + column + ' ' + base + 'V' + Math.round(Math.min(yOf(highest[column] / top), base - 2));
    }
    frame.svg.appendChild(svgEl('path', { d: d, class: 'bars' }));
    dateLabels(frame.svg, axis);
    return frame.box;
  }

  // The last twelve weeks, a row a week from Monday to Sunday, one square a day, darker
  // for more sessions; today outlined. Days after today are not drawn.
  function calendarNode(S, now) {
    var box = el('section', 'chart calendar');
    box.setAttribute('data-chart', 'days');
    box.appendChild(el('h3', null, '최근 12주 동안 게임을 한 날'));
    var today = Math.floor(now / DAY) * DAY;
    var first = weekStart(now) - (CALENDAR_WEEKS - 1) * WEEK;
    var counts = new Map();
    var T = S.trusted;
    for (var k = T.length - 1; k >= 0; k--) {
      var start = S.start[T[k]];
      if (start < first) break;
      if (start >= today + DAY) continue;
      var day = Math.floor(start / DAY) * DAY;
      counts.set(day, (counts.get(day) || 0) + 1);
    }
    var CELL = 30, GAP = 4, LEFT_LABELS = 64, TOP_LABELS = 26;
    var width = LEFT_LABELS + 7 * (CELL + GAP), height = TOP_LABELS + CALENDAR_WEEKS * (CELL + GAP) + 40;
    var svg = svgEl('svg', { viewBox: '0 0 ' + width + ' ' + height, role: 'img',
      'aria-label': '최근 12주 동안 게임을 한 날', class: 'days' });
    WEEKDAYS.forEach(function (name, i) {
      svg.appendChild(svgText(LEFT_LABELS + i * (CELL + GAP) + CELL / 2, TOP_LABELS - 8, name));
    });
    for (var week = 0; week < CALENDAR_WEEKS; week++) {
      var monday = first + week * WEEK;
      var y = TOP_LABELS + week * (CELL + GAP);
      var date = new Date(monday);
      svg.appendChild(svgText(LEFT_LABELS - 8, y + CELL / 2 + 5,
        (date.getUTCMonth() + 1) + '/' + date.getUTCDate(), 'end'));
      for (var i = 0; i < 7; i++) {
        var day = monday + i * DAY;
        if (day > today) break;
        var n = counts.get(day) || 0;
        var square = svgEl('rect', {
          x: LEFT_LABELS + i * (CELL + GAP), y: y, width: CELL, height: CELL, rx: 4,
          class: 'day level-' + Math.min(n, 3) + (day === today ? ' today' : ''),
          'data-date': dayText(day), 'data-sessions': n
        });
        svg.appendChild(tip(square, dayText(day) + ' (' + WEEKDAYS[i] + ')' + (day === today ? ' 오늘' : '') + ': ' +
          grouped(n) + '회'));
      }
    }
    var legendY = TOP_LABELS + CALENDAR_WEEKS * (CELL + GAP) + 14;
    ['0회', '1회', '2회', '3회 이상'].forEach(function (label, level) {
      var x = LEFT_LABELS + level * 52;
      svg.appendChild(svgEl('rect', { x: x, y: legendY, width: 16, height: 16, rx: 3, class: 'day level-' + level }));
      svg.appendChild(svgText(x + 20, legendY + 14, label, 'start'));
    });
    box.appendChild(svg);
    var note = el('p', 'calendar-note', '진한 칸일수록 그날 게임을 많이 한 날입니다. 굵은 테두리는 오늘입니다.');
    box.appendChild(note);
    return box;
  }

  // ---- The table ----

  var STATUS_TEXT = { completed: '끝까지 함', stopped: '중간에 멈춤' };

  function rowNode(S, k) {
    var tr = document.createElement('tr');
    if (S.clockWrong[k]) tr.className = 'clock-wrong';
    var when = document.createElement('td');
    when.appendChild(el('span', 'when', shown(S.startedAt[k])));
    if (S.clockWrong[k]) when.appendChild(el('span', 'clock-flag', '시각 확인 필요'));
    tr.appendChild(when);
    // The score is the count of right answers as this game writes it; another tool's
    // different score is shown beside them rather than in a column of its own.
    var right = grouped(S.correct[k]) + (S.score[k] !== S.correct[k] ? ' (점수 ' + grouped(S.score[k]) + ')' : '');
    var status = statusOf(S, k);
    var cells = [
      STATUS_TEXT[status] || status, grouped(S.reached[k]), right, grouped(S.wrong[k]),
      (Math.max(0, S.seconds[k]) / 60).toFixed(1)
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
  var COLUMNS = ['날짜와 시각', '결과', '마친 단계', '맞힌 답', '틀린 답', '시간(분)'];

  function tableNode(S) {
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
    var next = 0;
    function show(count) {
      var part = document.createDocumentFragment();
      var end = Math.min(S.n, next + count);
      for (; next < end; next++) part.appendChild(rowNode(S, S.n - 1 - next));
      body.appendChild(part);
      shownCount.textContent = grouped(S.n) + '회 가운데 최근 ' + grouped(next) + '회를 보여 줍니다.';
      more.hidden = next >= S.n;
      shownCount.hidden = more.hidden;
    }
    more.addEventListener('click', function () { show(MORE_ROWS); });
    show(FIRST_ROWS);
    box.appendChild(shownCount);
    box.appendChild(more);
    return box;
  }

  // ---- One player's report ----

  function readNow(data, nowText) {
    var stamp = nowText || data.now;
    return stamp ? nominal(stamp) : localNow(new Date());
  }

  function lineNode(className, name, text) {
    var p = el('p', className, text);
    p.setAttribute('data-figure', name);
    return p;
  }

  // Appends to `box` the report of `data` ({fields, columns, statuses, unreadable, now}).
  function fillReport(box, data, now) {
    var S = sessions(data, now);
    var flagged = S.n - S.trusted.length;
    if (data.unreadable > 0) box.appendChild(lineNode('unreadable', 'unreadable', '읽지 못한 줄 ' + grouped(data.unreadable) + '개'));
    if (flagged > 0) {
      box.appendChild(lineNode('unreadable', 'clock-wrong', '시각이 맞지 않는 기록 ' + grouped(flagged) + '개'));
      box.appendChild(el('p', 'clock-note',
        '이 기록은 아래 표에 "시각 확인 필요"로 나오고, 요약과 그래프에는 넣지 않았습니다. 기기의 날짜와 시각을 확인해 주세요.'));
    }
    if (!S.n) {
      box.appendChild(lineNode('empty', 'empty', '아직 기록된 게임이 없습니다. 게임을 한 번 끝내거나 멈추면 여기에 나옵니다.'));
      return null;
    }
    var sum = summarize(S, now);
    box.appendChild(summaryNode(sum));
    box.appendChild(fourWeeksNode(fourWeeks(S, now)));
    var charts = el('div', 'charts');
    charts.appendChild(calendarNode(S, now));
    var axis = timeAxis(S);
    if (axis) {
      charts.appendChild(accuracyChart(S, axis));
      charts.appendChild(minutesChart(S, axis));
      charts.appendChild(levelsChart(S, axis));
    }
    box.appendChild(charts);
    box.appendChild(tableNode(S));
    return sum;
  }

  function headerNode(now) {
    var header = el('header', 'report-head');
    header.appendChild(el('h1', null, '켈미로 기록'));
    header.appendChild(el('p', 'made', '기준 시각: ' + new Date(now).toISOString().slice(0, 16).replace('T', ' ')));
    header.appendChild(el('p', 'about', '게임을 한 날짜와 시간, 맞힌 답과 틀린 답을 보여 줍니다.'));
    return header;
  }

  // Several players: an overview table of them, then each one's report on a page of its own.
  function fillPlayers(root, players, nowText) {
    var now = players.length ? readNow(players[0].records, nowText) : readNow({}, nowText);
    root.appendChild(headerNode(now));
    var overview = el('section', 'overview');
    overview.appendChild(el('h2', null, '사용자별 요약'));
    var table = el('table');
    var headRow = table.createTHead().insertRow();
    ['이름', '마지막으로 한 때', '최근 30일 동안', '최근 5회 평균 정답률'].forEach(function (h) {
      var th = document.createElement('th');
      th.scope = 'col';
      th.textContent = h;
      headRow.appendChild(th);
    });
    var body = document.createElement('tbody');
    table.appendChild(body);
    overview.appendChild(table);
    if (!players.length) overview.appendChild(lineNode('empty', 'empty', '아직 사용자가 없습니다.'));
    root.appendChild(overview);
    players.forEach(function (player) {
      var section = el('section', 'player-report');
      section.setAttribute('data-player', player.name);
      section.appendChild(el('h2', null, player.name));
      var sum = fillReport(section, player.records, readNow(player.records, nowText));
      root.appendChild(section);
      var tr = body.insertRow();
      [player.name, sum && sum.lastPlayed !== null ? shownMinute(sum.lastPlayed) : '—',
        grouped(sum ? sum.month : 0) + '회', sum && sum.recentAccuracy !== null ? percent(sum.recentAccuracy) : '—']
        .forEach(function (text) { tr.insertCell().textContent = text; });
    });
  }

  // Fills `root` with the report of `data`: one player's records ({fields, columns, ...}),
  // or {players: [{name, records}, ...]}. `nowText` (a local time as written) stands in
  // for the records' "now" and the clock, for tests.
  function render(root, data, nowText) {
    root.textContent = '';
    root.classList.add('kelmiro-report');
    if (data.players) {
      fillPlayers(root, data.players, nowText);
      return;
    }
    var now = readNow(data, nowText);
    root.appendChild(headerNode(now));
    fillReport(root, data, now);
  }

  global.KelmiroReport = { render: render };
})(window);
