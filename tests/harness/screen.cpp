#include "screen.h"

#include "console/codepage.h"
#include "dial.h"
#include "shown.h"

#include <vterm.h>

void feed(terminal &t, const std::string &bytes) {
    vterm_input_write(t.vt, bytes.data(), bytes.size());
}

// Reads what is there within ms into the emulator; returns the number of bytes.
static size_t readsome(terminal &t, int ms) {
    char buf[4096];
    size_t n = takeoutput(t, ms, buf);
    vterm_input_write(t.vt, buf, n);
    return n;
}

void pump(terminal &t, int ms) {
    long long end = nowms() + ms;
    for (long long left = ms; left > 0; left = end - nowms())
        readsome(t, static_cast<int>(left));
}

// True where the cursor stands between frames: after the readout (at the
// dial's size), or where the dial owns the whole window (--center,
// --wander, --big), at the start of the last row.
static bool parked(const terminal &t) {
    int x, y;
    cursorat(t, &x, &y);
    return (x == bigcursorx(t.k) + t.dx && y == bigrow(cursoraftery, t.k) + t.dy) ||
           (x == 1 && y == t.rows);
}

testing::AssertionResult nextframe(terminal &t, int ms) {
    long long end = nowms() + ms;
    bool fresh = false;
    for (long long left = ms; left > 0 && !t.ended; left = end - nowms()) {
        if (readsome(t, fresh ? 30 : static_cast<int>(left)) > 0) {
            fresh = true;
            continue;
        }
        if (fresh && parked(t))
            return testing::AssertionSuccess();
    }
    if (t.ended)
        return testing::AssertionFailure() << "no complete frame: the clock " << howended(t);
    return testing::AssertionFailure() << "no complete frame within " << ms << " ms";
}

// True where the terminal draws in its own colours.
static bool owncolours(const terminal &t) {
    VTermValue fg{}, bg{};
    VTermState *state = vterm_obtain_state(t.vt);
    vterm_state_get_penattr(state, VTERM_ATTR_FOREGROUND, &fg);
    vterm_state_get_penattr(state, VTERM_ATTR_BACKGROUND, &bg);
    return VTERM_COLOR_IS_DEFAULT_FG(&fg.color) && VTERM_COLOR_IS_DEFAULT_BG(&bg.color);
}

// A frame of the clock ends with the cursor parked and the terminal back
// in its own colours, after something was drawn in the dial's: the
// cursor alone passes the cell after the readout while the dial's panel
// is drawn, and the first cell while the screen is cleared, or a
// wandering dial's old place blanked, in the terminal's colours.
int watchframes(terminal &t, int ms, const std::function<bool()> &onframe) {
    long long end = nowms() + ms;
    int frames = 0;
    bool after = parked(t) && owncolours(t), drawn = false;
    for (long long left = ms; left > 0 && !t.ended; left = end - nowms()) {
        char buf[4096];
        size_t n = takeoutput(t, static_cast<int>(left), buf);
        for (size_t i = 0; i < n; ++i) {
            vterm_input_write(t.vt, buf + i, 1);
            bool own = owncolours(t);
            drawn = drawn || !own;
            bool now = drawn && own && parked(t);
            if (now && !after) {
                ++frames;
                drawn = false;
                if (!onframe()) {
                    t.pending.assign(buf + i + 1, n - i - 1);
                    return frames;
                }
            }
            after = now;
        }
    }
    return frames;
}

static int colourindex(const VTermColor &c, bool fg) {
    if (fg ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c))
        return -1;
    if (VTERM_COLOR_IS_INDEXED(&c))
        return c.indexed.idx;
    return 1000 + (c.rgb.red << 16 | c.rgb.green << 8 | c.rgb.blue); // never expected
}

// A cell's character as UTF-8; an empty cell is a blank.
static std::string glyphof(uint32_t ch) {
    char out[4];
    return std::string(out, static_cast<size_t>(utf8(ch ? ch : ' ', out)));
}

// The names of the terminal's sixteen palette colours.
static std::string colourname(int index) {
    static const char *const names[16] = {
        "black",        "red",           "green",       "brown",          "blue",
        "magenta",      "cyan",          "light grey",  "dark grey",      "bright red",
        "bright green", "bright yellow", "bright blue", "bright magenta", "bright cyan",
        "white"};
    if (index == -1)
        return "default";
    if (index >= 0 && index < 16)
        return names[index];
    return "colour " + std::to_string(index);
}

std::string describe(const cell &c) {
    return "'" + c.glyph + "' " + colourname(c.fg) + " on " + colourname(c.bg);
}

cell cellat(const terminal &t, int x, int y) {
    VTermScreenCell vc{};
    vterm_screen_get_cell(t.screen, VTermPos{y - 1, x - 1}, &vc);
    cell c{glyphof(vc.chars[0]), colourindex(vc.fg, true), colourindex(vc.bg, false)};
    if (t.defaultgreyonblack || t.defaultblackonwhite) {
        c.fg = c.fg == -1 ? (t.defaultgreyonblack ? 7 : 0) : c.fg;
        c.bg = c.bg == -1 ? (t.defaultgreyonblack ? 0 : 15) : c.bg;
    }
    return c;
}

snapshot snap(const terminal &t) {
    snapshot s;
    for (int y = 1; y <= t.rows; ++y)
        for (int x = 1; x <= t.cols; ++x)
            s.push_back(cellat(t, x, y));
    return s;
}

std::string textat(const terminal &t, int x, int y, int n) {
    std::string s;
    for (int i = 0; i < n; ++i)
        s += cellat(t, x + i, y).glyph;
    return s;
}

void cursorat(const terminal &t, int *x, int *y) {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(t.vt), &pos);
    *x = pos.col + 1;
    *y = pos.row + 1;
}

std::string readoutcells(const terminal &t) {
    std::string cells;
    for (int i = 0; i < readoutwidth; ++i)
        cells += textat(t, readoutcolumn(i, t.k) + t.dx, bigrow(readouty, t.k) + t.dy, 1);
    return cells;
}

std::string readout(const terminal &t) {
    return readoutfrom(readoutcells(t));
}

cell lampcell(const terminal &t, int colour) {
    if (t.k > 1 && !t.linuxconsole)
        return cell{" ", 0, colour};
    return cell{"█", colour, 0};
}

std::string lampreading(const terminal &t) {
    cell lit = lampcell(t, litlamp.palette), dark = lampcell(t, darklamp.palette);
    return decodelamps([&](int x, int y) {
        int state = -2;
        for (int row = 0; row < t.k; ++row)
            for (int col = 0; col < t.k; ++col) {
                cell c = cellat(t, bigcolumn(x, t.k) + col + t.dx, bigrow(y, t.k) + row + t.dy);
                int here = c == lit ? 1 : c == dark ? 0 : -1;
                state = state == -2 || state == here ? here : -1;
            }
        return state;
    });
}

std::string framefault(const terminal &t) {
    std::string shown = readout(t);
    if (lampreading(t) != shown)
        return "lamps show " + lampreading(t) + ", readout " + shown;
    if (readoutcells(t) != readoutlayout(shown))
        return "readout cells '" + readoutcells(t) + "' for " + shown;
    return "";
}
