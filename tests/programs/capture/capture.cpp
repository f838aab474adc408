// Runs the built clock in the test terminal under a faked clock and writes
// the screen around the dial as an SVG picture, for the README:
//   build/tests/programs/capture/capture > docs/dial.svg
#include "harness/golden.h"
#include "harness/shown.h"
#include "harness/tools.h"

#include <cstdio>
#include <string>

// Screen colours of the terminal palette indexes the clock uses.
static const char *rgb(int index) {
    switch (index) {
    case 7: return "#c0c0c0";
    case 8: return "#808080";
    case 9: return "#ff5555";
    case 10: return "#55ff55";
    case 11: return "#ffff55";
    }
    return "#c0c0c0";
}

int main() {
    terminal t;
    if (!startfaked(t, "@2026-12-20 12:34:56")) {
        std::fprintf(stderr, "capture: libfaketime is not installed\n");
        return 1;
    }
    if (!nextframe(t, 5000)) {
        std::fprintf(stderr, "capture: the clock drew no frame\n");
        return 1;
    }
    const int left = 16, right = 45, top = 3, bottom = 17, w = 12, h = 22;
    std::printf("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\">\n",
                (right - left + 1) * w, (bottom - top + 1) * h);
    std::printf("<rect width=\"100%%\" height=\"100%%\" fill=\"#000000\"/>\n");
    // The shade glyph as a checkerboard of its colour (the mask's yellow).
    std::printf(
        "<defs><pattern id=\"shade\" width=\"4\" height=\"4\" patternUnits=\"userSpaceOnUse\">"
        "<rect width=\"2\" height=\"2\" fill=\"%s\"/><rect x=\"2\" y=\"2\" width=\"2\" "
        "height=\"2\" fill=\"%s\"/></pattern></defs>\n",
        rgb(11), rgb(11));
    std::printf("<g font-family=\"DejaVu Sans Mono,monospace\" font-size=\"19\">\n");
    for (int y = top; y <= bottom; ++y) {
        for (int x = left; x <= right; ++x) {
            cell c = cellat(t, x, y);
            int px = (x - left) * w, py = (y - top) * h;
            // Blocks and shades as rectangles, so that no font leaves gaps.
            if (c.glyph == "█" || c.glyph == "▒")
                std::printf("<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" fill=\"%s\"/>\n",
                            px, py, w, h, c.glyph == "▒" ? "url(#shade)" : rgb(c.fg));
            else if (c.glyph != " ")
                std::printf("<text x=\"%d\" y=\"%d\" fill=\"%s\">%s</text>\n", px, py + h - 6,
                            rgb(c.fg), c.glyph.c_str());
        }
    }
    std::printf("</g>\n</svg>\n");
    return 0;
}
