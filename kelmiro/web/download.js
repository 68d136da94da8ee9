// Saving a file out of the browser, for the page's downloads: the session file of
// whoever plays (app.js), their answers file (the report's bar, report_page.js) and the
// ZIP of every player's files (players.js). The bytes go out as they are, under the name
// the game gave.
(function () {
  'use strict';

  var page = window.KelmiroPage = window.KelmiroPage || {};
  var PAGE_TEXTS = window.KELMIRO_PAGE_TEXTS || {};
  function pageText(key) { return PAGE_TEXTS[key] || ''; }

  // Saves `blob` as `name` and says so in `status`; without a blob, `status` says there
  // is nothing to save yet.
  page.download = function (blob, name, status) {
    if (!blob) {
      status.textContent = pageText('noRecords');
      return;
    }
    var url = URL.createObjectURL(blob);
    var link = document.createElement('a');
    link.href = url;
    link.download = name;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(function () { URL.revokeObjectURL(url); }, 10000);
    status.textContent = pageText('downloaded').replace('{file}', function () { return name; });
  };
})();
