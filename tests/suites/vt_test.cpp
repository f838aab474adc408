#include "console/codepage.h"
#include "console/console.h"
#include "console/vt.h"

#include <gtest/gtest.h>

#include <iconv.h>
#include <string>

// From the terminal's defaults, every attribute is set whole after a reset.
TEST(Vt, EveryForegroundOnBlack) {
    const char *want[16] = {
        "30", "34", "32", "36",
        "31", "35", "33", "37", // black blue green cyan red magenta brown grey
        "90", "94", "92", "96",
        "91", "95", "93", "97", // the same, bright
    };
    for (int c = 0; c < 16; ++c) {
        char seq[16];
        int n = vtcolor(VTDEFAULT, c, seq);
        EXPECT_EQ(std::string(seq, static_cast<size_t>(n)),
                  "\x1b[0;" + std::string(want[c]) + ";40m")
            << "colour " << c;
    }
}

TEST(Vt, BackgroundNibbleSetsTheBackground) {
    const struct {
        int attr;
        const char *seq;
    } cases[] = {{0x1F, "\x1b[0;97;44m"}, {0xC7, "\x1b[0;37;101m"}, {0x70, "\x1b[0;30;47m"}};
    for (auto c : cases) {
        char seq[16];
        vtcolor(VTDEFAULT, c.attr, seq);
        EXPECT_STREQ(seq, c.seq) << c.attr;
    }
}

// Within a frame only what changes is sent, and the frame ends on a reset.
// A normal foreground after a bright one ends the bold that the Linux
// console shows a bright one with.
TEST(Vt, ChangesSendOnlyWhatDiffers) {
    const struct {
        int from, to;
        const char *seq;
    } cases[] = {
        {0x0A, 0x0A, ""},
        {0x08, 0x0A, "\x1b[92m"},
        {0x07, 0x0A, "\x1b[92m"},
        {0x0A, 0x07, "\x1b[22;37m"},
        {0x0E, 0x1C, "\x1b[91;44m"},
        {0x0C, 0x14, "\x1b[22;31;44m"},
        {0x07, 0x17, "\x1b[44m"},
        {0x07, 0xC9, "\x1b[94;101m"},
        {0xA0, 0x80, "\x1b[100m"}, // from a lit big lamp to a dark one
        {0x0A, VTDEFAULT, "\x1b[0m"},
        {VTDEFAULT, VTDEFAULT, ""},
    };
    for (auto c : cases) {
        char seq[16];
        int n = vtcolor(c.from, c.to, seq);
        EXPECT_EQ(std::string(seq, static_cast<size_t>(n)), c.seq) << c.from << " to " << c.to;
    }
}

static std::string glyph(unsigned char b) {
    char out[4];
    return std::string(out, static_cast<size_t>(utf8(cp437char(b), out)));
}

TEST(Vt, DialBytesBecomeTheirGlyphs) {
    const struct {
        unsigned char b;
        const char *utf8;
    } cases[] = {{0xC9, "╔"}, {0xCD, "═"}, {0xBB, "╗"}, {0xBA, "║"}, {0xC8, "╚"}, {0xBC, "╝"},
                 {0xB1, "▒"}, {0xDB, "█"}, {'8', "8"},  {' ', " "},  {':', ":"}};
    for (auto c : cases)
        EXPECT_EQ(glyph(c.b), c.utf8) << static_cast<int>(c.b);
}

TEST(Vt, UpperHalfAgreesWithIconv) {
    iconv_t cd = iconv_open("UTF-8", "CP437");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1)) << "iconv does not know CP437";
    for (int b = 0x80; b <= 0xFF; ++b) {
        char in[1] = {static_cast<char>(b)};
        char out[8] = {};
        char *ip = in, *op = out;
        size_t il = 1, ol = sizeof out;
        ASSERT_NE(iconv(cd, &ip, &il, &op, &ol), static_cast<size_t>(-1)) << b;
        EXPECT_EQ(glyph(static_cast<unsigned char>(b)), std::string(out, sizeof out - ol))
            << "byte " << b;
    }
    iconv_close(cd);
}

// The cursor is moved by the shortest sequence that needs nothing but
// what is known for sure: from an unknown place always the whole position.
TEST(Vt, MovesTakeTheShortestSequence) {
    const struct {
        int fromx, fromy, x, y;
        const char *seq;
    } cases[] = {
        {39, 13, 39, 13, ""},            // already there
        {-1, -1, 38, 13, "\x1b[13;38H"}, // not known: the whole position
        {-1, 13, 38, 13, "\x1b[13;38H"},
        {39, 13, 38, 13, "\b"}, // the cell before
        {39, 13, 23, 13, "\x1b[23G"},
        {24, 13, 39, 13, "\x1b[39G"}, // along the row
        {39, 13, 38, 11, "\x1b[11d\b"},
        {39, 13, 39, 7, "\x1b[7d"}, // up its column
        {44, 9, 43, 16, "\x1b[16d\b"},
        {39, 7, 35, 13, "\x1b[13;35H"}, // elsewhere
    };
    for (auto c : cases) {
        char seq[24];
        int n = vtmove(c.fromx, c.fromy, c.x, c.y, seq);
        EXPECT_EQ(std::string(seq, static_cast<size_t>(n)), c.seq)
            << c.fromx << "," << c.fromy << " to " << c.x << "," << c.y;
    }
}
