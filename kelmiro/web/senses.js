// What a player hears, on the host page: the settings dialog's rows "소리" (켜기 / 끄기,
// three volume steps) and "읽어 주기" (켜기 / 끄기, three speeds), built from the game's
// own table of them (its calls "senses" and "changeSenses", page_bridge.cpp). The
// settings are the game's, kept in the folder of whoever plays; the rows show them
// whenever the dialog opens and change them on a press.
(function () {
  'use strict';

  var dialog = document.getElementById('settings');
  var rows = document.getElementById('settings-senses');
  if (!dialog || !rows) return;

  // { values: { key: value }, settings: [...] } as the game has them now, or null before it runs.
  function read() {
    return window.KelmiroPage.ask('senses');
  }

  function element(tag, attributes, text) {
    var el = document.createElement(tag);
    Object.keys(attributes).forEach(function (name) { el.setAttribute(name, attributes[name]); });
    if (text !== undefined) el.textContent = text;
    return el;
  }

  // A section for each setting that starts a row and those after it, a group of buttons
  // for each setting; each button says which setting it sets and to what (data-sense,
  // data-value), and keeps its setting's description for a press.
  var described = {};
  function build(settings) {
    var row = null;
    settings.forEach(function (setting) {
      if (setting.startsRow || !row) {
        var title = 'settings-' + setting.name + '-title';
        row = element('section', { class: 'settings-row', 'aria-labelledby': title });
        row.appendChild(element('h3', { id: title }, setting.label));
        rows.appendChild(row);
      }
      var group = element('div', { class: 'settings-controls', role: 'group', 'aria-label': setting.label });
      setting.choices.forEach(function (choice) {
        group.appendChild(element('button', {
          id: 'sense-' + setting.name + '-' + choice.text, class: 'button secondary', type: 'button',
          'data-sense': setting.name, 'data-value': String(choice.value),
        }, choice.label));
      });
      row.appendChild(group);
      described[setting.name] = setting;
    });
  }

  function show() {
    var now = read();
    rows.hidden = !now;
    if (!now) return;
    if (!rows.firstChild) build(now.settings);
    Array.prototype.forEach.call(rows.querySelectorAll('button[data-sense]'), function (b) {
      var setting = described[b.getAttribute('data-sense')];
      var pressed = String(now.values[setting.key]) === b.getAttribute('data-value');
      b.setAttribute('aria-pressed', pressed ? 'true' : 'false');
    });
  }

  rows.addEventListener('click', function (e) {
    var b = e.target.closest('button[data-sense]');
    var now = read();
    if (!b || !now) return;
    var setting = described[b.getAttribute('data-sense')];
    // Only what the press changes: another tab may have changed another setting meanwhile.
    var values = {};
    values[setting.key] = Number(b.getAttribute('data-value'));
    if (setting.turnsOn) values[setting.turnsOn] = 1;
    // Busy until the change is kept, a moment later.
    rows.setAttribute('aria-busy', 'true');
    var over = function () {
      rows.removeAttribute('aria-busy');
      show();
    };
    Promise.resolve(window.KelmiroPage.ask('changeSenses', values)).then(over, function (e) {
      over();
      throw e;
    });
  });

  // The dialog opens for whoever plays at that moment.
  new MutationObserver(function () { if (!dialog.hidden) show(); })
    .observe(dialog, { attributes: true, attributeFilter: ['hidden'] });
  show();
})();
