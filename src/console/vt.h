// Translation of console output into what a Unix terminal understands:
// escape sequences for attributes, and UTF-8 for code page 437 bytes.
#pragma once

// The terminal's own default colours, as an attribute value.
const int VTDEFAULT = -1;

// Writes into out (at least 16 bytes) the escape sequence that takes a
// terminal showing attribute from to attribute to, and returns its length:
// nothing when they are equal, the reset alone for VTDEFAULT, the whole
// attribute after a reset when coming from VTDEFAULT, else only the colours
// that change.
int vtcolor(int from, int to, char *out);

// Writes into out (at least 4 bytes) the UTF-8 form of the glyph that byte b
// shows in code page 437, and returns its length. Bytes below 0x80 are ASCII
// and pass unchanged.
int cp437utf8(unsigned char b, char *out);
