// The 32-bit Windows build under Wine. The console tests run a Windows test
// program of ours (consoleshot) that starts the clock in its own console and
// reads the console's screen buffer back: bytes in the output code page,
// characters and attributes of every cell, and the cursor. Wine's clock
// cannot be faked, so the dial is checked against the golden screens where
// it never changes, and lamps and readout against the time of the reading.
// One more test watches the clock through Wine's rendering of the console
// on a terminal, as a user of Wine sees it.
#include "console/codepage.h"
#include "harness/dial.h"
#include "harness/golden.h"
#include "harness/shown.h"
#include "harness/tools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#define NEED_WINE()                                                                                \
    NEED(have("wine") && exists(BCDCLOCK_WIN32_EXE) && exists(CONSOLESHOT_EXE),                    \
         "needs wine, " BCDCLOCK_WIN32_EXE " and " CONSOLESHOT_EXE " (scripts/deps; make win32)")

static const std::vector<std::string> winesettings = wineenv(WINE_PREFIX);

// The start of a shell command that runs Wine with those settings.
static std::string winecommand() {
    std::string command = "env ";
    for (const std::string &e : winesettings)
        command += e + " ";
    return command + "timeout 60 wine ";
}

// One cell of the console's screen buffer.
struct consolecell {
    int byte = -1; // in the output code page
    int attr = -1;
    int ch = -1; // UTF-16
    bool operator==(const consolecell &) const = default;
};

// One reading of the whole screen buffer, cell by cell, row by row.
struct consolescreen {
    int cols = 0, rows = 0;
    std::vector<consolecell> cells;
};

// What consoleshot read: its screens by name ("before" the clock started,
// "after" for the last whole frame, and those of its scenario), the cursor
// at that frame counted from the window's top-left when the clock started,
// the UTC and local time of that reading, the console's attribute then and
// after the clock was ended, the window at the end, and the attributes
// after each control event.
struct consoleshot {
    int codepage = 0, cursorx = 0, cursory = 0;
    unsigned attribute = 0;                     // the console's when the clock started
    bool placed = false;                        // the clock ran with --center, --wander or --big
    int windowcursorx = -1, windowcursory = -1; // the cursor from the window's top-left
    std::string utc, local;
    int shift = 0; // the seconds a test build read the clock ahead
    unsigned between = 0, ended = 0;
    int window[4] = {};
    std::map<std::string, consolescreen> screens;
    std::map<std::string, std::string> utcs; // the UTC time of each screen's reading
    std::vector<std::string> endings, windows;
    std::map<std::string, std::string> saver;     // the screensaver's words, by name
    std::map<std::string, std::string> placedrun; // a clock ended by Ctrl+C, by name
};

// The cell at a 1-based column and row of the buffer; a blank in no
// attribute outside it.
static consolecell cellof(const consolescreen &screen, int x, int y) {
    if (x < 1 || y < 1 || x > screen.cols || y > screen.rows)
        return {};
    return screen.cells[static_cast<size_t>((y - 1) * screen.cols + x - 1)];
}

// The screen of cols x rows cells that a change of the buffer's size
// leaves for the clock to draw on: the cells of the window at the end
// (0-based buffer cells) blank in the attribute, the others as they were in
// the earlier screen (none, not to be compared, where it had no such cell).
static consolescreen clearedwindow(const consolescreen &earlier, const int window[4], int cols,
                                   int rows, int attr) {
    consolescreen cleared{cols, rows, {}};
    for (int y = 1; y <= rows; ++y)
        for (int x = 1; x <= cols; ++x) {
            bool inwindow = x - 1 >= window[0] && x - 1 <= window[2] && y - 1 >= window[1] &&
                            y - 1 <= window[3];
            cleared.cells.push_back(inwindow ? consolecell{0x20, attr, 0x20}
                                             : cellof(earlier, x, y));
        }
    return cleared;
}

static bool readscreen(std::istream &in, consolescreen &screen) {
    if (!(in >> screen.cols >> screen.rows))
        return false;
    for (int i = 0; i < screen.cols * screen.rows; ++i) {
        std::string field;
        unsigned byte, attr, ch;
        if (!(in >> field) || std::sscanf(field.c_str(), "%x:%x:%x", &byte, &attr, &ch) != 3)
            return false;
        screen.cells.push_back(
            {static_cast<int>(byte), static_cast<int>(attr), static_cast<int>(ch)});
    }
    return true;
}

static bool readshot(const std::string &file, consoleshot &s) {
    std::ifstream in(file);
    for (std::string word; in >> word;) {
        if (word == "codepage")
            in >> s.codepage;
        else if (word == "cursor")
            in >> s.cursorx >> s.cursory;
        else if (word == "placed")
            in >> s.placed;
        else if (word == "windowcursor")
            in >> s.windowcursorx >> s.windowcursory;
        else if (word == "utc")
            in >> s.utc;
        else if (word == "local")
            in >> s.local;
        else if (word == "shift")
            in >> s.shift;
        else if (word == "between")
            in >> std::hex >> s.between >> std::dec;
        else if (word == "ended")
            in >> std::hex >> s.ended >> std::dec;
        else if (word == "window")
            in >> s.window[0] >> s.window[1] >> s.window[2] >> s.window[3];
        else if (word == "endings" || word == "windows") {
            std::string line;
            std::getline(in, line);
            std::istringstream words(line);
            for (std::string e; words >> e;)
                (word == "endings" ? s.endings : s.windows).push_back(e);
        } else if (word.starts_with("saver_")) {
            in >> s.saver[word.substr(6)];
        } else if (word.starts_with("placed_")) {
            in >> s.placedrun[word.substr(7)];
        } else if (word == "screen") {
            std::string name;
            if (!(in >> name) || !readscreen(in, s.screens[name]))
                return false;
            s.utcs[name] = s.utc;
        } else
            return false;
    }
    return s.screens.contains("before");
}

static std::string windowspath(std::string path) {
    for (char &c : path)
        c = c == '/' ? '\\' : c;
    return "Z:" + path;
}

// Runs consoleshot's scenario with the clock under the given output code
// page, on a console in the given attribute, in a terminal that takes
// Wine's rendering of the console; the clock with an option (or none), in
// the zone that Wine takes from TZ (or the machine's); the clock built
// here, or another one; where a file is named, with Wine's relay trace of
// both programs there.
static void takeshot(const std::string &scenario, int codepage, unsigned attribute,
                     consoleshot &shot, const std::string &option = "", const std::string &tz = "",
                     const char *clock = BCDCLOCK_WIN32_EXE, const std::string &trace = "") {
    char attr[8];
    std::snprintf(attr, sizeof attr, "%x", attribute);
    std::string file =
        scratch("shot-" + scenario + "-" + std::to_string(codepage) + "-" + attr + option);
    std::remove(file.c_str());
    std::vector<std::string> argv = {
        "wine", CONSOLESHOT_EXE,   scenario,          std::to_string(codepage),
        attr,   windowspath(file), windowspath(clock)};
    if (!option.empty())
        argv.push_back(option);
    std::vector<std::string> env = winesettings;
    if (!tz.empty())
        env.push_back("TZ=" + tz);
    if (!trace.empty()) {
        env.push_back("WINEDEBUG=+relay");
        std::string command = "exec";
        for (const std::string &arg : argv)
            command += " '" + arg + "'";
        argv = {"sh", "-c", command + " 2>'" + trace + "'"};
    }
    terminal t;
    start(t, argv, env);
    // Wine's first start in a prefix is slow.
    for (int waited = 0; waited < 150000 && !reaped(t); waited += 200)
        pump(t, 200);
    ASSERT_TRUE(t.ended) << "consoleshot did not finish";
    ASSERT_TRUE(WIFEXITED(t.status) && WEXITSTATUS(t.status) == 0) << howended(t);
    ASSERT_TRUE(readshot(file, shot)) << "cannot read " << file;
    shot.attribute = attribute;
    std::remove(file.c_str());
}

static int codepoint(const std::string &utf8) {
    auto b = [&](size_t i) { return static_cast<unsigned char>(utf8[i]); };
    if (utf8.size() == 1)
        return b(0);
    if (utf8.size() == 2)
        return (b(0) & 0x1F) << 6 | (b(1) & 0x3F);
    return (b(0) & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F);
}

// The byte that shows this glyph in code page 437 (and in 852, for every
// glyph of the dial).
static int cp437byte(const std::string &glyph) {
    for (int b = 0; b < 256; ++b)
        if (static_cast<int>(cp437char(static_cast<unsigned char>(b))) == codepoint(glyph))
            return b;
    return -1;
}

// The console attribute of a golden colour letter: the colour on black.
static int attributeof(char letter) {
    const goldencolour *colour = colourofletter(letter);
    return colour ? colour->attribute : -1;
}

static std::string describe(const consolecell &c) {
    char s[48];
    std::snprintf(s, sizeof s, "byte %02x attribute %02x U+%04X", c.byte, c.attr, c.ch);
    return s;
}

// Code pages whose bytes for the dial's glyphs are those of code page 437.
static bool drawsthebytes(int codepage) {
    return codepage == 437 || codepage == 852 || codepage == 866;
}

// Whether a cell is a lamp's at size k, and lit: at the dial's own size a
// full block in the lamp's colour on black, above it a blank on the
// lamp's colour (BACKGROUND_* bits, black text), solid in any font; and
// under a code page that has the dial's bytes, the byte of that glyph too.
// -1 where it is neither a lit lamp's nor a dark one's.
static int lampstate(const consoleshot &s, const consolecell &cell, int k) {
    bool solid = k > 1;
    int ch = solid ? ' ' : 0x2588, byte = solid ? ' ' : 0xDB, shift = solid ? 4 : 0;
    if (cell.ch != ch || (drawsthebytes(s.codepage) && cell.byte != byte))
        return -1;
    if (cell.attr == litlamp.attribute << shift)
        return 1;
    return cell.attr == darklamp.attribute << shift ? 0 : -1;
}

