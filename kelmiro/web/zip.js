// A ZIP file of stored entries, for the download of every player's session file and
// answers file and the tablet's files for the centre (players.js): the files are plain
// text, so nothing is compressed (kelmiro-report --import reads stored entries only).
(function () {
  'use strict';

  var page = window.KelmiroPage = window.KelmiroPage || {};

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

  // What the local header and the central directory both say of an entry, in the same
  // order, from `at` on.
  function describe(view, at, time, date, crc, size, nameLength) {
    view.setUint16(at, 20, true);            // version needed: 2.0
    view.setUint16(at + 2, 0x0800, true);    // the name is UTF-8
    view.setUint16(at + 4, 0, true);         // stored
    view.setUint16(at + 6, time, true);
    view.setUint16(at + 8, date, true);
    view.setUint32(at + 10, crc, true);
    view.setUint32(at + 14, size, true);     // compressed: the same
    view.setUint32(at + 18, size, true);
    view.setUint16(at + 22, nameLength, true);
  }

  // entries: [{ name, bytes }]; names in UTF-8 (flag bit 11), times in local time.
  page.zip = function (entries, when) {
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
      describe(local, 4, time, date, crc, size, name.length);
      files.push(local, name, entry.bytes);
      var central = new DataView(new ArrayBuffer(46));
      central.setUint32(0, 0x02014b50, true);
      central.setUint16(4, 20, true);        // made by: 2.0
      describe(central, 6, time, date, crc, size, name.length);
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
  };
})();
