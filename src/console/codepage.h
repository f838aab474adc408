// Code page 437, in which the dial's bytes are written: the character each
// byte shows there, and that character's UTF-8 form for a terminal. Both
// the Unix terminal and the Windows console draw from this one table.
#pragma once

// The Unicode character that byte b shows in code page 437. Bytes below
// 0x80 are ASCII and stand for themselves.
unsigned cp437char(unsigned char b);

// Writes into out (at least 3 bytes) the UTF-8 form of a character below
// U+10000, and returns its length.
int utf8(unsigned ch, char *out);