// The dial drawn with its top-left cell at the origin (0-based buffer
// cell of the window's top-left when the clock started): every cell of its
// box that never changes and lies in the buffer is as the golden screen
// has it, character and attribute (each on black), and under a code page
// that has the dial's bytes that byte too; each lamp cell in the buffer a
// lamp's at its size, lit or dark; every cell outside the box is as it was
// in the earlier screen (cells the earlier one did not have are not
// compared). Returns the differences.
static std::string comparedial(const consoleshot &s, const consolescreen &earlier,
                               const consolescreen &now, int originx = 0, int originy = 0,
                               int k = 1) {
    golden g;
    if (!readgolden(goldenfor("23:59:59"), g))
        return "cannot read the golden screen";
    return diffscreen(now.cols, now.rows, [&](int x, int y) -> std::string {
        consolecell want = cellof(earlier, x, y);
        if (want.byte < 0)
            return "";
        const consolecell got = cellof(now, x, y);
        if (const goldencell *gc = goldenat(g, x - originx, y - originy, k)) {
            if (y - originy == bigrow(readouty, k) && x - originx >= readoutcolumn(0, k) &&
                x - originx <= readoutcolumn(readoutwidth - 1, k))
                return ""; // the readout: checked against the time
            if (gc->glyph == "█")
                return lampstate(s, got, k) >= 0 ? "" : "want a lamp, got " + describe(got);
            want = {drawsthebytes(s.codepage) ? cp437byte(gc->glyph) : got.byte,
                    attributeof(gc->colour), codepoint(gc->glyph)};
        }
        return got == want ? "" : "want " + describe(want) + ", got " + describe(got);
    });
}

// The screen the clock starts to draw on: the console's own buffer as
// consoleshot left it, or the buffer of a dial that owns the window
// (--center, --wander, --big), as large and blank in the console's
// attribute. Under Wine consoleshot's standard handle, and so whatever it
// writes or resizes while the clock runs, stands for the active buffer:
// such a dial's own.
static consolescreen startscreen(const consoleshot &s) {
    consolescreen start = s.screens.at("before");
    if (s.placed)
        for (consolecell &c : start.cells)
            c = {0x20, static_cast<int>(s.attribute), 0x20};
    return start;
}

// The readout of a screen, cell by cell, with the dial at the origin.
static std::string readoutcellsof(const consolescreen &screen, int originx = 0, int originy = 0,
                                  int k = 1) {
    std::string cells;
    for (int i = 0; i < readoutwidth; ++i)
        cells += static_cast<char>(
            cellof(screen, readoutcolumn(i, k) + originx, bigrow(readouty, k) + originy).byte);
    return cells;
}

// The time the lamps show, each lit or dark as lampstate reads it; "?"
// when one is neither. At size k each of a lamp's k by k cells.
static std::string lampsof(const consoleshot &s, const consolescreen &screen, int originx = 0,
                           int originy = 0, int k = 1) {
    return decodelamps([&](int x, int y) {
        int state = -2;
        for (int row = 0; row < k; ++row)
            for (int col = 0; col < k; ++col) {
                int here = lampstate(
                    s,
                    cellof(screen, bigcolumn(x, k) + col + originx, bigrow(y, k) + row + originy),
                    k);
                state = state == -2 || state == here ? here : -1;
            }
        return state;
    });
}

// The last frame is whole and of its time: lamps and readout agree, and
// show the time consoleshot read with it, UTC + 2 hours (and the seconds
// a test build read the clock ahead); the cursor stands
// after the readout, where the window shows that cell, and for a centred
// or wandering dial at the window's top-left cell (unless the window was
// scrolled away from it: cursorshown false).
static void expectframeofitstime(const consoleshot &s, int originx = 0, int originy = 0,
                                 bool cursorshown = true, int k = 1) {
    const consolescreen &after = s.screens.at("after");
    std::string shown = readoutfrom(readoutcellsof(after, originx, originy, k));
    EXPECT_EQ(lampsof(s, after, originx, originy, k), shown);
    EXPECT_EQ(readoutcellsof(after, originx, originy, k), readoutlayout(shown));
    EXPECT_EQ(secondsofday(shown), (secondsofday(s.utc) + 2 * 3600 + s.shift) % 86400)
        << "shows " << shown << " at UTC " << s.utc << " read " << s.shift << " s ahead";
    if (!cursorshown)
        return;
    if (s.placed) {
        EXPECT_EQ(s.windowcursorx, 0) << "a placed dial's cursor on the window's first row";
        EXPECT_EQ(s.windowcursory, 0) << "a placed dial's cursor on the window's first row";
        return;
    }
    EXPECT_EQ(s.cursorx, bigcursorx(k));
    EXPECT_EQ(s.cursory, bigrow(cursoraftery, k));
}

// A console as users have it: its output code page, and the attribute it
// was left in by whatever ran in it before.
struct consolesetting {
    int codepage;
    unsigned attribute;
};

static void PrintTo(const consolesetting &c, std::ostream *os) {
    *os << "code page " << c.codepage << ", attribute " << std::hex << c.attribute;
}

class WineConsole : public testing::TestWithParam<consolesetting> {};

TEST_P(WineConsole, ScreenBufferHoldsTheDialAndTheConsoleKeepsItsColours) {
    NEED_WINE();
    const consolesetting c = GetParam();
    consoleshot s;
    ASSERT_NO_FATAL_FAILURE(takeshot("plain", c.codepage, c.attribute, s));
    EXPECT_EQ(s.codepage, c.codepage);
    const consolescreen &after = s.screens["after"];
    ASSERT_GE(after.cols, 80);
    ASSERT_GE(after.rows, 25);
    EXPECT_EQ(comparedial(s, s.screens["before"], after), "");

    for (int x = readoutx; x < readoutx + readoutwidth; ++x) {
        const consolecell cell = cellof(after, x, readouty);
        EXPECT_EQ(cell.attr, 7) << "readout column " << x;
        EXPECT_EQ(cell.ch, cell.byte) << "readout column " << x;
    }
    // Read in the middle of a second: the refresh for that second is done.
    ASSERT_GE(secondsofday(s.utc), 0) << s.utc;
    expectframeofitstime(s);
    // Between frames and once the clock has ended, the console is in the
    // colours it had before.
    EXPECT_EQ(s.between, c.attribute) << std::hex << "between frames: " << s.between;
    EXPECT_EQ(s.ended, c.attribute) << std::hex << "after the clock ended: " << s.ended;
}

INSTANTIATE_TEST_SUITE_P(CodePages, WineConsole,
                         testing::Values(consolesetting{437, 0x07}, consolesetting{852, 0x07},
                                         consolesetting{850, 0x07}, consolesetting{866, 0x07},
                                         consolesetting{1252, 0x07}, consolesetting{65001, 0x07},
                                         consolesetting{437, 0x1F}),
                         [](const testing::TestParamInfo<consolesetting> &info) {
                             char name[32];
                             std::snprintf(name, sizeof name, "cp%d_attribute%02X",
                                           info.param.codepage, info.param.attribute);
                             return std::string(name);
                         });

// The offset from UTC, in whole hours, of a zone whose hour has one digit
// now and still in an hour's time: UTC's own where it has (0 to 8), else
// the one that makes it 8 or 1.
static int onedigithour() {
    std::time_t now = std::time(nullptr);
    int hour = std::gmtime(&now)->tm_hour;
    return hour <= 8 ? 0 : hour <= 16 ? 8 - hour : 25 - hour;
}

// Each option's time of day, read back from the screen buffer against
// Windows' own reading of the same moment; the local time in zones with no
// daylight saving, a half hour off UTC and west of it, so that the zone
// Wine took from TZ is known too; and in a zone whose hour has one digit
// now, which leaves an empty cell after its digit: a blank, never a stale
// digit or a stand-in for the zero byte of its text.
TEST(WineClock, ShowsTheTimeOfDayItsOptionChooses) {
    NEED_WINE();
    const int hours = onedigithour();
    // Etc/GMT-5 is five hours east of UTC.
    const std::string onedigit =
        hours ? "Etc/GMT" + std::string(hours > 0 ? "-" : "+") + std::to_string(std::abs(hours))
              : "UTC";
    const struct {
        const char *option;
        std::string tz;
        int minutes; // the zone's offset from UTC
    } cases[] = {
        {"--local", "Asia/Kolkata", 330},
        {"--local", "America/Bogota", -300},
        {"--utc", "Asia/Tokyo", 540},
        {"--local", onedigit, hours * 60},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.option + (" in " + c.tz));
        consoleshot s;
        ASSERT_NO_FATAL_FAILURE(takeshot("plain", 437, 0x07, s, c.option, c.tz));
        const consolescreen &after = s.screens["after"];
        EXPECT_EQ(comparedial(s, s.screens["before"], after), "");
        std::string shown = readoutfrom(readoutcellsof(after));
        EXPECT_EQ(lampsof(s, after), shown);
        EXPECT_EQ(readoutcellsof(after), readoutlayout(shown));
        if (c.tz == onedigit) {
            EXPECT_NE(readoutlayout(shown).find("  "), std::string::npos)
                << "no one-digit field was shown: " << shown;
        }
        int utc = secondsofday(s.utc);
        ASSERT_GE(utc, 0) << s.utc;
        ASSERT_EQ(secondsofday(s.local), (utc + c.minutes * 60 + 86400) % 86400)
            << "Wine's local time " << s.local << " at UTC " << s.utc;
        std::string want = std::string(c.option) == "--local" ? s.local : s.utc;
        EXPECT_EQ(secondsofday(shown), secondsofday(want)) << "shows " << shown << " at " << want;
        EXPECT_EQ(s.cursorx, cursorafterx);
        EXPECT_EQ(s.cursory, cursoraftery);
    }
}

// A console with scrollback, its window far down the buffer: the dial
// stands in the window, the history above and around it is left as it was,
// and the window stays where it was.
TEST(WineWindow, DialStandsInTheWindowOfAConsoleWithScrollback) {
    NEED_WINE();
    consoleshot s;
    ASSERT_NO_FATAL_FAILURE(takeshot("scrollback", 437, 0x07, s));
    const consolescreen &after = s.screens["after"];
    ASSERT_EQ(after.rows, 300);
    EXPECT_EQ(comparedial(s, s.screens["before"], after, 0, 100), "");
    expectframeofitstime(s, 0, 100);
    EXPECT_EQ(std::vector<int>(s.window, s.window + 4), (std::vector<int>{0, 100, 79, 124}));
}

