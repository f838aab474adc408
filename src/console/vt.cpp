#include "vt.h"

#include <cstdio>

// Unicode code points of the bytes 0x80 to 0xFF in code page 437.
static const unsigned short cp437high[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0, // F8
};

// Console colour bits are blue, green, red; terminal colour numbers count
// red, green, blue. The intensity bit picks the bright range.
static int vtnumber(int colour, int normal, int bright) {
    int rgb = ((colour & 1) << 2) | (colour & 2) | ((colour & 4) >> 2);
    return ((colour & 8) ? bright : normal) + rgb;
}

// Low nibble the foreground, high nibble the background. The bright colours
// have numbers of their own, so no bold or other attribute is ever set, and
// a change of one colour leaves the other standing.
int vtcolor(int from, int to, char *out) {
    if (from == to)
        return 0;
    if (to == VTDEFAULT)
        return std::snprintf(out, 16, "\x1b[0m");
    int fg = vtnumber(to & 15, 30, 90);
    int bg = vtnumber((to >> 4) & 15, 40, 100);
    if (from == VTDEFAULT)
        return std::snprintf(out, 16, "\x1b[0;%d;%dm", fg, bg);
    if ((from & 0xF0) == (to & 0xF0))
        return std::snprintf(out, 16, "\x1b[%dm", fg);
    if ((from & 15) == (to & 15))
        return std::snprintf(out, 16, "\x1b[%dm", bg);
    return std::snprintf(out, 16, "\x1b[%d;%dm", fg, bg);
}

// Every code page 437 glyph lies below U+FFFF, so two or three bytes do.
int cp437utf8(unsigned char b, char *out) {
    if (b < 0x80) {
        out[0] = static_cast<char>(b);
        return 1;
    }
    unsigned cp = cp437high[b - 0x80];
    if (cp < 0x800) {
        out[0] = static_cast<char>(0xC0 | (cp >> 6));
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    out[0] = static_cast<char>(0xE0 | (cp >> 12));
    out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (cp & 0x3F));
    return 3;
}
