// What the web page's script calls in the program: the wall in a WebGL 2
// canvas, driven by the browser's frame callback on the page's one thread.
//
// The script fetches the face and the sample's codes, writes them into the
// program's in-memory files, and calls these through the module (ccall or
// Module._name). Strings come back as pointers to UTF-8 text that stays
// valid until the next call.
//
// The page's worker (site/worker.js) makes the module with the canvas, an
// OffscreenCanvas, and calls these there. The program creates its WebGL 2
// context on it itself (webgl_context.js).
#pragma once

extern "C" {

// The start, in three calls, in this order (each some tens of milliseconds,
// so the page's own thread gives each a task of its own). Each returns 0 on
// success; 1 with vastreme_message() saying why: noWebgl, noMemory,
// startFailed (the face or the file unreadable) or internal.
//
// Opens the face at facePath.
int vastreme_open_face(const char* facePath);
// Takes the canvas's context over, asks for the wall's shaders, and works
// out the sides each wall cell never shows.
int vastreme_make_frame();
// Reads the glyph code file at codesPath (the sample). The wall's solids are
// built over the frames that follow, a slice per frame. seed picks the
// featured glyphs.
int vastreme_start(const char* codesPath, double seed);

// Shows the UTF-8 text's characters in place of the wall's codes, as the
// native --text does: one cell a character, line breaks dropped, ASCII as
// its full-width form. 0 on success; 1 with vastreme_message() saying why
// (notUtf8, noCharacters, tooManyCharacters, textNoRoom, noMemory), the wall
// left as it was. After either, vastreme_notes() names the characters left out.
int vastreme_show_text(const unsigned char* utf8, int bytes);

// The page words what the program says in the visitor's language
// (site/strings.js), so these are records, not sentences: a kind, then its
// values, separated by tabs.
//
// The last failure: one record,
//   notUtf8 LINE COLUMN      the first bad byte sequence's place
//   tooManyCharacters LIMIT  noCharacters  textNoRoom  noMemory  noWebgl
//   startFailed DETAIL       internal DETAIL   (DETAIL: English, for the console)
const char* vastreme_message();

// One record a line for each character the wall cannot show, or "" when it
// shows them all:
//   leftOut LINE COLUMN U+XXXX COUNT   no double-byte code; COUNT columns
//                                      from there hold it
//   notInFace U+XXXX FAMILY            the face has no glyph for its code
//   moreNotInFace COUNT                past the first twenty of those
const char* vastreme_notes();

// The canvas's drawing buffer, in device pixels.
void vastreme_resize(int width, int height);

// Advances the clock to nowMs (the frame callback's time, ms), builds solids
// for a few milliseconds, and draws the frame.
void vastreme_frame(double nowMs);

// For tests: holds the clock at this phase (degrees, 0 <= angle < 720) with
// this featured glyph; a negative angle lets it run again.
void vastreme_freeze(double angle, int selectedGlyph);

// Solids the current picture needs, and those built so far: the wall is
// complete when the two are equal.
int vastreme_solids_needed();
int vastreme_solids_built();

// The context was lost: its buffers and program are gone. Restored: they
// are made again, the solids rebuilt over the next frames.
void vastreme_context_lost();
void vastreme_context_restored();
}