// A buffer smaller than the dial (a split pane), and than its box under
// --center: every dial cell that fits is right (under --center the box
// centred all the same, cut off on every side) and nothing else changed,
// nothing wrapped or scrolled; grown to 80x25, the whole dial is there
// within a second and a half, in the middle under --center, and nothing
// else in the window.
TEST(WineWindow, SmallBufferShowsWhatFitsAndGrowsToTheWholeDial) {
    NEED_WINE();
    const struct {
        const char *option;
        int smallx, smally; // the dial's origin at 30x10: margins 2 and 2, -2 and -1
        int afterx, aftery; // and at 80x25
    } cases[] = {{"", 0, 0, 0, 0}, {"--center", -15, -5, 10, 3}};
    for (auto c : cases) {
        SCOPED_TRACE(c.option);
        consoleshot s;
        ASSERT_NO_FATAL_FAILURE(takeshot("small", 437, 0x07, s, c.option));
        const consolescreen before = startscreen(s), &small = s.screens["small"];
        ASSERT_EQ(small.cols, 30);
        ASSERT_EQ(small.rows, 10);
        EXPECT_EQ(comparedial(s, before, small, c.smallx, c.smally), "") << "in the 30x10 buffer";
        if (!s.placed) {
            EXPECT_NE(cellof(small, 1, 1).ch, ' ') << "the text before the clock is gone";
        }
        const consolescreen &after = s.screens["after"];
        ASSERT_EQ(after.cols, 80);
        ASSERT_EQ(after.rows, 25);
        EXPECT_EQ(
            comparedial(s, clearedwindow(small, s.window, 80, 25, 0x07), after, c.afterx, c.aftery),
            "")
            << "1.5 s after growing to 80x25";
        expectframeofitstime(s, c.afterx, c.aftery);
    }
}

// Another program's lines scroll the console under the dial, or another
// program recolours the dial's rows and leaves their characters as they
// are: within a second and a half the whole dial is right again, and what
// the other program did outside the dial is left alone.
TEST(WineWindow, DialWholeAgainAfterAnotherProgramWroteOverIt) {
    NEED_WINE();
    for (const char *how : {"written", "recoloured"}) {
        SCOPED_TRACE(how);
        consoleshot s;
        ASSERT_NO_FATAL_FAILURE(takeshot(how, 437, 0x07, s));
        const consolescreen &over = s.screens[how], &after = s.screens["after"];
        std::string text;
        for (const consolecell &cell : over.cells)
            text += static_cast<char>(cell.byte);
        if (std::string(how) == "written")
            EXPECT_NE(text.find("another program's line 30"), std::string::npos);
        else
            EXPECT_NE(cellof(over, 1, 10).attr, cellof(s.screens["before"], 1, 10).attr)
                << "the rows were not recoloured";
        EXPECT_EQ(comparedial(s, over, after), "");
        expectframeofitstime(s);
    }
}

// The screen with the cells of the dial's box, drawn with its top-left
// cell at the origin, made blank in the attribute, as a dial that moved
// away leaves them.
static consolescreen blankdial(const consolescreen &screen, int originx, int originy, int attr,
                               int k = 1) {
    consolescreen blanked = screen;
    golden g;
    if (!readgolden(goldenfor("23:59:59"), g))
        ADD_FAILURE() << "cannot read the golden screen";
    for (int y = 1; y <= screen.rows; ++y)
        for (int x = 1; x <= screen.cols; ++x)
            if (goldenat(g, x - originx, y - originy, k))
                blanked.cells[static_cast<size_t>((y - 1) * screen.cols + x - 1)] = {0x20, attr,
                                                                                     0x20};
    return blanked;
}

// --center in a Windows console: the dial's box in the middle of the
// window, then within a second and a half in the middle of the window
// resized. A buffer of another size (grown, shrunk, made wider as a
// console that rewraps its lines is) has the window hold the dial and
// nothing else, blank in the console's attribute, the dial's origin left
// of and above the buffer where the window is smaller than 60x19; the
// window alone grown in its buffer has the cells the dial stood on blank
// in that attribute, and every other cell as it was. Without --center a
// wider buffer has the dial at the window's top-left, alone too; a taller
// buffer behind a window of 30 of its 120 columns has that window cleared,
// its last row too, and the cells right of it kept.
TEST(WineWindow, DialFollowsAResizedConsole) {
    NEED_WINE();
    const struct {
        const char *scenario, *option;
        unsigned attribute;
        int cols, rows;     // the buffer after the change
        int firstx, firsty; // the dial's origin before the change
        int afterx, aftery; // and after it
        bool cleared;       // the buffer's size changed
    } cases[] = {
        {"resize-80x25-120x40", "--center", 0x07, 120, 40, 10, 3, 30, 10, true},
        {"resize-80x25-120x40", "--center", 0x1F, 120, 40, 10, 3, 30, 10, true},
        {"resize-120x40-40x16", "--center", 0x07, 40, 16, 30, 10, -10, -2, true},
        {"resize-80x25-120x25", "--center", 0x07, 120, 25, 10, 3, 30, 3, true},
        {"resize-80x25-120x25", "", 0x1F, 120, 25, 0, 0, 0, 0, true},
        {"window-80x25-120x40", "--center", 0x1F, 120, 40, 10, 3, 30, 10, false},
        {"window-80x25-120x25", "--center", 0x07, 120, 40, 10, 3, 30, 3, false}, // wider only
        {"window-80x25-80x40", "--center", 0x07, 120, 40, 10, 3, 10, 10, false}, // taller only
        {"narrowgrown", "", 0x07, 120, 40, 0, 0, 0, 0, true},
    };
    for (auto c : cases) {
        char trace[64];
        std::snprintf(trace, sizeof trace, "%s %s attribute %02X", c.scenario, c.option,
                      c.attribute);
        SCOPED_TRACE(trace);
        consoleshot s;
        ASSERT_NO_FATAL_FAILURE(takeshot(c.scenario, 437, c.attribute, s, c.option));
        const consolescreen &first = s.screens["first"], &after = s.screens["after"];
        EXPECT_EQ(comparedial(s, startscreen(s), first, c.firstx, c.firsty), "")
            << "before the change";
        EXPECT_EQ(lampsof(s, first, c.firstx, c.firsty),
                  readoutfrom(readoutcellsof(first, c.firstx, c.firsty)));
        ASSERT_EQ(after.cols, c.cols);
        ASSERT_EQ(after.rows, c.rows);
        int attr = static_cast<int>(c.attribute);
        consolescreen expected = c.cleared ? clearedwindow(first, s.window, c.cols, c.rows, attr)
                                           : blankdial(first, c.firstx, c.firsty, attr);
        EXPECT_EQ(comparedial(s, expected, after, c.afterx, c.aftery), "") << "after the change";
        int cursorx = c.afterx + cursorafterx - 1, cursory = c.aftery + cursoraftery - 1;
        bool cursorshown = cursorx >= s.window[0] && cursorx <= s.window[2] &&
                           cursory >= s.window[1] && cursory <= s.window[3];
        expectframeofitstime(s, c.afterx, c.aftery, cursorshown);
        EXPECT_EQ(s.between, c.attribute) << std::hex << "between frames: " << s.between;
    }
}

// --big in a Windows console, at two sizes of its window: a console
// grown from 80x25 to 240x70 has the dial at size 2, then, on the cleared
// window, at size 7, each in the middle; a window of 50x20 in a buffer of
// 120x40 has it at size 1 (the window's size sets it, not the buffer's),
// then, the window grown to the whole buffer, at size 4, its old cells
// blank in the console's attribute. Every cell as the golden screen's
// cell it is a block of, the lamps reading the time: above size 1 each
// lamp cell a blank on the lamp's colour, at size 1 a full block.
TEST(WineWindow, BigDialTakesItsSizeFromTheWindow) {
    NEED_WINE();
    const struct {
        const char *scenario;
        int cols, rows;             // the buffer after the change
        int firstk, firstx, firsty; // the dial's size and origin before the change
        int afterk, afterx, aftery; // and after it
        bool cleared;               // the buffer's size changed
    } cases[] = {
        {"resize-80x25-240x70", 240, 70, 2, 0, -2, 7, 30, -2, true},
        {"window-50x20-120x40", 120, 40, 1, -5, 0, 4, 0, -3, false},
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.scenario);
        consoleshot s;
        ASSERT_NO_FATAL_FAILURE(takeshot(c.scenario, 437, 0x07, s, "--big"));
        const consolescreen &first = s.screens["first"], &after = s.screens["after"];
        EXPECT_EQ(comparedial(s, startscreen(s), first, c.firstx, c.firsty, c.firstk), "")
            << "before the change";
        EXPECT_EQ(lampsof(s, first, c.firstx, c.firsty, c.firstk),
                  readoutfrom(readoutcellsof(first, c.firstx, c.firsty, c.firstk)));
        ASSERT_EQ(after.cols, c.cols);
        ASSERT_EQ(after.rows, c.rows);
        consolescreen expected = c.cleared ? clearedwindow(first, s.window, c.cols, c.rows, 0x07)
                                           : blankdial(first, c.firstx, c.firsty, 0x07, c.firstk);
        EXPECT_EQ(comparedial(s, expected, after, c.afterx, c.aftery, c.afterk), "")
            << "after the change";
        expectframeofitstime(s, c.afterx, c.aftery, true, c.afterk);
    }
}

// --center in consoles full of letters: two smaller than 60x19, where the
// dial's origin lies left of or above the buffer, one that just holds the
// box, and one smaller than the box, which is centred all the same, cut
// off on every side with all 20 lamps in view. The dial (what of it fits)
// stands in the middle of its own buffer, blank around it; the letters
// written over it there, it is there again within a second and a half,
// the letters around it kept.
TEST(WineWindow, CenteredDialInASmallConsoleFullOfLetters) {
    NEED_WINE();
    const struct {
        const char *scenario;
        int originx, originy; // the box at column 18 + x, row 4 + y (1-based)
        bool readout;         // the readout's row is in the console
    } cases[] = {
        {"letters-40x16", -10, -2, true},  // margins 7 and 7, 1 and 2
        {"letters-59x25", -1, 3, true},    // 16 and 17, 6 and 6
        {"letters-26x13", -17, -3, true},  // none
        {"letters-22x10", -19, -5, false}, // -2 and -2, -2 and -1
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.scenario);
        consoleshot s;
        ASSERT_NO_FATAL_FAILURE(takeshot(c.scenario, 437, 0x07, s, "--center"));
        const consolescreen &first = s.screens["first"];
        EXPECT_EQ(comparedial(s, startscreen(s), first, c.originx, c.originy), "") << "centred";
        EXPECT_EQ(comparedial(s, s.screens["written"], s.screens["after"], c.originx, c.originy),
                  "")
            << "1.5 s after the letters were written over it";
        if (c.readout) {
            EXPECT_EQ(lampsof(s, first, c.originx, c.originy),
                      readoutfrom(readoutcellsof(first, c.originx, c.originy)));
            expectframeofitstime(s, c.originx, c.originy);
            continue;
        }
        EXPECT_EQ(lampsof(s, first, c.originx, c.originy).find('?'), std::string::npos);
        std::string lamps = lampsof(s, s.screens["after"], c.originx, c.originy);
        EXPECT_EQ(secondsofday(lamps), (secondsofday(s.utc) + 2 * 3600) % 86400)
            << "the lamps show " << lamps << " at UTC " << s.utc;
    }
}

