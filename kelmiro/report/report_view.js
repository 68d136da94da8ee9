// The caregivers' report, written once for the desktop report file and the browser page:
// a summary with the last four weeks beside the four before, the days played in the last
// twelve weeks, three charts (a fourth and two tables of answer times with the answers
// file) and the table of sessions, from the records that the C++ reader made of the
// session file; for several players, an overview of them first. What
// the records say comes from report_rules.js, loaded before this file; here are its
// nodes. Every node is built with createElement(NS) and textContent: nothing from the
// file is ever read as HTML. No network, no other files.
(function (global) {
  'use strict';

  var R = global.KelmiroReportRules;
  var DAY = R.DAY, WEEK = R.WEEK, LEVELS = R.LEVELS, WEEKDAYS = R.WEEKDAYS;
  var grouped = R.grouped, percent = R.percent, dayText = R.dayText, weekStart = R.weekStart;
  var SVG = 'http://www.w3.org/2000/svg';
  // Enough rows for a first look; laying out hundreds made the first view slower.
  var FIRST_ROWS = 60;
  var MORE_ROWS = 1000;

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
    R.summaryFigures(sum).forEach(function (f) { box.appendChild(figure(f.name, f.label, f.value, f.note)); });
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
  function weeksTable(weeks, heading, text, label) {
    var details = el('details', 'weekly-table');
    details.appendChild(el('summary', null, label || '주별 평균 보기'));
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
      R.weeklyRows(weeks, text).forEach(function (row) {
        var tr = body.insertRow();
        row.forEach(function (cell) { tr.insertCell().textContent = cell; });
      });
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
    var weeks = R.weeklyAverages(S, value);
    var yValue = function (v) { return yOf(Math.min(v, top) / top); };
    frame.svg.appendChild(dotsPath(xs, ys, count));
    frame.svg.appendChild(weeklyLine(weeks, axis, yValue));
    frame.svg.appendChild(weekMarks(weeks, axis, yValue));
    dateLabels(frame.svg, axis);
    frame.box.appendChild(weeksTable(weeks, heading, text));
    return frame.box;
  }

  function accuracyChart(S, axis) {
    return trendChart('accuracy', '회차별 정답률 (점: 한 번, 선: 주 평균)', '평균 정답률', S, axis, R.accuracyAt, 1,
      [{ at: 0, text: '0%' }, { at: 0.5, text: '50%' }, { at: 1, text: '100%' }], percent);
  }

  function minutesChart(S, axis) {
    var most = 0;
    for (var i = 0; i < S.trusted.length; i++) most = Math.max(most, R.minutesAt(S, S.trusted[i]));
    var top = Math.max(10, Math.ceil(most / 10) * 10);
    return trendChart('minutes', '회차별 게임 시간 (분, 점: 한 번, 선: 주 평균)', '한 번 평균 시간', S, axis, R.minutesAt, top,
      [{ at: 0, text: '0' }, { at: 0.5, text: grouped(top / 2) }, { at: 1, text: grouped(top) }], R.minutesText);
  }

  // Each session's median answer time as a dot, and a line through the weekly medians
  // (the median of all of that week's answers), in seconds from 0.
  function answerChart(times, axis) {
    var T = R.ANSWER_TEXTS;
    var most = 0;
    times.dots.forEach(function (d) { most = Math.max(most, d.median / 1000); });
    var top = Math.max(10, Math.ceil(most / 10) * 10);
    var frame = chartFrame('answer-time', T.chart + ' (' + T.chartNote + ')',
      [{ at: 0, text: '0' }, { at: 0.5, text: grouped(top / 2) }, { at: 1, text: grouped(top) }]);
    var yValue = function (ms) { return yOf(Math.min(ms / 1000, top) / top); };
    var n = times.dots.length;
    var xs = new Float64Array(n), ys = new Float64Array(n);
    times.dots.forEach(function (d, i) { xs[i] = axis.x(d.start); ys[i] = yValue(d.median); });
    frame.box.setAttribute('data-sessions', String(n));
    frame.svg.appendChild(dotsPath(xs, ys, n));
    frame.svg.appendChild(weeklyLine(times.weeks, axis, yValue));
    frame.svg.appendChild(weekMarks(times.weeks, axis, yValue));
    dateLabels(frame.svg, axis);
    frame.box.appendChild(weeksTable(times.weeks, T.weekHeading, R.secondsText, T.weekTable));
    return frame.box;
  }

  // The answers by number of items and by level: how many, the share right, the median time.
  function answerTables(times) {
    var T = R.ANSWER_TEXTS;
    var box = el('section', 'answer-tables');
    [['items', T.byItems, T.items, times.byItems], ['level', T.byLevel, T.level, times.byLevel]].forEach(function (part) {
      var section = el('div', 'answer-table');
      section.setAttribute('data-table', part[0]);
      section.appendChild(el('h3', null, part[1]));
      var table = el('table');
      var headRow = table.createTHead().insertRow();
      [part[2], T.answers, T.share, T.median].forEach(function (h) {
        var th = document.createElement('th');
        th.scope = 'col';
        th.textContent = h;
        headRow.appendChild(th);
      });
      var body = table.createTBody();
      part[3].forEach(function (row) {
        var tr = body.insertRow();
        row.forEach(function (cell) { tr.insertCell().textContent = cell; });
      });
      section.appendChild(table);
      // On paper the rows lie across the page, a column each, so that twenty levels take
      // four lines rather than twenty.
      section.appendChild(acrossTable(part[2], [T.answers, T.share, T.median], part[3]));
      box.appendChild(section);
    });
    return box;
  }

  // `rows` ([key, value...] each) turned on their side: a line for the keys under `corner`,
  // then one for each of `names`.
  function acrossTable(corner, names, rows) {
    var table = el('table', 'print-only across');
    var body = table.createTBody();
    [corner].concat(names).forEach(function (name, line) {
      var tr = body.insertRow();
      var th = document.createElement('th');
      th.scope = 'row';
      th.textContent = name;
      tr.appendChild(th);
      rows.forEach(function (row) { tr.insertCell().textContent = row[line]; });
    });
    return table;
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
    var weeks = R.calendarWeeks(S, now);
    var CELL = 30, GAP = 4, LEFT_LABELS = 64, TOP_LABELS = 26;
    var width = LEFT_LABELS + 7 * (CELL + GAP), height = TOP_LABELS + weeks.length * (CELL + GAP) + 40;
    var svg = svgEl('svg', { viewBox: '0 0 ' + width + ' ' + height, role: 'img',
      'aria-label': '최근 12주 동안 게임을 한 날', class: 'days' });
    WEEKDAYS.forEach(function (name, i) {
      svg.appendChild(svgText(LEFT_LABELS + i * (CELL + GAP) + CELL / 2, TOP_LABELS - 8, name));
    });
    weeks.forEach(function (week, row) {
      var y = TOP_LABELS + row * (CELL + GAP);
      svg.appendChild(svgText(LEFT_LABELS - 8, y + CELL / 2 + 5, week.label, 'end'));
      week.days.forEach(function (day, i) {
        var square = svgEl('rect', {
          x: LEFT_LABELS + i * (CELL + GAP), y: y, width: CELL, height: CELL, rx: 4,
          class: 'day level-' + day.level + (day.today ? ' today' : ''),
          'data-date': day.date, 'data-sessions': day.sessions
        });
        svg.appendChild(tip(square, day.title));
      });
    });
    var legendY = TOP_LABELS + weeks.length * (CELL + GAP) + 14;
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

  function rowNode(S, k) {
    var row = R.rowCells(S, k);
    var tr = document.createElement('tr');
    if (row.clockWrong) tr.className = 'clock-wrong';
    var when = document.createElement('td');
    when.appendChild(el('span', 'when', row.when));
    if (row.clockWrong) when.appendChild(el('span', 'clock-flag', '시각 확인 필요'));
    tr.appendChild(when);
    for (var i = 0; i < row.cells.length; i++) {
      var td = document.createElement('td');
      td.textContent = row.cells[i];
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
      shownCount.textContent = R.shownCount(S.n, next);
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

  function lineNode(className, name, text) {
    var p = el('p', className, text);
    p.setAttribute('data-figure', name);
    return p;
  }

  // Appends to `box` the report of `data` ({fields, columns, statuses, unreadable, now}).
  function fillReport(box, data, now) {
    var S = R.sessions(data, now);
    var problems = R.problems(data, S);
    if (problems.unreadable) box.appendChild(lineNode('unreadable', 'unreadable', problems.unreadable));
    // Without an answers file, or without an answer of a session shown, no answer times.
    var times = R.answerTimes(data, S, now);
    if (times && times.unreadable) box.appendChild(lineNode('unreadable', 'answers-unreadable', times.unreadable));
    if (problems.clockWrong) {
      box.appendChild(lineNode('unreadable', 'clock-wrong', problems.clockWrong));
      box.appendChild(el('p', 'clock-note',
        '이 기록은 아래 표에 "시각 확인 필요"로 나오고, 요약과 그래프에는 넣지 않았습니다. 기기의 날짜와 시각을 확인해 주세요.'));
    }
    if (!S.n) {
      box.appendChild(lineNode('empty', 'empty', '아직 기록된 게임이 없습니다. 게임을 한 번 끝내거나 멈추면 여기에 나옵니다.'));
      return null;
    }
    var sum = R.summarize(S, now);
    box.appendChild(summaryNode(sum));
    var answered = times && times.answers > 0 ? times : null;
    box.appendChild(fourWeeksNode(R.fourWeeks(S, now).concat(answered ? [answered.sentence] : [])));
    var charts = el('div', 'charts');
    charts.appendChild(calendarNode(S, now));
    var axis = timeAxis(S);
    if (axis) {
      charts.appendChild(accuracyChart(S, axis));
      charts.appendChild(minutesChart(S, axis));
      charts.appendChild(levelsChart(S, axis));
      // The tables follow their chart, and sit beside it on paper.
      if (answered) {
        charts.appendChild(answerChart(answered, axis));
        charts.appendChild(answerTables(answered));
      }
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
    var now = R.readNow(players.length ? players[0].records : {}, nowText);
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
      var sum = fillReport(section, player.records, R.readNow(player.records, nowText));
      root.appendChild(section);
      var tr = body.insertRow();
      R.overviewCells(player.name, sum).forEach(function (text) { tr.insertCell().textContent = text; });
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
    var now = R.readNow(data, nowText);
    root.appendChild(headerNode(now));
    fillReport(root, data, now);
  }

  global.KelmiroReport = { render: render };
})(window);
