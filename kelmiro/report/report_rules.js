// The caregivers' report's rules, apart from its nodes (report_view.js draws them): what
// a session file's records say (the levels a game got through, the times that cannot be
// right, the summary's figures, the weekly means, the days played) and the sentences
// that say it, and the answer times when the answers file's columns come with them
// ("answers"). Plain functions of the records and a "now", so that Node runs them too.
(function (global) {
  'use strict';

  var DAY = 86400000;
  var WEEK = 7 * DAY;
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

  // The summary's figures, in the order they are shown: { name, label, value, note }.
  function summaryFigures(sum) {
    var shownOr = function (value, text) { return value === null ? '—' : text(value); };
    return [
      { name: 'last-played', label: '마지막으로 한 때', value: shownOr(sum.lastPlayed, shownMinute) },
      { name: 'week-sessions', label: '최근 7일 동안', value: grouped(sum.week) + '회' },
      { name: 'month-sessions', label: '최근 30일 동안', value: grouped(sum.month) + '회' },
      { name: 'week-minutes', label: '최근 7일 게임 시간', value: grouped(Math.round(sum.weekSeconds / 60)) + '분' },
      { name: 'completed', label: '끝까지 한 게임', value: grouped(sum.completed) + '회' },
      { name: 'stopped', label: '중간에 멈춘 게임', value: grouped(sum.stopped) + '회' },
      { name: 'accuracy', label: '최근 5회 평균 정답률', value: shownOr(sum.recentAccuracy, percent),
        note: '그 전 5회: ' + shownOr(sum.earlierAccuracy, percent) }
    ];
  }

  // What is wrong with the file, one sentence each, or null: lines that are no session,
  // and sessions whose times cannot be right.
  function problems(data, S) {
    var flagged = S.n - S.trusted.length;
    return {
      unreadable: data.unreadable > 0 ? '읽지 못한 줄 ' + grouped(data.unreadable) + '개' : null,
      clockWrong: flagged > 0 ? '시각이 맞지 않는 기록 ' + grouped(flagged) + '개' : null
    };
  }

  function minutesText(v) { return grouped(Math.round(v)) + '분'; }

  // The rows of a chart's table of weeks, newest first: its Monday, its mean as `text`
  // writes it, and how many sessions it has.
  function weeklyRows(weeks, text) {
    var rows = [];
    for (var i = weeks.length - 1; i >= 0; i--) {
      rows.push([dayText(weeks[i].start), text(weeks[i].mean), grouped(weeks[i].count) + '회']);
    }
    return rows;
  }

  // The last twelve weeks, oldest first, a week from Monday: its label and each of its
  // days up to today with the sessions started that day, a shade from 0 to 3 and its tip.
  function calendarWeeks(S, now) {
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
    var weeks = [];
    for (var week = 0; week < CALENDAR_WEEKS; week++) {
      var monday = first + week * WEEK;
      var date = new Date(monday);
      var days = [];
      for (var i = 0; i < 7; i++) {
        var each = monday + i * DAY;
        if (each > today) break;
        var n = counts.get(each) || 0;
        days.push({
          date: dayText(each), sessions: n, level: Math.min(n, 3), today: each === today,
          title: dayText(each) + ' (' + WEEKDAYS[i] + ')' + (each === today ? ' 오늘' : '') + ': ' + grouped(n) + '회'
        });
      }
      weeks.push({ label: (date.getUTCMonth() + 1) + '/' + date.getUTCDate(), days: days });
    }
    return weeks;
  }

  var STATUS_TEXT = { completed: '끝까지 함', stopped: '중간에 멈춤' };

  // A row of the table of sessions: when it started as the file wrote it, whether its
  // times cannot be right, and the cells after that.
  function rowCells(S, k) {
    // The score is the count of right answers as this game writes it; another tool's
    // different score is shown beside them rather than in a column of its own.
    var right = grouped(S.correct[k]) + (S.score[k] !== S.correct[k] ? ' (점수 ' + grouped(S.score[k]) + ')' : '');
    var status = statusOf(S, k);
    return {
      when: shown(S.startedAt[k]),
      clockWrong: !!S.clockWrong[k],
      cells: [STATUS_TEXT[status] || status, grouped(S.reached[k]), right, grouped(S.wrong[k]),
        (Math.max(0, S.seconds[k]) / 60).toFixed(1)]
    };
  }

  function shownCount(total, count) { return grouped(total) + '회 가운데 최근 ' + grouped(count) + '회를 보여 줍니다.'; }

  // A player's row of the overview of several players.
  function overviewCells(name, sum) {
    return [name, sum && sum.lastPlayed !== null ? shownMinute(sum.lastPlayed) : '—',
      grouped(sum ? sum.month : 0) + '회', sum && sum.recentAccuracy !== null ? percent(sum.recentAccuracy) : '—'];
  }

  // The report's "now" as a nominal time: `nowText` (a local time as written, for tests),
  // else the records' own, else the clock.
  function readNow(data, nowText) {
    var stamp = nowText || data.now;
    return stamp ? nominal(stamp) : localNow(new Date());
  }

  // ---- Answer times, from the answers file beside the session file ----

  // The texts of the answer times' parts of the report.
  var ANSWER_TEXTS = {
    chart: '답하는 데 걸린 시간',
    chartNote: '초, 점: 한 번, 선: 주 중앙값',
    weekHeading: '답하는 시간 중앙값',
    weekTable: '주별 중앙값 보기',
    answers: '답',
    share: '정답률',
    median: '시간 중앙값',
    byItems: '물건 수에 따라',
    items: '물건 수',
    byLevel: '단계에 따라',
    level: '단계',
    itemsCell: '개',
    seconds: '초',
    times: '회',
    recent: '최근 4주 답하는 시간 중앙값 ',
    before: ', 그 전 4주 ',
    none: '기록 없음',
    unreadable: '답 기록에서 읽지 못한 줄 '
  };

  // The k-th smallest of `values` (from 0), found by moving values about (Hoare's
  // selection): every value before it is then no larger. A year of answers is hundreds of
  // thousands of values, which this finds in a fraction of a sort's time.
  function select(values, k) {
    var lo = 0, hi = values.length - 1;
    while (hi > lo) {
      var pivot = values[(lo + hi) >> 1], i = lo, j = hi;
      while (i <= j) {
        while (values[i] < pivot) i++;
        while (values[j] > pivot) j--;
        if (i <= j) {
          var t = values[i];
          values[i++] = values[j];
          values[j--] = t;
        }
      }
      if (k <= j) hi = j;
      else if (k >= i) lo = i;
      else break;
    }
    return values[k];
  }

  // The middle of the first `n` of `values` (no more than SMALL), sorted in place: a
  // session's few answers, without the call a typed array's sort costs.
  var SMALL = 16;
  function smallMedian(values, n) {
    for (var i = 1; i < n; i++) {
      var v = values[i], j = i - 1;
      for (; j >= 0 && values[j] > v; j--) values[j + 1] = values[j];
      values[j + 1] = v;
    }
    return n % 2 ? values[(n - 1) / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  }

  // The middle value of `values` (a typed array, reordered here), the mean of the two
  // middle ones for an even count; null for none.
  function median(values) {
    var n = values.length;
    if (!n) return null;
    if (n <= SMALL) return smallMedian(values, n);
    var half = n >> 1, upper = select(values, half);
    if (n % 2) return upper;
    var lower = values[0];
    for (var k = 1; k < half; k++) if (values[k] > lower) lower = values[k];
    return (lower + upper) / 2;
  }

  function secondsText(ms) { return (ms / 1000).toFixed(1) + ANSWER_TEXTS.seconds; }

  // The groups of one grouping of the answers, numbered from 0 in the order their keys
  // first come; the few small keys (numbers of items, levels) are found in an array
  // rather than the map, half a million times.
  function Groups() { this.ids = new Map(); this.keys = []; this.small = new Int32Array(64).fill(-1); }
  Groups.prototype.of = function (key) {
    var small = key >= 0 && key < 64 && key === Math.floor(key);
    if (small && this.small[key] >= 0) return this.small[key];
    var id = this.ids.get(key);
    if (id === undefined) {
      this.ids.set(key, id = this.keys.length);
      this.keys.push(key);
    }
    if (small) this.small[key] = id;
    return id;
  };

  // Sessions' packed start times and their places in S, on typed arrays (open addressing):
  // a Map of a hundred thousand such numbers, none a small integer, cost more than all the
  // rest of the answers' figures. A start is kept with its first place; one that a session
  // of wrong times shares is left out.
  function StartTable(size) {
    var bits = 4;
    while (1 << bits < size * 2) bits++;
    this.shift = 32 - bits;
    this.mask = (1 << bits) - 1;
    this.keys = new Float64Array(1 << bits);
    this.places = new Int32Array(1 << bits).fill(-1);  // -1: empty; -2: left out
  }
  StartTable.prototype.slot = function (key) {
    // A packed time has 47 bits: its low 32 and the rest, mixed (a remainder of a number
    // that large costs more than the table's whole look-up).
    var i = Math.imul((key >>> 0) ^ Math.imul((key / 4294967296) | 0, -2048144789), -1640531535) >>> this.shift;
    while (this.places[i] !== -1 && this.keys[i] !== key) i = (i + 1) & this.mask;
    return i;
  };
  StartTable.prototype.leaveOut = function (key) {
    var i = this.slot(key);
    this.keys[i] = key;
    this.places[i] = -2;
  };
  StartTable.prototype.add = function (key, place) {
    var i = this.slot(key);
    if (this.places[i] !== -1) return;
    this.keys[i] = key;
    this.places[i] = place;
  };
  // The place of the session that starts at `key`, or a number below 0.
  StartTable.prototype.get = function (key) { return this.places[this.slot(key)]; };

  // The values (`ms`) of each group of one grouping side by side in one array, for their
  // median: `id` gives each value's group (-1: none). No list of its own for each of a
  // hundred thousand sessions.
  function Arranged(id, groups, ms) {
    var from = new Int32Array(groups + 1), n = id.length;
    for (var a = 0; a < n; a++) if (id[a] >= 0) from[id[a] + 1]++;
    for (var g = 0; g < groups; g++) from[g + 1] += from[g];
    var values = new Float64Array(from[groups]), next = from.slice(0, groups);
    for (var b = 0; b < n; b++) if (id[b] >= 0) values[next[id[b]]++] = ms[b];
    this.from = from;
    this.values = values;
  }
  Arranged.prototype.count = function (g) { return this.from[g + 1] - this.from[g]; };
  Arranged.prototype.median = function (g) { return median(this.values.subarray(this.from[g], this.from[g + 1])); };

  // The answers of sessions whose times are right, joined by `session_started_at`: an
  // answer whose session has times that cannot be right, or that has no session row at
  // all, is left out. Null when the records have no answers file or it holds no answer of
  // such a session; else each session's median time (in start order, for its dot), the
  // weekly medians, the four weeks' sentence and the tables by items and by level.
  function answerTimes(data, S, now) {
    var A = data.answers;
    if (!A) return null;
    var answer = {};
    A.fields.forEach(function (name, i) { answer[name] = A.columns[i]; });
    var starts = answer.session_started_at, ms = answer.answer_ms;
    // Each packed start time of a session with right times, and its place in S; a start
    // that a session with wrong times shares is left out with it.
    var session = new StartTable(S.n);
    for (var k = 0; k < S.n; k++) if (S.clockWrong[k]) session.leaveOut(S.startedAt[k]);
    for (var i = 0; i < S.trusted.length; i++) session.add(S.startedAt[S.trusted[i]], S.trusted[i]);
    // Each answer's group in each grouping (-1: left out with its session): its session's
    // place in S, its week, its four weeks (0 the last, 1 the four before) and its number of
    // items and level. The answers of a session stand together: its place, week and four
    // weeks are looked up once for the run of its answers.
    var n = starts.length, kept = 0;
    var ids = { place: new Int32Array(n), week: new Int32Array(n), period: new Int32Array(n),
      items: new Int32Array(n), level: new Int32Array(n) };
    var placeIds = ids.place, weekIds = ids.week, periodIds = ids.period, itemIds = ids.items, levelIds = ids.level;
    var itemsOf = answer.items, levelOf = answer.level;
    var weeks = new Groups(), items = new Groups(), levels = new Groups();
    // Where each session's answers begin and end when they stand together, as the game
    // writes them: its median is then taken from them where they are. Once any session's
    // answers are apart, every median comes from the grouping, as every other figure does.
    var runFrom = new Int32Array(S.n).fill(-1), runTo = new Int32Array(S.n), apart = false;
    var lastStart = NaN, place = -1, week = -1, period = -1;
    for (var j = 0; j < n; j++) {
      if (starts[j] !== lastStart) {
        lastStart = starts[j];
        place = session.get(lastStart);
        if (place >= 0) {
          if (runFrom[place] === -1) runFrom[place] = j;
          else apart = true;
          var start = S.start[place];
          week = weeks.of(weekStart(start));
          period = start > now - 28 * DAY ? 0 : start > now - 56 * DAY ? 1 : -1;
        }
      }
      if (place < 0) {
        placeIds[j] = weekIds[j] = periodIds[j] = itemIds[j] = levelIds[j] = -1;
        continue;
      }
      kept++;
      runTo[place] = j + 1;
      placeIds[j] = place;
      weekIds[j] = week;
      periodIds[j] = period;
      itemIds[j] = items.of(itemsOf[j]);
      levelIds[j] = levels.of(levelOf[j]);
    }
    var problem = A.unreadable > 0 ? ANSWER_TEXTS.unreadable + grouped(A.unreadable) + '개' : null;
    if (!kept) return { unreadable: problem, answers: 0 };
    var arranged = function (id, groups) { return new Arranged(id, groups, ms); };
    var dots = [];
    if (apart) {
      var perSession = arranged(ids.place, S.n);
      for (var q = 0; q < S.n; q++) if (perSession.count(q)) dots.push({ start: S.start[q], median: perSession.median(q) });
    } else {
      var few = new Float64Array(SMALL);
      for (var r = 0; r < S.n; r++) {
        var from = runFrom[r], count = runTo[r] - from;
        if (from < 0) continue;
        var middle;
        if (count <= SMALL) {
          for (var c = 0; c < count; c++) few[c] = ms[from + c];
          middle = smallMedian(few, count);
        } else {
          middle = median(ms.slice(from, from + count));
        }
        dots.push({ start: S.start[r], median: middle });
      }
    }
    var perWeek = arranged(ids.week, weeks.keys.length);
    var weekly = weeks.keys.map(function (start, g) { return { start: start, mean: perWeek.median(g), count: perWeek.count(g) }; })
      .sort(function (a, b) { return a.start - b.start; });
    var periods = arranged(ids.period, 2);
    var shownMedian = function (g) { var m = periods.median(g); return m === null ? ANSWER_TEXTS.none : secondsText(m); };
    var rows = function (id, groups) {
      var keys = groups.keys;
      var right = new Float64Array(keys.length);
      for (var a = 0; a < n; a++) if (id[a] >= 0) right[id[a]] += answer.correct[a];
      var times = arranged(id, keys.length);
      return keys.map(function (key, g) { return g; }).sort(function (a, b) { return keys[a] - keys[b]; }).map(function (g) {
        return [grouped(keys[g]), grouped(times.count(g)), percent(right[g] / times.count(g)), secondsText(times.median(g))];
      });
    };
    return {
      unreadable: problem,
      answers: kept,
      dots: dots,
      weeks: weekly,
      sentence: { name: 'answer-time', text: ANSWER_TEXTS.recent + shownMedian(0) + ANSWER_TEXTS.before + shownMedian(1) },
      byItems: rows(ids.items, items),
      byLevel: rows(ids.level, levels)
    };
  }

  global.KelmiroReportRules = {
    DAY: DAY, WEEK: WEEK, LEVELS: LEVELS, WEEKDAYS: WEEKDAYS,
    grouped: grouped, percent: percent, minutesText: minutesText, dayText: dayText, shownMinute: shownMinute,
    levelsReached: levelsReached, sessions: sessions, summarize: summarize, summaryFigures: summaryFigures,
    problems: problems, fourWeeks: fourWeeks, weekStart: weekStart, weeklyAverages: weeklyAverages,
    weeklyRows: weeklyRows, accuracyAt: accuracyAt, minutesAt: minutesAt, calendarWeeks: calendarWeeks,
    rowCells: rowCells, shownCount: shownCount, overviewCells: overviewCells, readNow: readNow,
    ANSWER_TEXTS: ANSWER_TEXTS, median: median, secondsText: secondsText, answerTimes: answerTimes
  };
})(this);