// The origins (as comparedial takes them) at which a screen holds all 20
// lamps of a dial, each a full block in a lamp's colour: one for one
// whole dial.
static std::vector<std::pair<int, int>> dialsin(const consoleshot &s, const consolescreen &screen) {
    std::vector<std::pair<int, int>> found;
    for (int y = 1 - boxtop; y <= screen.rows - boxbottom; ++y)
        for (int x = 1 - boxleft; x <= screen.cols - boxright; ++x)
            if (lampsof(s, screen, x, y).find('?') == std::string::npos)
                found.emplace_back(x, y);
    return found;
}

// --wander in consoles full of letters exactly as wide as the box, and
// exactly its size: the dial whole in the one column it fits (and the one
// row) of its own buffer, and whole there again after the letters were
// written over it, or whole at another row of that column where a minute
// began meanwhile.
TEST(WineWindow, AWanderingDialInAConsoleItJustFitsStandsWhole) {
    NEED_WINE();
    for (const char *scenario : {"letters-26x25", "letters-26x13"}) {
        SCOPED_TRACE(scenario);
        consoleshot s;
        ASSERT_NO_FATAL_FAILURE(takeshot(scenario, 437, 0x07, s, "--wander"));
        std::vector<std::pair<int, int>> found = dialsin(s, s.screens["first"]);
        ASSERT_EQ(found.size(), 1u) << "dials in the first reading";
        auto [x, y] = found[0];
        EXPECT_EQ(x, -17);
        EXPECT_TRUE(std::string(scenario) != "letters-26x13" || y == -3) << "at row " << y;
        EXPECT_EQ(comparedial(s, startscreen(s), s.screens["first"], x, y), "");
        // The clock runs in real time: where a minute began between the two
        // readings, the dial in 26x25 has moved down or up its one column,
        // blanking its old cells, and only its new place is checked.
        std::vector<std::pair<int, int>> after = dialsin(s, s.screens["after"]);
        ASSERT_EQ(after.size(), 1u) << "dials 1.5 s after the letters were written over it";
        EXPECT_EQ(after[0].first, -17);
        if (after[0] != found[0]) {
            EXPECT_EQ(std::string(scenario), "letters-26x25") << "a dial that fits exactly moved";
            continue;
        }
        EXPECT_EQ(comparedial(s, s.screens["written"], s.screens["after"], x, y), "")
            << "1.5 s after the letters were written over it";
    }
}

// --wander in a console full of letters, its window the top 25 lines of
// a buffer of 100, the clock a test build that reads the system clock
// ahead, so that its minute turns 12 s after its start, and the letters
// written over the dial's own buffer as soon as it stands there. The dial
// stands whole in the window and every other letter is kept; the window
// scrolled 40 lines down moves nothing; at the clock's next minute the dial
// stands at another place in the window as it is then, its old cells
// blank in the console's attribute and every cell it never stood on
// still its letter; the window made smaller gives a place in it, the old
// cells blanked again; a buffer of another size has the window cleared
// and the dial in it. One whole dial in the buffer at every reading, its
// lamps and readout showing the time of the reading, as far ahead as the
// build reads it.
TEST(WineWindow, AWanderingDialMovesAtTheMinuteWithinTheWindow) {
    NEED(exists(SOONMINUTE_EXE), "needs " SOONMINUTE_EXE " (make win32)");
    NEED_WINE();
    const int attr = 0x1F;
    consoleshot s;
    ASSERT_NO_FATAL_FAILURE(takeshot("wander", 437, attr, s, "--wander", "", SOONMINUTE_EXE));
    const struct {
        const char *name;
        int window[4]; // as consoleshot set it: left, top, right, bottom
    } readings[] = {
        {"first", {0, 0, 79, 24}},    {"scrolled", {0, 40, 79, 64}}, {"moved", {0, 40, 79, 64}},
        {"resized", {0, 40, 59, 59}}, {"after", {0, 0, 69, 21}},
    };
    std::map<std::string, std::pair<int, int>> at;
    std::map<std::string, int> shownat; // seconds of the day
    for (auto r : readings) {
        SCOPED_TRACE(r.name);
        const consolescreen &screen = s.screens[r.name];
        std::vector<std::pair<int, int>> dials = dialsin(s, screen);
        ASSERT_EQ(dials.size(), 1u) << "not one whole dial";
        auto [x, y] = at[r.name] = dials[0];
        if (std::string(r.name) != "scrolled") {
            EXPECT_TRUE(x + boxleft - 1 >= r.window[0] && x + boxright - 1 <= r.window[2] &&
                        y + boxtop - 1 >= r.window[1] && y + boxbottom - 1 <= r.window[3])
                << "the box at " << x + boxleft - 1 << "," << y + boxtop - 1
                << " is not inside the window";
        }
        std::string shown = readoutfrom(readoutcellsof(screen, x, y));
        EXPECT_EQ(lampsof(s, screen, x, y), shown);
        shownat[r.name] = secondsofday(shown);
        EXPECT_EQ(shownat[r.name], (secondsofday(s.utcs[r.name]) + 2 * 3600 + s.shift) % 86400)
            << "shows " << shown << " at UTC " << s.utcs[r.name] << " read " << s.shift
            << " s ahead";
    }
    EXPECT_EQ(at["scrolled"], at["first"]) << "the window scrolled, the dial moved";
    EXPECT_NE(at["moved"], at["first"]) << "no other place at the minute";
    int moved = shownat["moved"];
    EXPECT_EQ(moved / 60, (shownat["scrolled"] / 60 + 1) % 1440) << "moved in another minute";
    EXPECT_LE(moved % 60, 5) << "moved late in the minute";

    const consolescreen &letters = s.screens["before"];
    auto [x1, y1] = at["first"];
    auto [x2, y2] = at["moved"];
    auto [x3, y3] = at["resized"];
    auto [x4, y4] = at["after"];
    EXPECT_EQ(comparedial(s, letters, s.screens["first"], x1, y1), "") << "at the start";
    EXPECT_EQ(comparedial(s, letters, s.screens["scrolled"], x1, y1), "") << "scrolled";
    consolescreen left = blankdial(letters, x1, y1, attr);
    EXPECT_EQ(comparedial(s, left, s.screens["moved"], x2, y2), "") << "at the minute";
    left = blankdial(left, x2, y2, attr);
    EXPECT_EQ(comparedial(s, left, s.screens["resized"], x3, y3), "") << "in a smaller window";
    const consolescreen &after = s.screens["after"];
    ASSERT_EQ(after.cols, 70);
    ASSERT_EQ(after.rows, 22);
    EXPECT_EQ(
        comparedial(s, clearedwindow(s.screens["resized"], s.window, 70, 22, attr), after, x4, y4),
        "")
        << "in a buffer of another size";
    expectframeofitstime(s, x4, y4);
    EXPECT_EQ(std::vector<int>(s.window, s.window + 4), (std::vector<int>{0, 0, 69, 21}));
    EXPECT_EQ(s.between, static_cast<unsigned>(attr)) << std::hex << "between frames";
}

// The clock never moves the window: not a window smaller than the dial in
// a larger buffer, whose cursor moves would scroll it, nor one the user
// scrolled away from the dial. The whole dial stands in the buffer where
// it started, of its time; the cursor, after the readout outside the
// window, is left where it was.
TEST(WineWindow, TheClockNeverMovesTheWindow) {
    NEED_WINE();
    const struct {
        const char *scenario, *option;
        int originx, originy;
        const char *window; // its top-left cell, column and row, throughout
    } cases[] = {
        {"tall", "", 0, 100, "0,100"},   // 10 rows of an 80x300 buffer
        {"narrow", "", 0, 0, "0,0"},     // 30 columns of a 120-column buffer
        {"scrolled", "", 0, 100, "0,0"}, // scrolled to the top 2 s after the start
        // centred in the window at 100 to 124, which then scrolls away
        {"scrolled", "--center", 10, 103, "0,0"},
    };
    for (auto c : cases) {
        SCOPED_TRACE(std::string(c.scenario) + " " + c.option);
        consoleshot s;
        ASSERT_NO_FATAL_FAILURE(takeshot(c.scenario, 437, 0x07, s, c.option));
        EXPECT_EQ(s.windows, std::vector<std::string>{c.window});
        EXPECT_EQ(std::to_string(s.window[0]) + "," + std::to_string(s.window[1]), c.window)
            << "when the clock ended";
        EXPECT_EQ(comparedial(s, startscreen(s), s.screens["after"], c.originx, c.originy), "");
        expectframeofitstime(s, c.originx, c.originy, false);
    }
}

// A buffer shrunk below the line the dial started at, the window scrolled
// back to the buffer's top: the history in the window is left alone, and
// within a second and a half the whole dial stands in the buffer's last 25
// lines, the nearest to its own, alone there.
TEST(WineWindow, BufferShrunkBelowTheDialHasItWholeInTheBuffersLastLines) {
    NEED_WINE();
    consoleshot s;
    ASSERT_NO_FATAL_FAILURE(takeshot("shrunk", 437, 0x07, s));
    const consolescreen &after = s.screens["after"];
    ASSERT_EQ(after.rows, 50);
    EXPECT_EQ(std::vector<int>(s.window, s.window + 4), (std::vector<int>{0, 0, 79, 24}));
    const int rows[4] = {0, 25, 79, 49};
    EXPECT_EQ(comparedial(s, clearedwindow(s.screens["shrunk"], rows, 80, 50, 0x07), after, 0, 25),
              "");
    expectframeofitstime(s, 0, 25, false);
}

// The window scrolled by the user, ten times while the clock runs, each in
// the middle of a second and far from where it was: the clock undoes none
// of them, whether it owns the window or stands in its corner.
class WineScrolls : public testing::TestWithParam<const char *> {};

