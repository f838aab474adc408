// Translation of console output into what a Unix terminal understands:
// escape sequences for attributes, and UTF-8 for code page 437 bytes.
#pragma once

// Writes into out (at least 16 bytes) the escape sequence that sets a console
// attribute, and returns its length. Every attribute is set from a reset,
// so nothing of the previous one carries over.
int vtcolor(int attr, char *out);

// Writes into out (at least 4 bytes) the UTF-8 form of the glyph that byte b
// shows in code page 437, and returns its length. Bytes below 0x80 are ASCII
// and pass unchanged.
int cp437utf8(unsigned char b, char *out);
