// Players who share a device, on the host page: the chooser "누가 하시나요?" before the
// start screen, the corner of the start screen with "설정" and who plays, the settings
// dialog (one row per setting), the dialogs for a player's name and the downloads of the players'
// session files. The list and the files are the game's (Module.kelmiroPlayers, from
// players_web.cpp): this page judges no name and writes no file. While one of these
// screens is up the game is on its start screen, and no key or press reaches it.
(function () {
  'use strict';

  var PAGE_TEXTS = window.KELMIRO_PAGE_TEXTS || {};
  function pageText(key) { return PAGE_TEXTS[key] || ''; }
  function withName(key, name) { return pageText(key).replace('{name}', function () { return name; }); }
  function byId(id) { return document.getElementById(id); }

  var stage = byId('stage');
  var startButton = byId('start-button');
  var downloadStatus = byId('download-status');
  var corner = byId('player-corner');
  var cornerName = byId('player-name');
  var downloadAllButton = byId('download-all-button');
  var settingsStatus = byId('settings-status');
  var chooser = byId('chooser');
  var chooserPlayers = byId('chooser-players');
  var settings = byId('settings');
  var settingsPlayers = byId('settings-players');
  var settingsNoPlayers = byId('settings-no-players');
  var nameDialog = byId('name-dialog');
  var nameTitle = byId('name-title');
  var nameInput = byId('name-input');
  var nameProblem = byId('name-problem');
  var removeDialog = byId('remove-dialog');
  var removeTitle = byId('remove-title');
  var removeProblem = byId('remove-problem');

  function players() { return window.Module && window.Module.kelmiroPlayers; }
  // { players: [{ id, name }] most recently played first, current: id or 0 for the guest }
  function info() {
    var p = players();
    return p ? p.state() : { players: [], current: 0 };
  }

  // ---- Screens over the start screen, the last opened on top ----

  var layers = [];  // { el, back: the element that had the focus before it opened }
  function topLayer() { return layers.length ? layers[layers.length - 1].el : null; }
  function shown(el) { return !!el && document.contains(el) && el.getClientRects().length > 0 && !el.closest('[inert]'); }
  function controls(el) {
    return Array.prototype.filter.call(el.querySelectorAll('button, input'), function (c) {
      return !c.disabled && c.getClientRects().length > 0;
    });
  }
  function focus(el) { if (el) el.focus({ preventScroll: true }); }

  // Only the top screen takes the focus and presses; the game's page under them none.
  function syncInert() {
    stage.inert = layers.length > 0;
    layers.forEach(function (l, i) { l.el.inert = i < layers.length - 1; });
  }

  function openLayer(el, first) {
    if (topLayer() !== el) {
      closeLayer(el);
      layers.push({ el: el, back: document.activeElement });
      el.hidden = false;
      syncInert();
    }
    focus(first || controls(el)[0]);
  }

  // Closes `el` and whatever lies above it; the focus goes back where it was.
  function closeLayer(el) {
    var at = layers.findIndex(function (l) { return l.el === el; });
    if (at < 0) return;
    var closed = layers.splice(at);
    closed.forEach(function (l) { l.el.hidden = true; l.el.inert = false; });
    syncInert();
    var back = closed[0].back;
    if (shown(back)) focus(back);
    else if (topLayer()) focus(controls(topLayer())[0]);
    else focus(startButton);
  }

  function closeAll() { if (layers.length) closeLayer(layers[0].el); }

  // ---- Keys: arrows move the focus among the top screen's controls ----

  var STEPS = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] };

  // The nearest control in the arrow's direction; else the one before or after in order.
  function moveFocus(el, step) {
    var all = controls(el);
    var from = document.activeElement;
    var at = all.indexOf(from);
    if (at < 0) { focus(all[0]); return; }
    var a = from.getBoundingClientRect();
    var best = null;
    var bestScore = Infinity;
    all.forEach(function (c) {
      if (c === from) return;
      var b = c.getBoundingClientRect();
      var dx = (b.left + b.width / 2) - (a.left + a.width / 2);
      var dy = (b.top + b.height / 2) - (a.top + a.height / 2);
      var along = dx * step[0] + dy * step[1];
      var across = Math.abs(step[0] ? dy : dx);
      if (along < 1) return;
      var score = along + 2 * across;
      if (score < bestScore) { bestScore = score; best = c; }
    });
    var next = best || all[at + (step[0] + step[1] > 0 ? 1 : -1)];
    focus(next);
    // A centre's many players fill more than the window: the focused one is brought into view.
    if (next) next.scrollIntoView({ block: 'nearest', inline: 'nearest' });
  }

  document.addEventListener('keydown', function (e) {
    var top = topLayer();
    // S on the start screen opens the settings, also before anyone is set up, as on the desktop.
    var plain = !e.ctrlKey && !e.altKey && !e.metaKey;
    if (!top && onStartScreen && plain && (e.code === 'KeyS' || e.key === 's' || e.key === 'S') &&
        !(e.target && e.target.closest && e.target.closest('input, textarea'))) {
      e.stopPropagation();
      e.preventDefault();
      openSettings();
      return;
    }
    if (!top) return;
    e.stopPropagation();
    // While a name is being composed its keys are the input method's.
    if (e.isComposing) return;
    if (e.key === 'Escape' || e.key === 'Esc') {
      e.preventDefault();
      // The chooser that opens the page waits for a choice; later, Esc goes back.
      if (top !== chooser || chosen) closeLayer(top);
      return;
    }
    var step = STEPS[e.key];
    var inField = e.target && e.target.tagName === 'INPUT';
    if (step && !inField) {
      e.preventDefault();
      moveFocus(top, step);
    }
  }, true);

  // ---- The chooser ----

  var chosen = false;  // a player, or the guest, was picked since the page opened
  var onStartScreen = false;  // the game shows its start screen, and nothing of the page covers it

  function playerButton(p) {
    var b = document.createElement('button');
    b.type = 'button';
    b.id = 'player-' + p.id;
    b.className = 'button primary large player';
    b.textContent = p.name;
    b.addEventListener('click', function () { choose(p.id); });
    return b;
  }

  function renderChooser(state) {
    chooserPlayers.replaceChildren.apply(chooserPlayers, state.players.map(playerButton));
  }

  function openChooser() {
    var state = info();
    renderChooser(state);
    downloadStatus.textContent = '';
    openLayer(chooser);
  }

  function choose(id) {
    var p = players();
    if (!p || !p.choose(id).ok) return;
    chosen = true;
    // The address that asked for the chooser has done its work; a reload is an ordinary one.
    if (asked() && window.history && history.replaceState) history.replaceState(null, '', location.pathname + location.search);
    renderCorner(info());
    closeAll();
    focus(startButton);
  }

  byId('chooser-guest').addEventListener('click', function () { choose(0); });
  byId('chooser-new').addEventListener('click', function () { openName(null, choose); });
  byId('chooser-settings').addEventListener('click', function () { openSettings(); });

  // ---- The corner of the start screen ----

  function renderCorner(state) {
    // "설정" is always there; who plays and the change of player only once anyone can be picked.
    var any = state.players.length > 0;
    cornerName.hidden = !any;
    byId('menu').classList.toggle('with-player', any);
    byId('change-player-button').hidden = !any;
    var current = state.players.find(function (p) { return p.id === state.current; });
    cornerName.textContent = current ? withName('playerName', current.name) : pageText('guest');
  }

  byId('change-player-button').addEventListener('click', openChooser);
  byId('settings-button').addEventListener('click', function () { openSettings(); });

  // ---- Settings: a row of players (other rows keep their own controls) ----

  function renderSettings(state) {
    settingsNoPlayers.hidden = state.players.length > 0;
    downloadAllButton.hidden = state.players.length === 0;
    settingsPlayers.replaceChildren.apply(settingsPlayers, state.players.map(function (p) {
      var li = document.createElement('li');
      var name = document.createElement('span');
      name.className = 'settings-player-name';
      name.textContent = p.name;
      var rename = document.createElement('button');
      rename.type = 'button';
      rename.id = 'rename-' + p.id;
      rename.className = 'button secondary';
      rename.textContent = pageText('rename');
      rename.addEventListener('click', function () { openName(p); });
      var remove = document.createElement('button');
      remove.type = 'button';
      remove.id = 'remove-' + p.id;
      remove.className = 'button secondary';
      remove.textContent = pageText('remove');
      remove.addEventListener('click', function () { openRemove(p); });
      li.append(name, rename, remove);
      return li;
    }));
  }

  // After a change of the list: every screen that shows it, shown anew.
  function refresh() {
    var state = info();
    renderSettings(state);
    if (!chooser.hidden) renderChooser(state);
    renderCorner(state);
  }

  function openSettings() {
    settingsStatus.textContent = '';
    renderSettings(info());
    openLayer(settings);
  }

  byId('settings-add').addEventListener('click', function () { openName(null); });
  byId('settings-close').addEventListener('click', function () { closeLayer(settings); });

  // ---- A player's name: added or renamed; the game judges it ----

  var naming = null;  // { player: the one renamed, or null for a new one; added(id) }

  function openName(player, added) {
    naming = { player: player, added: added };
    nameTitle.textContent = pageText(player ? 'rename' : 'newPlayer');
    nameInput.value = player ? player.name : '';
    nameProblem.textContent = '';
    openLayer(nameDialog, nameInput);
    nameInput.select();
  }

  byId('name-form').addEventListener('submit', function (e) {
    e.preventDefault();
    var p = players();
    if (!p || !naming) return;
    var result = naming.player ? p.rename(naming.player.id, nameInput.value) : p.add(nameInput.value);
    if (!result.ok) {
      // A name the game refuses changes nothing: the dialog stays, with the reason.
      nameProblem.textContent = result.problem || pageText('playerNotSaved');
      focus(nameInput);
      return;
    }
    var added = !naming.player && naming.added;
    closeLayer(nameDialog);
    refresh();
    if (added) added(result.id);
  });
  byId('name-cancel').addEventListener('click', function () { closeLayer(nameDialog); });

  // ---- Taking a player off the list: their session file stays ----

  var removing = null;

  function openRemove(player) {
    removing = player;
    removeTitle.textContent = withName('playerName', player.name);
    removeProblem.textContent = '';
    openLayer(removeDialog, byId('remove-no'));
  }

  byId('remove-yes').addEventListener('click', function () {
    var p = players();
    if (!p || !removing) return;
    var result = p.remove(removing.id);
    if (!result.ok) {
      removeProblem.textContent = result.problem || pageText('playerNotSaved');
      return;
    }
    closeLayer(removeDialog);
    refresh();
  });
  byId('remove-no').addEventListener('click', function () { closeLayer(removeDialog); });

  // ---- Every player's file in one zip: stored entries, built here ----

  var crcTable = null;
  function crc32(bytes) {
    if (!crcTable) {
      crcTable = new Uint32Array(256);
      for (var n = 0; n < 256; n++) {
        var c = n;
        for (var k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
        crcTable[n] = c >>> 0;
      }
    }
    var crc = 0xffffffff;
    for (var i = 0; i < bytes.length; i++) crc = crcTable[(crc ^ bytes[i]) & 0xff] ^ (crc >>> 8);
    return (crc ^ 0xffffffff) >>> 0;
  }

  // entries: [{ name, bytes }]; names in UTF-8 (flag bit 11), times in local time.
  function zip(entries, when) {
    var time = (when.getHours() << 11) | (when.getMinutes() << 5) | (when.getSeconds() >> 1);
    var date = ((when.getFullYear() - 1980) << 9) | ((when.getMonth() + 1) << 5) | when.getDate();
    var encoder = new TextEncoder();
    var files = [];
    var directory = [];
    var offset = 0;
    entries.forEach(function (entry) {
      var name = encoder.encode(entry.name);
      var crc = crc32(entry.bytes);
      var size = entry.bytes.length;
      var local = new DataView(new ArrayBuffer(30));
      local.setUint32(0, 0x04034b50, true);
      local.setUint16(4, 20, true);          // version needed: 2.0
      local.setUint16(6, 0x0800, true);      // the name is UTF-8
      local.setUint16(8, 0, true);           // stored
      local.setUint16(10, time, true);
      local.setUint16(12, date, true);
      local.setUint32(14, crc, true);
      local.setUint32(18, size, true);
      local.setUint32(22, size, true);
      local.setUint16(26, name.length, true);
      files.push(local, name, entry.bytes);
      var central = new DataView(new ArrayBuffer(46));
      central.setUint32(0, 0x02014b50, true);
      central.setUint16(4, 20, true);
      central.setUint16(6, 20, true);
      central.setUint16(8, 0x0800, true);
      central.setUint16(12, time, true);
      central.setUint16(14, date, true);
      central.setUint32(16, crc, true);
      central.setUint32(20, size, true);
      central.setUint32(24, size, true);
      central.setUint16(28, name.length, true);
      central.setUint32(42, offset, true);
      directory.push(central, name);
      offset += 30 + name.length + size;
    });
    var directorySize = directory.reduce(function (sum, part) { return sum + part.byteLength; }, 0);
    var end = new DataView(new ArrayBuffer(22));
    end.setUint32(0, 0x06054b50, true);
    end.setUint16(8, entries.length, true);
    end.setUint16(10, entries.length, true);
    end.setUint32(12, directorySize, true);
    end.setUint32(16, offset, true);
    return new Blob(files.concat(directory, [end]), { type: 'application/zip' });
  }

  function save(blob, name) {
    var url = URL.createObjectURL(blob);
    var link = document.createElement('a');
    link.href = url;
    link.download = name;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(function () { URL.revokeObjectURL(url); }, 10000);
    settingsStatus.textContent = pageText('downloaded').replace('{file}', function () { return name; });
  }

  downloadAllButton.addEventListener('click', function () {
    var p = players();
    var entries = [];
    (p ? p.files() : []).forEach(function (f) {
      var bytes = p.read(f.path);
      if (bytes && bytes.length) entries.push({ name: f.name, bytes: bytes });
    });
    if (!entries.length) {
      settingsStatus.textContent = pageText('noRecords');
      return;
    }
    save(zip(entries, new Date()), p.zipName);
  });

  // ---- Following the game's screens ----

  // The page's address ending in #players opens the chooser even before any player is
  // set up: the start screen itself stays as it is until then.
  function asked() { return location.hash === '#players'; }

  document.addEventListener('kelmiro-state', function (e) {
    var state = e.detail.state;
    var was = e.detail.was;
    onStartScreen = !!state.menuVisible;
    if (!state.menuVisible) {
      closeAll();
      return;
    }
    if (was && was.menuVisible) return;
    var now = info();
    renderCorner(now);
    if (!chosen && (now.players.length > 0 || asked())) openChooser();
  });

  window.addEventListener('hashchange', function () {
    var menu = byId('menu');
    if (asked() && !menu.hidden && !topLayer()) openChooser();
  });
})();