TEST_P(WineScrolls, AWindowTheUserScrollsStaysWhereItIsPut) {
    NEED_WINE();
    consoleshot s;
    ASSERT_NO_FATAL_FAILURE(takeshot("scrolls", 437, 0x07, s, GetParam()));
    EXPECT_EQ(s.endings, std::vector<std::string>(10, "ok")) << "the rows it was moved to";
}

INSTANTIATE_TEST_SUITE_P(Options, WineScrolls, testing::Values("", "--center", "--wander"),
                         [](const testing::TestParamInfo<const char *> &info) {
                             return *info.param ? std::string(info.param + 2) : "corner";
                         });

// The buffer made wider while the user has scrolled the window back into
// the history: the window stays where it was, every line of the history
// is kept, and within a second and a half the whole dial stands at its
// own place again, the rows it owns (the window it started in) cleared.
TEST(WineWindow, AResizeWhileScrolledBackBlanksNoHistory) {
    NEED_WINE();
    consoleshot s;
    ASSERT_NO_FATAL_FAILURE(takeshot("scrolledresize", 437, 0x07, s));
    const consolescreen &after = s.screens["after"];
    ASSERT_EQ(after.cols, 100);
    EXPECT_EQ(std::vector<int>(s.window, s.window + 4), (std::vector<int>{0, 40, 79, 64}));
    const int rows[4] = {0, 100, 79, 124};
    EXPECT_EQ(
        comparedial(s, clearedwindow(s.screens["before"], rows, 100, 300, 0x07), after, 0, 100),
        "");
    expectframeofitstime(s, 0, 100, false);
}

// The input's mode bits (ENABLE_..._INPUT and the extended flags).
const unsigned processed = 0x1, line = 0x2, echo = 0x4, mouse = 0x10, quickedit = 0x40,
               extended = 0x80;

// A dial that owns the window (--center, --wander, --big; also in 22x10,
// smaller than the box) in front of cmd's text and history: while it runs
// it draws on a buffer of its own, as large as the console's own, with
// its window where the console's stood, blank but for the dial, its cursor
// hidden on the window's first row, the input's QuickEdit and mouse input
// off and the rest of its mode as found. Three keys typed at it, then
// Ctrl+C: it ends within a second, no key is left for cmd, the input's
// mode is as found, and the console's own buffer is active again with
// every cell, its window and its cursor (shown, after cmd's text) as they
// were. The corner clock draws on the console's own buffer, takes nothing
// of the input's mode, and drops the keys typed at it too.
TEST(WineWindow, APlacedDialDrawsOnABufferOfItsOwnAndGivesTheConsoleBack) {
    NEED_WINE();
    const struct {
        const char *scenario, *option;
        int scale; // the dial's size in the window
    } cases[] = {
        {"placed", "--center", 1}, // the window at lines 101 to 125 of 300
        {"placed", "--wander", 1},       {"placed", "--big", 2},
        {"placed-22x10", "--center", 1}, {"placed", "", 1},
    };
    for (auto c : cases) {
        SCOPED_TRACE(std::string(c.scenario) + " " + c.option);
        consoleshot s;
        ASSERT_NO_FATAL_FAILURE(takeshot(c.scenario, 437, 0x07, s, c.option));
        std::map<std::string, std::string> &w = s.placedrun;
        EXPECT_EQ(w["ended"], "1") << "not ended by Ctrl+C";
        EXPECT_LE(std::atoi(w["endms"].c_str()), 1000) << "ms from Ctrl+C to the clock's end";
        EXPECT_EQ(w["left"], "0") << "keys left in the input for cmd";
        EXPECT_EQ(w["modeafter"], w["mode"]) << "the input's mode afterwards";
        EXPECT_EQ(w["ownafter"], "1") << "the console's own buffer is not active afterwards";
        EXPECT_EQ(w["windowafter"], w["window"]) << "the console's own window afterwards";
        unsigned found = 0, running = 0;
        std::sscanf(w["mode"].c_str(), "%x", &found);
        std::sscanf(w["runningmode"].c_str(), "%x", &running);
        ASSERT_NE(found & extended, 0u) << std::hex << found;
        const consolescreen &before = s.screens["before"];
        if (!s.placed) {
            EXPECT_EQ(w["runningown"], "1") << "the corner clock on a buffer of its own";
            EXPECT_EQ(running, found) << std::hex << "the input's mode while it runs";
            continue;
        }
        EXPECT_EQ(w["runningown"], "0") << "the console's own buffer shown while it runs";
        EXPECT_EQ(w["runningsize"],
                  std::to_string(before.cols) + "x" + std::to_string(before.rows));
        EXPECT_EQ(w["runningwindow"], w["window"]) << "the clock's window";
        EXPECT_EQ(w["runningcursor"], "25:0@0,0") << "the clock's cursor while it runs";
        EXPECT_EQ(running & (quickedit | mouse), 0u) << std::hex << running;
        EXPECT_EQ(running | quickedit | mouse, found | quickedit | mouse) << std::hex << running;
        int x = 0, y = 0;
        ASSERT_EQ(std::sscanf(w["origin"].c_str(), "%d,%d", &x, &y), 2) << w["origin"];
        EXPECT_EQ(comparedial(s, startscreen(s), s.screens["running"], x, y, c.scale), "")
            << "the clock's own buffer";
        EXPECT_EQ(w["cursorafter"], w["cursor"]) << "the console's own cursor afterwards";
        EXPECT_TRUE(s.screens["ended"].cells == before.cells) << "not the console's own cells";
    }
}

// A placed dial where the console can make no buffer for it (a test
// build's console) draws on the console's own, over its text, the text
// around it kept, and hides the cursor, at the window's top-left cell;
// three keys typed, then Ctrl+C: it ends within a second, no key is left,
// the input's mode is as found, and the cursor is shown again, as found,
// on the line below the dial, for cmd's prompt.
TEST(WineWindow, APlacedDialWithNoBufferOfItsOwnLeavesTheCursorBelowIt) {
    NEED(exists(NOSCREEN_EXE), "needs " NOSCREEN_EXE " (make win32)");
    NEED_WINE();
    consoleshot s;
    ASSERT_NO_FATAL_FAILURE(takeshot("placed", 437, 0x07, s, "--center", "", NOSCREEN_EXE));
    std::map<std::string, std::string> &w = s.placedrun;
    EXPECT_EQ(w["runningown"], "1") << "not on the console's own buffer";
    int x = 0, y = 0, top = 0;
    ASSERT_EQ(std::sscanf(w["origin"].c_str(), "%d,%d", &x, &y), 2) << w["origin"];
    ASSERT_EQ(std::sscanf(w["window"].c_str(), "%*d,%d", &top), 1) << w["window"];
    EXPECT_EQ(comparedial(s, s.screens["before"], s.screens["running"], x, y), "");
    EXPECT_EQ(w["runningcursor"], "50:0@0,0") << "the cursor while it runs";
    EXPECT_EQ(w["ended"], "1") << "not ended by Ctrl+C";
    EXPECT_LE(std::atoi(w["endms"].c_str()), 1000) << "ms from Ctrl+C to the clock's end";
    EXPECT_EQ(w["left"], "0") << "keys left in the input for cmd";
    EXPECT_EQ(w["modeafter"], w["mode"]) << "the input's mode afterwards";
    EXPECT_EQ(w["windowafter"], w["window"]) << "the window afterwards";
    EXPECT_EQ(w["cursorafter"], "50:1@0," + std::to_string(y - top + boxbottom))
        << "the cursor afterwards";
}

// An ending racing the clock's start or another ending, many times over,
// each time in a clock of its own; each leaves the console as found:
// "ok" for every run, else what was not as the console had it.
//   placedstart  Ctrl+C at any moment of a placed dial's start, from the
//                first thing it takes to its first frames, with a key typed
//                before it: the console's window and its cursor where they
//                were found, the cursor shown, the input's mode as found,
//                the console's own buffer active and no key left (20 times)
//   saverrace    pressing Ctrl+C at the screensaver: the Ctrl key going
//                down ends it and the console's Ctrl+C races that ending;
//                it ends, with the input's mode, the console's own buffer
//                active and its own cursor as they were (24 times)
//   saverstart   Ctrl+C sent the moment the screensaver's input's mode
//                changes, before its own buffer is active: the same, and a
//                key's release typed before it started not left for cmd
//                (48 times)
// The test build that pauses after each step of taking the console has
// the endings of a start come between any two of them.
struct startrace {
    const char *scenario, *option, *clock;
    int runs;
};

static void PrintTo(const startrace &r, std::ostream *os) {
    *os << r.scenario << " " << r.option << " with " << r.clock;
}

class WineRace : public testing::TestWithParam<startrace> {};

TEST_P(WineRace, EveryEndingLeavesTheConsoleAsFound) {
    const startrace r = GetParam();
    NEED(exists(r.clock), std::string("needs ") + r.clock + " (make win32)");
    NEED_WINE();
    consoleshot s;
    ASSERT_NO_FATAL_FAILURE(takeshot(r.scenario, 437, 0x07, s, r.option, "", r.clock));
    EXPECT_EQ(s.endings, std::vector<std::string>(static_cast<size_t>(r.runs), "ok"));
}

INSTANTIATE_TEST_SUITE_P(Starts, WineRace,
                         testing::Values(startrace{"placedstart", "--center", BCDCLOCK_WIN32_EXE,
                                                   20},
                                         startrace{"placedstart", "--big", BCDCLOCK_WIN32_EXE, 20},
                                         startrace{"placedstart", "--center", SLOWSTART_EXE, 20},
                                         startrace{"saverrace", "", BCDCLOCK_WIN32_EXE, 24},
                                         startrace{"saverstart", "", BCDCLOCK_WIN32_EXE, 48},
                                         startrace{"saverstart", "", SLOWSTART_EXE, 48}),
                         [](const testing::TestParamInfo<startrace> &info) {
                             std::string name = info.param.scenario;
                             if (*info.param.option)
                                 name += std::string("_") + (info.param.option + 2);
                             if (std::string(info.param.clock) == SLOWSTART_EXE)
                                 name += "_paused";
                             return name;
                         });

