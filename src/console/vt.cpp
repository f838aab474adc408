#include "vt.h"

#include <cstdio>

// Console colour bits are blue, green, red; terminal colour numbers count
// red, green, blue. The intensity bit picks the bright range.
static int vtnumber(int colour, int normal, int bright) {
    int rgb = ((colour & 1) << 2) | (colour & 2) | ((colour & 4) >> 2);
    return ((colour & 8) ? bright : normal) + rgb;
}

// Low nibble the foreground, high nibble the background. The bright colours
// have numbers of their own, so no other attribute is asked for, and a
// change of one colour leaves the other standing. The Linux console shows
// a bright foreground as bold and keeps that bold for a normal colour that
// follows (light grey after yellow comes out white), so a change from a
// bright foreground to a normal one ends the bold first.
int vtcolor(int from, int to, char *out) {
    if (from == to)
        return 0;
    if (to == VTDEFAULT)
        return std::snprintf(out, 16, "\x1b[0m");
    int fg = vtnumber(to & 15, 30, 90);
    int bg = vtnumber((to >> 4) & 15, 40, 100);
    if (from == VTDEFAULT)
        return std::snprintf(out, 16, "\x1b[0;%d;%dm", fg, bg);
    if ((from & 15) == (to & 15))
        return std::snprintf(out, 16, "\x1b[%dm", bg);
    const char *unbold = (from & 8) && !(to & 8) ? "22;" : "";
    if ((from & 0xF0) == (to & 0xF0))
        return std::snprintf(out, 16, "\x1b[%s%dm", unbold, fg);
    return std::snprintf(out, 16, "\x1b[%s%d;%dm", unbold, fg, bg);
}

// A refresh draws each lamp column from the bottom up, one cell left of
// where the last lamp left the cursor: the row and a backspace are half
// the bytes of a whole position. The row (VPA) and column (CHA) sequences
// are absolute, as the whole position is; only the backspace counts from
// where the cursor stands.
int vtmove(int fromx, int fromy, int x, int y, char *out) {
    if (fromx == x && fromy == y)
        return 0;
    if (fromx < 1 || fromy < 1)
        return std::snprintf(out, 24, "\x1b[%d;%dH", y, x);
    if (fromy == y)
        return x == fromx - 1 ? std::snprintf(out, 24, "\b")
                              : std::snprintf(out, 24, "\x1b[%dG", x);
    if (x == fromx)
        return std::snprintf(out, 24, "\x1b[%dd", y);
    if (x == fromx - 1)
        return std::snprintf(out, 24, "\x1b[%dd\b", y);
    return std::snprintf(out, 24, "\x1b[%d;%dH", y, x);
}
