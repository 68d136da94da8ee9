// The page's screens over the game's start screen (players.js opens them): the last
// opened is on top and alone takes the focus and presses; Esc closes it, the arrow keys
// move the focus among its controls, and a closed screen gives the focus back.
(function () {
  'use strict';

  var page = window.KelmiroPage = window.KelmiroPage || {};
  function byId(id) { return document.getElementById(id); }
  var stage = byId('stage');

  // { el, back: the element that had the focus before it opened, stays: Esc leaves it up while true }
  var layers = [];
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

  // Puts `el` on top with the focus on `first` (else its first control).
  function openLayer(el, first, stays) {
    if (topLayer() !== el) {
      closeLayer(el);
      layers.push({ el: el, back: document.activeElement, stays: stays });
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
    else focus(byId('start-button'));
  }

  function closeAll() { if (layers.length) closeLayer(layers[0].el); }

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

  // While a screen is up no key reaches the game, which listens on the window.
  document.addEventListener('keydown', function (e) {
    var top = layers[layers.length - 1];
    if (!top) return;
    e.stopPropagation();
    // While a name is being composed its keys are the input method's.
    if (e.isComposing) return;
    if (e.key === 'Escape' || e.key === 'Esc') {
      e.preventDefault();
      if (!(top.stays && top.stays())) closeLayer(top.el);
      return;
    }
    var step = STEPS[e.key];
    var inField = e.target && e.target.tagName === 'INPUT';
    if (step && !inField) {
      e.preventDefault();
      moveFocus(top.el, step);
    }
  }, true);

  page.layers = { open: openLayer, close: closeLayer, closeAll: closeAll, top: topLayer, focus: focus };
})();