// Runs the Windows program with these options under Wine's relay trace
// for five seconds and a half, in a terminal of that size, and gives the
// console calls of its thread second by second; *waits, where given,
// counts its waits; *text, where given, has the whole trace, with Wine's
// console's own trace of each call.
static void traceseconds(const std::string &options, std::vector<std::vector<std::string>> &seconds,
                         int *waits = nullptr, std::string *text = nullptr, int rows = 25,
                         int cols = 80) {
    std::string trace = scratch("relay");
    std::vector<std::string> env = winesettings;
    env.push_back(text ? "WINEDEBUG=+relay,+console" : "WINEDEBUG=+relay");
    terminal t(rows, cols);
    start(t, {"sh", "-c", "exec wine " BCDCLOCK_WIN32_EXE + options + " 2>" + trace}, env);
    // The dial is looked for wherever it stands (--wander).
    for (long long end = nowms() + 90000; nowms() < end && !t.ended && !findbox(t);)
        pump(t, 200);
    ASSERT_TRUE(findbox(t)) << "no dial from the Windows build";
    pump(t, 5500);
    stop(t, SIGKILL);
    seconds = relayconsolecalls(contents(trace), waits);
    if (text)
        *text = contents(trace);
    std::remove(trace.c_str());
}

// At most three console calls in each second of the trace but the dial's
// and the first refresh's, which come first, and the last, cut off.
static void expectatmostthreecalls(const std::vector<std::vector<std::string>> &seconds) {
    ASSERT_GE(seconds.size(), 5u) << "too few frames in the trace";
    for (size_t i = 2; i + 1 < seconds.size(); ++i) {
        std::string calls;
        for (const std::string &name : seconds[i])
            calls += name + " ";
        EXPECT_LE(seconds[i].size(), 3u) << "second " << i << ": " << calls;
    }
}

// How many times the clock's thread (the one that writes the dial) calls
// a function of KERNEL32 in a relay trace.
static int callsof(const std::string &trace, const std::string &name) {
    std::string thread;
    int calls = 0;
    for (const std::string &line : lines(trace)) {
        size_t call = line.find(":Call KERNEL32.");
        if (call == std::string::npos)
            continue;
        if (thread.empty() && line.find("WriteConsoleOutputW(", call) != std::string::npos)
            thread = line.substr(0, call);
        calls += line.substr(0, call) == thread && line.find("." + name + "(", call) == call + 14;
    }
    return calls;
}

// The flags the clock made its waitable timer with, CreateWaitableTimerExW's
// third argument, in a relay trace; -1 where it made none.
static long timerflags(const std::string &trace) {
    const std::string call = ":Call KERNEL32.CreateWaitableTimerExW(";
    for (const std::string &line : lines(trace)) {
        size_t at = line.find(call);
        unsigned long attributes = 0, name = 0, flags = 0;
        if (at != std::string::npos && std::sscanf(line.c_str() + at + call.size(), "%lx,%lx,%lx",
                                                   &attributes, &name, &flags) == 3)
            return static_cast<long>(flags);
    }
    return -1;
}

// A quiet second costs the frame's one write and the once-a-second
// read-back of the buffer's size and cells: at most three console calls,
// counted in Wine's relay trace of the clock's thread (the prefix traces
// KERNEL32 alone); a wandering dial's too, and a screensaver's, the wait
// for a key among them only when there is input to read. A wandering
// dial's move, the old cells' blanking, is a write of its own before the
// minute's frame, and comes once a minute at most. Each second's wait is
// on the high-resolution timer (CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
// which Wine takes without it too), and the time is the precise one (Wine
// has both), never the old GetSystemTimeAsFileTime.
class WineCalls : public testing::TestWithParam<const char *> {};

TEST_P(WineCalls, AQuietSecondMakesAtMostThreeConsoleCalls) {
    NEED_WINE();
    std::vector<std::vector<std::string>> seconds;
    std::string trace;
    int waits = 0;
    ASSERT_NO_FATAL_FAILURE(traceseconds(GetParam(), seconds, &waits, &trace));
    ASSERT_NO_FATAL_FAILURE(expectatmostthreecalls(seconds));
    EXPECT_GE(waits, 3) << "no wait between the frames";
    EXPECT_GE(callsof(trace, "SetWaitableTimer"), 4) << "no waitable timer";
    const long flags = timerflags(trace), highresolution = 0x2;
    EXPECT_TRUE(flags >= 0 && (flags & highresolution)) << "the timer's flags: " << flags;
    EXPECT_EQ(callsof(trace, "GetSystemTimeAsFileTime"), 0) << "not the precise time";
    long moves = std::count(seconds.begin() + 2, seconds.end() - 1,
                            std::vector<std::string>{"WriteConsoleOutputW"});
    EXPECT_LE(moves, 1) << "the dial moved more than once in five seconds and a half";
}

INSTANTIATE_TEST_SUITE_P(Options, WineCalls, testing::Values("", " --wander", " --screensaver"),
                         [](const testing::TestParamInfo<const char *> &info) {
                             return *info.param ? std::string(info.param + 3) : "corner";
                         });

// The big dial at its largest, size 16, in a 330x150 console: every
// write goes to Wine's console in bands of at most 8,000 cells (its first
// frame, some 48,000 cells, in seven or more), as Windows before 8 takes
// them, and a quiet second still costs at most three console calls: the
// cells are read back a band a second.
TEST(Wine, TheBigDialAtItsLargestWritesInBandsOldConsolesTake) {
    NEED_WINE();
    std::vector<std::vector<std::string>> seconds;
    std::string trace;
    ASSERT_NO_FATAL_FAILURE(traceseconds(" --big", seconds, nullptr, &trace, 150, 330));
    ASSERT_NO_FATAL_FAILURE(expectatmostthreecalls(seconds));
    // Wine's console traces each write it is given: "write_output (x,y) cnt N".
    int writes = 0, most = 0;
    long total = 0;
    for (const std::string &line : lines(trace)) {
        size_t at = line.find("trace:console:write_output ");
        size_t cnt = line.find(" cnt ", at);
        if (at == std::string::npos || cnt == std::string::npos)
            continue;
        int cells = std::atoi(line.c_str() + cnt + 5);
        ++writes;
        total += cells;
        most = std::max(most, cells);
    }
    EXPECT_GE(total, 326 * 148) << "the whole dial was not written";
    EXPECT_GE(writes, 7);
    EXPECT_LE(most, 8000) << "cells in one write";
}

// The clock built with a limit of 120 cells a console call draws every
// dial whole, in many bands: its own in the corner, the big one before and
// after the console grows to 240x70, and the dial recoloured by another
// program (rows 5 to 15, or 9 to 14 alone, below the first band) whole
// again once each band has been read back.
TEST(WineWindow, AClockThatCallsTheConsoleInSmallBandsDrawsEveryDialWhole) {
    NEED(exists(SMALLCALLS_EXE), "needs " SMALLCALLS_EXE " (make win32)");
    NEED_WINE();
    {
        SCOPED_TRACE("plain");
        consoleshot s;
        ASSERT_NO_FATAL_FAILURE(takeshot("plain", 437, 0x07, s, "", "", SMALLCALLS_EXE));
        EXPECT_EQ(comparedial(s, s.screens["before"], s.screens["after"]), "");
        expectframeofitstime(s);
    }
    {
        SCOPED_TRACE("--big");
        consoleshot s;
        ASSERT_NO_FATAL_FAILURE(
            takeshot("resize-80x25-240x70", 437, 0x07, s, "--big", "", SMALLCALLS_EXE));
        // The dial whole at size 2 (the cells around it are not compared:
        // a dial that owns the window may draw on a buffer of its own).
        const consolescreen &first = s.screens["first"], &after = s.screens["after"];
        EXPECT_EQ(comparedial(s, first, first, 0, -2, 2), "") << "at size 2";
        EXPECT_EQ(lampsof(s, first, 0, -2, 2), readoutfrom(readoutcellsof(first, 0, -2, 2)));
        EXPECT_EQ(comparedial(s, clearedwindow(first, s.window, 240, 70, 0x07), after, 30, -2, 7),
                  "")
            << "at size 7";
        expectframeofitstime(s, 30, -2, true, 7);
    }
    for (const char *scenario : {"recoloured", "recolouredlow"}) {
        SCOPED_TRACE(scenario);
        consoleshot s;
        ASSERT_NO_FATAL_FAILURE(takeshot(scenario, 437, 0x07, s, "", "", SMALLCALLS_EXE));
        EXPECT_EQ(comparedial(s, s.screens["recoloured"], s.screens["after"]), "");
        expectframeofitstime(s);
    }
}

// A console short of room, as an older Windows' can be: the clock's first
// write fails, and so does every read of the console's cells for three
// seconds. The cells it could not write are taken as not known, not as
// drawn, so that the whole frame the failure asks for writes them: 1.5 s
// after the start the dial is whole, its lamps lit or dark.
TEST(WineWindow, AFailedWriteAndFailedReadsStillLeaveTheDialWhole) {
    NEED(exists(FAILINGCALLS_EXE), "needs " FAILINGCALLS_EXE " (make win32)");
    NEED_WINE();
    consoleshot s;
    ASSERT_NO_FATAL_FAILURE(takeshot("early", 437, 0x07, s, "", "", FAILINGCALLS_EXE));
    const consolescreen &early = s.screens["early"];
    EXPECT_EQ(comparedial(s, s.screens["before"], early), "");
    EXPECT_EQ(lampsof(s, early).find('?'), std::string::npos) << lampsof(s, early);
}

// A console that keeps changing the dial's cells (here another program
// recolouring a row of it every 50 ms) has the clock draw the dial whole
// once a second, after the second's read-back, and not read it back again
// after that whole frame: in Wine's relay trace of the clock's thread,
// frames with no read-back after them come between those with one.
TEST(WineWindow, AConsoleThatKeepsChangingTheDialCostsOneWholeFrameASecond) {
    NEED_WINE();
    consoleshot s;
    std::string trace = scratch("recolouring");
    ASSERT_NO_FATAL_FAILURE(
        takeshot("recolouring", 437, 0x07, s, "", "", BCDCLOCK_WIN32_EXE, trace));
    std::vector<std::vector<std::string>> frames = relayconsolecalls(contents(trace));
    std::remove(trace.c_str());
    int unread = 0, read = 0;
    for (size_t i = 2; i < frames.size(); ++i) {
        bool readback = std::count(frames[i].begin(), frames[i].end(), "ReadConsoleOutputW") > 0;
        (readback ? read : unread) += 1;
    }
    EXPECT_GE(read, 3) << "frames with a read-back";
    EXPECT_GE(unread, 3) << "whole frames with no read-back after them";
    EXPECT_LE(unread, read + 1);
}

