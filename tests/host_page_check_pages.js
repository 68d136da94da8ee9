// Page objects for host_page_check.cpp: each function puts one kind of page on
// globalThis.window, the way a host page would.
var hostPages = {
  emptyWindow: function() { globalThis.window = {}; },
  nullObject: function() { window.__tamberGameUi = null; },
  throwingLookup: function() {
    Object.defineProperty(window, "__tamberGameUi", {
      configurable: true,
      get: function() { throw new Error("blocked"); }
    });
  },
  recording: function() {
    delete window.__tamberGameUi;
    window.calls = [];
    window.results = [null, undefined, "", false, 0, "menu", 7, true, "다음 단계",
                      { toString: function() { return "obj"; } },
                      { toString: function() { throw new Error("no text"); } },
                      "x".repeat(300) + "끝"];
    window.__tamberGameUi = {
      focusCanvas: function() { window.calls.push("focus"); },
      consumeAction: function() { window.calls.push("consume"); return window.results.shift(); },
      setState: function(text) { window.calls.push(text); }
    };
  },
  // Twelve consumeAction() calls, then the state text, then one focusCanvas().
  recordedAsExpected: function() {
    var c = window.calls;
    return c.length === 14 && window.results.length === 0 &&
           c.slice(0, 12).every(function(x) { return x === "consume"; }) &&
           c[12] === '{"toastText": "\\ub2e8\\uacc4 1"}' && c[13] === "focus";
  },
  replaced: function() {
    window.__tamberGameUi = {
      focusCanvas: function() { window.calls.push("focus again"); },
      consumeAction: function() { return "start"; },
      setState: function(text) {}
    };
  },
  lastCall: function() { return window.calls[window.calls.length - 1]; },
  throwing: function() {
    window.__tamberGameUi = {
      focusCanvas: function() { throw new Error("f"); },
      consumeAction: function() { throw new Error("c"); },
      setState: function(text) { throw new Error("s"); }
    };
  },
  bare: function() { window.__tamberGameUi = {}; }
};
