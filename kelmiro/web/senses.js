// What a player hears, on the host page: the settings dialog's rows "소리" (켜기 / 끄기,
// three volume steps) and "읽어 주기" (켜기 / 끄기, three speeds). The settings are the
// game's, kept in the folder of whoever plays (web_entry.cpp's two calls); the rows show
// them whenever the dialog opens and change them on a press.
(function () {
  'use strict';

  var dialog = document.getElementById('settings');
  var rows = document.getElementById('settings-senses');
  if (!dialog || !rows) return;

  function game() { return window.Module || {}; }
  // { sound, volume, reading, speed } as the game has them now, or null before it runs.
  function read() {
    var get = game()._kelmiro_web_sense_settings;
    var packed = typeof get === 'function' ? get() : -1;
    if (packed < 0) return null;
    return {
      sound: Math.floor(packed / 1000) === 1, volume: Math.floor(packed / 100) % 10,
      reading: Math.floor(packed / 10) % 10 === 1, speed: packed % 10,
    };
  }
  function write(s) {
    var set = game()._kelmiro_web_set_sense_settings;
    if (typeof set === 'function') set(s.sound ? 1 : 0, s.volume, s.reading ? 1 : 0, s.speed);
  }

  // Each button says which field it sets and to what (data-sense, data-value).
  function show() {
    var s = read();
    rows.hidden = !s;
    if (!s) return;
    Array.prototype.forEach.call(rows.querySelectorAll('button[data-sense]'), function (b) {
      var field = b.getAttribute('data-sense');
      var value = b.getAttribute('data-value');
      var now = typeof s[field] === 'boolean' ? (s[field] ? '1' : '0') : String(s[field]);
      b.setAttribute('aria-pressed', now === value ? 'true' : 'false');
    });
  }

  rows.addEventListener('click', function (e) {
    var b = e.target.closest('button[data-sense]');
    var s = read();
    if (!b || !s) return;
    var field = b.getAttribute('data-sense');
    var value = Number(b.getAttribute('data-value'));
    s[field] = typeof s[field] === 'boolean' ? value === 1 : value;
    // Choosing a volume means wanting to hear it.
    if (field === 'volume') s.sound = true;
    write(s);
    show();
  });

  // The dialog opens for whoever plays at that moment.
  new MutationObserver(function () { if (!dialog.hidden) show(); })
    .observe(dialog, { attributes: true, attributeFilter: ['hidden'] });
  show();
})();
