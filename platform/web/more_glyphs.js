// Put before the program's own script (--pre-js). The text screen's seldom needed glyphs
// (more_glyphs.hex beside the page) are not packed with the program: /font/more_glyphs.hex
// fetches them on its first read, which the glyph lookup makes only for a character the
// packed font lacks. The request is synchronous, as a Worker may make it; without an
// answer the file reads as empty and such a character is drawn as a box.
Module['preRun'] = [].concat(Module['preRun'] || [], function () {
  var bytes = null;
  var at = 0;
  function nextByte() {
    if (bytes === null) {
      bytes = new Uint8Array(0);
      try {
        var request = new XMLHttpRequest();
        request.open('GET', 'more_glyphs.hex', false);
        request.responseType = 'arraybuffer';
        request.send();
        if (request.status === 200) bytes = new Uint8Array(request.response);
      } catch (e) { /* no network: boxes */ }
    }
    return at < bytes.length ? bytes[at++] : null;
  }
  try { FS.mkdir('/font'); } catch (e) { /* made by the packed files */ }
  FS.createDevice('/font', 'more_glyphs.hex', nextByte);
});
