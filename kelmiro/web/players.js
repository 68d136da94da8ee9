// Players who share a device, on the host page: the chooser "누가 하시나요?" before the
// start screen, the corner of the start screen with "설정" and who plays, the settings
// dialog (one row per setting), the dialogs for a player's name, the download of every
// player's session file and the tablet's ZIP for the centre. The list and the files are the game's (its call "players",
// page_bridge.cpp): this page judges no name and writes no file. The screens stack
// in layers.js; while one is up the game is on its start screen, and no key or press
// reaches it. The page loads this part when it is first wanted (app.js, page.loadPlayers).
(function () {
  'use strict';

  var PAGE_TEXTS = window.KELMIRO_PAGE_TEXTS || {};
  function pageText(key) { return PAGE_TEXTS[key] || ''; }
  function withName(key, name) { return pageText(key).replace('{name}', function () { return name; }); }
  function byId(id) { return document.getElementById(id); }

  var startButton = byId('start-button');
  var downloadStatus = byId('download-status');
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

  var page = window.KelmiroPage;
  // The game's answer to a call on its players, or null while it does not run.
  function players(request) { return page.ask('players', request); }
  // { players: [{ id, name }] most recently played first, current: id or 0 for the guest }
  function info() {
    return players({ call: 'state' }) || { players: [], current: 0 };
  }

  var layers = page.layers;
  var focus = layers.focus;

  // S on the start screen opens the settings, also before anyone is set up, as on the desktop.
  document.addEventListener('keydown', function (e) {
    var plain = !e.ctrlKey && !e.altKey && !e.metaKey;
    if (!layers.top() && onStartScreen && plain && (e.code === 'KeyS' || e.key === 's' || e.key === 'S') &&
        !(e.target && e.target.closest && e.target.closest('input, textarea'))) {
      e.stopPropagation();
      e.preventDefault();
      openSettings();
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
    // The chooser that opens the page waits for a choice; later, Esc goes back.
    layers.open(chooser, null, function () { return !chosen; });
  }

  function choose(id) {
    var result = players({ call: 'choose', id: id });
    if (!result || !result.ok) return;
    chosen = true;
    // The address that asked for the chooser has done its work; a reload is an ordinary one.
    if (asked() && window.history && history.replaceState) history.replaceState(null, '', location.pathname + location.search);
    renderCorner(info());
    layers.closeAll();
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
    layers.open(settings);
  }

  byId('settings-add').addEventListener('click', function () { openName(null); });
  byId('settings-close').addEventListener('click', function () { layers.close(settings); });

  // ---- A player's name: added or renamed; the game judges it ----

  var naming = null;  // { player: the one renamed, or null for a new one; added(id) }

  function openName(player, added) {
    naming = { player: player, added: added };
    nameTitle.textContent = pageText(player ? 'rename' : 'newPlayer');
    nameInput.value = player ? player.name : '';
    nameProblem.textContent = '';
    layers.open(nameDialog, nameInput);
    nameInput.select();
  }

  // A change is made on the list as every tab has stored it, a moment later: the dialog
  // that asked for it is busy until the answer, and a second press meanwhile does nothing.
  var changing = false;
  function change(request, dialog, answered) {
    if (changing) return;
    var asked = players(request);
    if (!asked) return;
    changing = true;
    dialog.setAttribute('aria-busy', 'true');
    var over = function () {
      changing = false;
      dialog.removeAttribute('aria-busy');
    };
    Promise.resolve(asked).then(function (result) {
      over();
      if (result) answered(result);
    }, function (e) {
      over();
      throw e;
    });
  }

  byId('name-form').addEventListener('submit', function (e) {
    e.preventDefault();
    if (!naming || changing) return;
    var now = naming;
    change(now.player ? { call: 'rename', id: now.player.id, name: nameInput.value }
                      : { call: 'add', name: nameInput.value }, nameDialog, function (result) {
      if (!result.ok) {
        // A name the game refuses changes nothing: the dialog stays, with the game's reason.
        nameProblem.textContent = result.problem;
        focus(nameInput);
        return;
      }
      var added = !now.player && now.added;
      layers.close(nameDialog);
      refresh();
      if (added) added(result.id);
    });
  });
  byId('name-cancel').addEventListener('click', function () { layers.close(nameDialog); });

  // ---- Taking a player off the list: their session file stays ----

  var removing = null;

  function openRemove(player) {
    removing = player;
    removeTitle.textContent = withName('playerName', player.name);
    removeProblem.textContent = '';
    layers.open(removeDialog, byId('remove-no'));
  }

  byId('remove-yes').addEventListener('click', function () {
    if (!removing || changing) return;
    change({ call: 'remove', id: removing.id }, removeDialog, function (result) {
      if (!result.ok) {
        removeProblem.textContent = result.problem;
        return;
      }
      layers.close(removeDialog);
      refresh();
    });
  });
  byId('remove-no').addEventListener('click', function () { layers.close(removeDialog); });

  // ---- Every player's file in one ZIP (zip.js) ----

  downloadAllButton.addEventListener('click', function () {
    var all = players({ call: 'files' });
    var entries = [];
    (all ? all.files : []).forEach(function (f) {
      var bytes = page.readFile(f.path);
      if (bytes && bytes.length) entries.push({ name: f.name, bytes: bytes });
    });
    page.download(entries.length ? page.zip(entries, new Date()) : null, all && all.zipName, settingsStatus);
  });

  // ---- The tablet's files for the centre (kelmiro-report --import on a PC) ----

  // The folder as on the desktop, the device's UUID in it: made here once, kept by the
  // game in the stored folder, so that every later ZIP names the same device.
  function pad(n) { return (n < 10 ? '0' : '') + n; }
  byId('centre-zip-button').addEventListener('click', function () {
    var uuid = window.crypto && crypto.randomUUID ? crypto.randomUUID() : '';
    var asked = players({ call: 'centreFiles', name: uuid });
    if (!asked) return;
    Promise.resolve(asked).then(function (all) {
      var entries = [];
      (all ? all.files : []).forEach(function (f) {
        var bytes = page.readFile(f.path);
        if (bytes) entries.push({ name: f.name, bytes: bytes });
      });
      var now = new Date();
      var name = all && all.zipStem + '_' + now.getFullYear() + '-' + pad(now.getMonth() + 1) + '-' + pad(now.getDate()) + '.zip';
      page.download(entries.length ? page.zip(entries, now) : null, name, settingsStatus);
    });
  });

  // ---- Following the game's screens ----

  // The page's address ending in #players opens the chooser even before any player is
  // set up: the start screen itself stays as it is until then.
  function asked() { return location.hash === '#players'; }

  function follow(state, was) {
    onStartScreen = !!state.menuVisible;
    if (!state.menuVisible) {
      layers.closeAll();
      return;
    }
    if (was && was.menuVisible) return;
    var now = info();
    renderCorner(now);
    if (!chosen && (now.players.length > 0 || asked())) openChooser();
  }
  document.addEventListener('kelmiro-state', function (e) { follow(e.detail.state, e.detail.was); });

  window.addEventListener('hashchange', function () {
    var menu = byId('menu');
    if (asked() && !menu.hidden && !layers.top()) openChooser();
  });

  // Loaded when first wanted (app.js): the screen of this moment is followed from here.
  page.players = { openSettings: openSettings };
  if (page.state) follow(page.state, null);
})();
