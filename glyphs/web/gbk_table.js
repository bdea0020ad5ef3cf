// The browser's GBK decoder as one table, for the program's GBK decoding and
// encoding (glyphs/web/gbk_web.cpp, text/web/gb_encoder_web.cpp): the C
// library emscripten brings has no Chinese code page, the browser has
// TextDecoder('gbk').
mergeInto(LibraryManager.library, {
  // Writes into `into` (65536 32-bit numbers) the character each double-byte
  // code (lead byte in the high half) decodes to alone, 0 where it decodes to
  // none or to more than one.
  vastreme_gbk_table: function(into) {
    const decoder = new TextDecoder('gbk');
    const table = HEAPU32.subarray(into >> 2, (into >> 2) + 65536);
    table.fill(0);
    // One row of trail bytes per lead byte, each pair followed by a space: a
    // bad pair whose trail byte is ASCII decodes to U+FFFD and that byte, so
    // the spaces, never a trail byte, keep the pairs apart.
    const row = new Uint8Array(3 * 0xBF);
    for (let lead = 0x81; lead <= 0xFE; ++lead) {
      for (let t = 0; t < 0xBF; ++t) {
        row[3 * t] = lead;
        row[3 * t + 1] = 0x40 + t;
        row[3 * t + 2] = 0x20;
      }
      const pieces = decoder.decode(row).split(' ');
      for (let t = 0; t < 0xBF; ++t) {
        const piece = pieces[t];
        const c = piece.codePointAt(0);
        if (c === undefined || c === 0xFFFD || piece.length !== (c > 0xFFFF ? 2 : 1)) continue;
        table[lead << 8 | (0x40 + t)] = c;
      }
    }
  },
});