// The Windows program answers and refuses its command line as the
// terminal one does; its lines end in CR LF, as Windows text does.
TEST(Wine, AnswersAndRefusesItsCommandLine) {
    NEED_WINE();
    const struct {
        const char *args;
        int status;
        const char *out, *err;
    } cases[] = {
        {"--version", 0, "bcdclock " BCDCLOCK_VERSION "\r\n", ""},
        {"--help --local", 2, "", "bcdclock: --help takes no other argument\r\n"},
        {"-u --local", 2, "", "bcdclock: -u and --local: choose one time to show\r\n"},
        {"--local foo", 2, "",
         "bcdclock: unknown argument 'foo'; 'bcdclock --help' lists the options\r\n"},
        {"--version >/dev/full", 1, "", "bcdclock: standard output: No space left on device\r\n"},
        {"-cl -u", 2, "", "bcdclock: -l and -u: choose one time to show\r\n"},
        {"--screensaver", 2, "",
         "bcdclock: --screensaver needs a console on standard input and output\r\n"},
    };
    std::string err = scratch("winerr");
    for (auto c : cases) {
        SCOPED_TRACE(c.args);
        int status = -1;
        std::string out = output("{ " + winecommand() + BCDCLOCK_WIN32_EXE " " + c.args + " 2>" +
                                     err + " </dev/null; }",
                                 &status);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(out, c.out);
        EXPECT_EQ(contents(err), c.err);
    }
    // On a console's input, its output to a file: refused the same, and
    // nothing written to the file.
    std::string file = scratch("winsaverout");
    terminal t;
    start(t, {"sh", "-c", "exec wine " BCDCLOCK_WIN32_EXE " -s >" + file + " 2>" + err},
          winesettings);
    for (int waited = 0; waited < 60000 && !reaped(t); waited += 100)
        pump(t, 100);
    EXPECT_TRUE(t.ended && WIFEXITED(t.status) && WEXITSTATUS(t.status) == 2) << howended(t);
    EXPECT_EQ(contents(file), "");
    EXPECT_EQ(contents(err), "bcdclock: -s needs a console on standard input and output\r\n");
    std::remove(file.c_str());
    std::remove(err.c_str());
    // Windows' local time is the system's, whatever TZ says.
    std::string help = output(winecommand() + BCDCLOCK_WIN32_EXE " --help </dev/null");
    EXPECT_NE(help.find("-l, --local        the local time, in the system's time zone\r\n"),
              std::string::npos)
        << help;
}

TEST(Wine, RedrawsEverySecondOnATerminalAtLowCpu) {
    NEED_WINE();
    terminal t;
    // Wine's console writes its own default colours, light grey on black,
    // as the terminal's default colours.
    t.defaultgreyonblack = true;
    start(t, {"wine", BCDCLOCK_WIN32_EXE}, winesettings);
    ASSERT_TRUE(nextframe(t, 90000)) << "no frame from the Windows build";
    // Wine's loader becomes the program: the process is the clock's own.
    double cpufrom = runseconds(t.pid);
    int frames = 0;
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(nextframe(t, 3000)) << "the clock stopped redrawing";
        ++frames;
        std::string shown = readout(t);
        EXPECT_LE(secondsoff(shown), 2) << "shows " << shown;
        EXPECT_EQ(lampreading(t), shown);
    }
    EXPECT_EQ(frames, 4);
    EXPECT_LT(runseconds(t.pid) - cpufrom, 0.3) << "CPU seconds over four seconds";
}

// Output that can never reach its file again ends the Windows program as it
// does the terminal one: a message naming the cause (a Windows text line,
// ending in CR LF), and status 1.
TEST(Wine, RefusedOutputEndsTheProgramSayingWhy) {
    NEED_WINE();
    const struct {
        const char *what, *redirect, *message;
    } cases[] = {
        {"/dev/full", "> /dev/full", "bcdclock: standard output: No space left on device\r\n"},
        // the C runtime reports a pipe without a reader as EINVAL
        {"pipe without reader", "| true", "bcdclock: standard output: Invalid argument\r\n"},
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.what);
        std::string err = scratch("winerr");
        std::string command = winecommand() + BCDCLOCK_WIN32_EXE " 2>" + err + " </dev/null " +
                              c.redirect + "; exit ${PIPESTATUS[0]}";
        int status = system(("bash -c '" + command + "'").c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << waitstatus(status);
        EXPECT_EQ(contents(err), c.message);
        std::remove(err.c_str());
    }
}

// The screensaver in a Windows console. While it runs, the clock's own
// buffer is active, blank but for the dial, of its time, its cursor
// hidden, and the input neither echoes nor waits for a line, nor starts a
// selection or reports the mouse on a click (QuickEdit and mouse input
// off: a click does nothing), Ctrl+C still on; a key's release and a focus event do not end it; a
// key going down ends it with status 0, and Ctrl+C ends it too. Afterwards the input's mode is the
// one found, no event is left in the input (not the keys typed after the one that ended it either),
// and the console's own buffer is active again with its cells and its cursor as they were.
TEST(WineSaver, AKeyDownEndsItAndTheConsoleIsGivenBackAsFound) {
    NEED_WINE();
    for (const char *scenario : {"saver", "saverctrl"}) {
        SCOPED_TRACE(scenario);
        consoleshot s;
        ASSERT_NO_FATAL_FAILURE(takeshot(scenario, 437, 0x07, s));
        const consolescreen &before = s.screens["before"], &after = s.screens["after"];
        consolescreen blank = after;
        for (consolecell &c : blank.cells)
            c = {0x20, 0x07, 0x20};
        EXPECT_EQ(comparedial(s, blank, after), "") << "the clock's own buffer";
        expectframeofitstime(s);
        unsigned found = 0, running = 0, left = 0;
        std::sscanf(s.saver["inputmode"].c_str(), "%x", &found);
        std::sscanf(s.saver["runningmode"].c_str(), "%x", &running);
        std::sscanf(s.saver["inputafter"].c_str(), "%x", &left);
        EXPECT_EQ(running & (line | echo | quickedit | mouse), 0u) << std::hex << running;
        EXPECT_NE(running & processed, 0u) << std::hex << running;
        EXPECT_EQ(s.saver["runningcursor"].substr(s.saver["runningcursor"].find(':')), ":0")
            << "the clock's cursor while it runs";
        EXPECT_EQ(s.saver["cursorafter"], "50:1") << "the console's own cursor afterwards";
        ASSERT_NE(found & extended, 0u) << std::hex << found;
        EXPECT_EQ(running | line | echo | quickedit | mouse,
                  found | line | echo | quickedit | mouse)
            << std::hex << running;
        EXPECT_EQ(s.saver["afternotkeys"], "running");
        if (std::string(scenario) == "saver") {
            EXPECT_EQ(s.saver["exitcode"], "0");
        }
        EXPECT_NE(s.saver["exitcode"], "63") << "still running 5 s after the key or Ctrl+C";
        EXPECT_EQ(left, found) << std::hex << "the input's mode afterwards";
        EXPECT_EQ(s.saver["eventsleft"], "0");
        for (const char *name : {"ended", "active"}) {
            const consolescreen &now = s.screens[name];
            EXPECT_EQ(now.cols, before.cols) << name;
            EXPECT_TRUE(now.cells == before.cells) << name << ": not the console's own cells";
        }
    }
}

// Keys typed together, a paste or fingers on several keys, go with the one
// that ended the screensaver, however close: b and c, typed 1, 30 or 100 ms
// after a, are none of them left in the input for cmd's prompt. In a
// console with scrollback the clock's buffer is as large as the console's
// own, its window as large as the console's, its cursor hidden, and over
// nine runs the console's own buffer and window keep their size and place.
TEST(WineSaver, KeysTypedTogetherGoWithItAndTheWindowKeepsItsSize) {
    NEED_WINE();
    consoleshot s;
    ASSERT_NO_FATAL_FAILURE(takeshot("saverkeys", 437, 0x07, s));
    ASSERT_EQ(s.saver["own"], "80x300/80x25");
    for (int gap : {1, 30, 100})
        for (int round = 0; round < 3; ++round) {
            std::string run = std::to_string(gap) + "_" + std::to_string(round);
            SCOPED_TRACE("keys " + std::to_string(gap) + " ms apart, run " +
                         std::to_string(round + 1));
            EXPECT_EQ(s.saver["left" + run], "0") << "events left in the input";
            const std::string &clock = s.saver["clock" + run];
            EXPECT_EQ(clock.substr(0, clock.find(',')), "80x300/80x25") << "the clock's buffer";
            EXPECT_TRUE(clock.ends_with(":0")) << "the clock's cursor: " << clock;
            EXPECT_EQ(s.saver["own" + run], "80x300/80x25@0,100") << "the console's own";
        }
}

