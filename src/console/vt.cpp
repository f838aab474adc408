#include "vt.h"

#include <cstdio>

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