// Windows loads a program only when every function it imports is there:
// the import table says which Windows versions it starts on. The list
// below is the program's imports, exactly, each of them in Windows XP's
// KERNEL32.dll and msvcrt.dll; anything newer must be looked up at run
// time, as the high-resolution timer is. A new import shows here, to be
// found in Windows XP's before it is listed; one no longer made, to be
// taken off.
TEST(Win32, ImportsOnlyWhatWindowsXPHas) {
    NEED(exists(BCDCLOCK_WIN32_EXE) && have("i686-w64-mingw32-objdump"),
         "needs i686-w64-mingw32-objdump and " BCDCLOCK_WIN32_EXE " (scripts/deps)");
    // clang-format off
    const std::set<std::string> xp = {
        "KERNEL32.dll", "CloseHandle", "CreateConsoleScreenBuffer", "CreateFileW",
        "CreateSemaphoreW", "DeleteCriticalSection", "EnterCriticalSection",
        "FileTimeToLocalFileTime", "FileTimeToSystemTime", "FillConsoleOutputAttribute",
        "FillConsoleOutputCharacterW", "FlushConsoleInputBuffer", "FormatMessageA", "FreeLibrary",
        "GetConsoleCursorInfo", "GetConsoleMode", "GetConsoleScreenBufferInfo",
        "GetCurrentThreadId", "GetLastError", "GetModuleHandleA", "GetModuleHandleW",
        "GetProcAddress", "GetStartupInfoA", "GetStdHandle", "GetSystemTimeAsFileTime",
        "GetTickCount", "InitializeCriticalSection", "IsDBCSLeadByteEx", "LeaveCriticalSection",
        "LoadLibraryA", "LoadLibraryW", "LocalFree", "MultiByteToWideChar", "ReadConsoleInputW",
        "ReadConsoleOutputW", "ReleaseSemaphore", "SetConsoleActiveScreenBuffer",
        "SetConsoleCtrlHandler", "SetConsoleCursorInfo", "SetConsoleCursorPosition",
        "SetConsoleMode", "SetConsoleScreenBufferSize", "SetConsoleTextAttribute",
        "SetConsoleWindowInfo", "SetLastError", "SetUnhandledExceptionFilter", "SetWaitableTimer",
        "Sleep", "TlsAlloc", "TlsFree", "TlsGetValue", "TlsSetValue", "VirtualProtect",
        "VirtualQuery", "WaitForMultipleObjects", "WaitForSingleObject", "WideCharToMultiByte",
        "WriteConsoleOutputW", "msvcrt.dll", "__getmainargs", "__initenv", "__mb_cur_max",
        "__p__acmdln", "__p__commode", "__p__fmode", "__set_app_type", "__setusermatherr",
        "_amsg_exit", "_cexit", "_close", "_errno", "_exit", "_fdopen", "_filelengthi64", "_fileno",
        "_fstat64", "_initterm", "_iob", "_lock", "_lseeki64", "_onexit", "_read", "_setmode",
        "_unlock", "_wfopen", "_write", "abort", "atoi", "calloc", "exit", "fclose", "ferror",
        "fflush", "fgetpos", "fopen", "fprintf", "fputc", "fputs", "fread", "free", "fsetpos",
        "fwrite", "getc", "getwc", "iswctype", "localeconv", "malloc", "memchr", "memcmp", "memcpy",
        "memmove", "memset", "putc", "putwc", "realloc", "setlocale", "setvbuf", "signal", "strchr",
        "strcmp", "strcoll", "strerror", "strftime", "strlen", "strncmp", "strxfrm", "towlower",
        "towupper", "ungetc", "ungetwc", "vfprintf", "wcscoll", "wcsftime", "wcslen", "wcsxfrm",
    };
    // clang-format on
    std::string table = output("i686-w64-mingw32-objdump -p " BCDCLOCK_WIN32_EXE);
    // "MajorSubsystemVersion 4", then "DLL Name: KERNEL32.dll" and a line
    // "vma hint name" for each function, until the next table.
    std::istringstream lines(table);
    int subsystem = -1;
    std::set<std::string> imports;
    bool intable = false;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream in(line);
        std::string a, b, c, more;
        in >> a >> b >> c >> more;
        if (a == "MajorSubsystemVersion")
            subsystem = std::atoi(b.c_str());
        if (line.starts_with("The Import Tables"))
            intable = true;
        else if (line.starts_with("The ") || line.starts_with("PE File"))
            intable = false;
        bool dll = a == "DLL" && b == "Name:";
        bool function = !c.empty() && more.empty() &&
                        a.find_first_not_of("0123456789abcdef") == std::string::npos &&
                        b.find_first_not_of("0123456789") == std::string::npos;
        if (intable && !c.empty() && (dll || function))
            imports.insert(c);
    }
    for (const std::string &name : imports)
        EXPECT_TRUE(xp.contains(name)) << name << " is imported, and Windows XP may not have it";
    for (const std::string &name : xp)
        EXPECT_TRUE(imports.contains(name)) << name << " is listed, and no longer imported";
    EXPECT_GE(subsystem, 4);
    EXPECT_LE(subsystem, 5) << "Windows XP is subsystem version 5.1";
}

// The window scrolled back a few lines into the history, the cursor's
// line still in view, then made larger as a user drags its corner: taller
// and wider (80x25 to 195x56, 6 lines back) or wider alone (122x32, 15
// lines back), the buffer as wide as the window. Every line of the history
// is kept; only the rows the dial was placed in are cleared, and it stands
// whole there again.
TEST(WineWindow, AWindowGrownWhileScrolledBackKeepsTheHistory) {
    NEED_WINE();
    for (const char *scenario : {"scrolledgrow-195x56-6", "scrolledgrow-122x32-15"}) {
        SCOPED_TRACE(scenario);
        consoleshot s;
        ASSERT_NO_FATAL_FAILURE(takeshot(scenario, 437, 0x07, s));
        const consolescreen &after = s.screens["after"];
        int cols = 0, rows = 0, back = 0;
        ASSERT_EQ(std::sscanf(scenario, "scrolledgrow-%dx%d-%d", &cols, &rows, &back), 3);
        ASSERT_EQ(after.cols, cols);
        EXPECT_EQ(std::vector<int>(s.window, s.window + 4),
                  (std::vector<int>{0, 100 - back, cols - 1, 100 - back + rows - 1}));
        const int dialrows[4] = {0, 100, 79, 124};
        consolescreen kept = clearedwindow(s.screens["before"], dialrows, cols, after.rows, 0x07);
        EXPECT_EQ(comparedial(s, kept, after, 0, 100), "");
        expectframeofitstime(s, 0, 100);
    }
}

// The corner clock over lines as long as the window, the cursor below
// them, ended by Ctrl+C: the row below the readout, where cmd's prompt
// comes, and every row after it to the window's end are blank in the
// console's attribute; the dial's rows above and the history above them
// are as they were, and so are the lines below the window.
TEST(WineWindow, TheCornerClocksEndingLeavesThePromptsRowsBlank) {
    NEED_WINE();
    consoleshot s;
    ASSERT_NO_FATAL_FAILURE(takeshot("cornerend", 437, 0x07, s));
    const consolescreen &before = s.screens["start"], &ended = s.screens["ended"];
    ASSERT_EQ(ended.cols, 80);
    EXPECT_EQ(s.endings, std::vector<std::string>{}) << "not ended by Ctrl+C";
    EXPECT_EQ(std::vector<int>(s.window, s.window + 4), (std::vector<int>{0, 16, 79, 40}));
    EXPECT_EQ(s.cursory, 16 + cursoraftery - 1) << "the cursor after the readout";
    int below = 16 + readouty + 1; // 1-based: the row below the readout
    for (int y = 1; y <= 60; ++y)
        for (int x = 1; x <= 80; ++x) {
            if (y > 16 && y < below)
                continue; // the dial's rows
            consolecell want =
                y >= below && y <= 41 ? consolecell{0x20, 0x07, 0x20} : cellof(before, x, y);
            ASSERT_EQ(cellof(ended, x, y), want) << "column " << x << ", row " << y;
        }
}

// The screensaver gives the console's own buffer back as soon as its key
// goes down, and drops what is typed after it behind that: within 50 ms of
// one key, and within 100 ms of a key held down (repeated every 30 ms for
// a second).
TEST(WineSaver, TheConsoleIsBackAtOnceAfterTheKey) {
    NEED_WINE();
    consoleshot s;
    ASSERT_NO_FATAL_FAILURE(takeshot("saverback", 437, 0x07, s));
    int back = std::atoi(s.saver["backms"].c_str()), held = std::atoi(s.saver["heldms"].c_str());
    EXPECT_GE(back, 0) << "the console's own buffer never came back";
    EXPECT_LE(back, 50) << "ms after one key";
    EXPECT_GE(held, 0) << "the console's own buffer never came back";
    EXPECT_LE(held, 100) << "ms after a key held down";
}

// /? and -?, as Windows programs are asked for their help, answer as
// --help does, with status 0.
TEST(Wine, AnswersSlashQuestionMarkWithTheHelp) {
    NEED_WINE();
    std::string help = output(winecommand() + BCDCLOCK_WIN32_EXE " --help </dev/null");
    ASSERT_NE(help.find("--help"), std::string::npos) << help;
    for (const char *ask : {"'/?'", "'-?'"}) {
        SCOPED_TRACE(ask);
        int status = -1;
        EXPECT_EQ(output(winecommand() + BCDCLOCK_WIN32_EXE " " + ask + " </dev/null", &status),
                  help);
        EXPECT_EQ(status, 0);
    }
}

// A centred dial whose move's blanking write fails (a test build fails
// each of them): the window made 120x40 in its buffer, the dial stands in
// its middle, and the cells it stood on at the old place are blank all the
// same, in the console's attribute: no old dial is left beside the new.
TEST(WineWindow, ACentredDialWhoseBlankingFailsLeavesNoOldDial) {
    const std::string shotexe = CONSOLESHOT_EXE;
    const std::string clock = shotexe.substr(0, shotexe.rfind('/')) + "/bcdclock-failingmoves.exe";
    NEED(exists(clock), "needs " + clock + " (make win32)");
    NEED_WINE();
    consoleshot s;
    ASSERT_NO_FATAL_FAILURE(
        takeshot("window-80x25-120x40", 437, 0x1F, s, "--center", "", clock.c_str()));
    const consolescreen &first = s.screens["first"], &after = s.screens["after"];
    EXPECT_EQ(comparedial(s, startscreen(s), first, 10, 3), "") << "before the change";
    EXPECT_EQ(comparedial(s, blankdial(first, 10, 3, 0x1F), after, 30, 10), "")
        << "after the change";
    expectframeofitstime(s, 30, 10);
}

// Standard input not the console (bcdclock <nul): the clock still takes
// the console's input, CONIN$. A centred dial has QuickEdit and mouse
// input off while it runs; the keys typed at it, and at the corner clock,
// are none of them left for cmd after Ctrl+C, and the input's mode is as
// found.
TEST(WineWindow, WithStandardInputNotTheConsoleTheConsolesInputIsTaken) {
    NEED_WINE();
    for (const char *option : {"--center", ""}) {
        SCOPED_TRACE(option);
        consoleshot s;
        ASSERT_NO_FATAL_FAILURE(takeshot("placednul", 437, 0x07, s, option));
        std::map<std::string, std::string> &w = s.placedrun;
        EXPECT_EQ(w["ended"], "1") << "not ended by Ctrl+C";
        EXPECT_EQ(w["left"], "0") << "keys left in the input for cmd";
        EXPECT_EQ(w["modeafter"], w["mode"]) << "the input's mode afterwards";
        unsigned running = 0;
        std::sscanf(w["runningmode"].c_str(), "%x", &running);
        if (s.placed) {
            EXPECT_EQ(running & (quickedit | mouse), 0u) << std::hex << running;
        }
    }
}
