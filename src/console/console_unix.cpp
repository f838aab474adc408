// The console on a Unix terminal: cursor and colour become escape sequences
// in the same byte stream as the text, so their order is kept by
// construction, and each frame leaves in a single write.
#include "console.h"

#include "vt.h"

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <streambuf>
#include <unistd.h>

static char frame[8192]; // what was drawn since the last flush, as UTF-8
static size_t framelen;

// Hands the frame to the terminal. A write that fails drops the frame;
// false tells the stream, which then stops taking text.
static bool sendframe() {
    size_t done = 0;
    while (done < framelen) {
        ssize_t n = write(STDOUT_FILENO, frame + done, framelen - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            framelen = 0;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    framelen = 0;
    return true;
}

// The buffer behind std::cout: it converts each byte to the glyph it shows
// in code page 437 and keeps the frame until std::cout is flushed.
class framebuf : public std::streambuf {
  protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof()))
            return traits_type::not_eof(c);
        if (framelen + 4 > sizeof frame && !sendframe())
            return traits_type::eof();
        framelen += static_cast<size_t>(cp437utf8(static_cast<unsigned char>(c), frame + framelen));
        return c;
    }
    int sync() override {
        return sendframe() ? 0 : -1;
    }
};

static framebuf terminal;

// Puts the frame buffer behind std::cout, so that the drawing code keeps
// writing to the standard output stream.
void openconsole() {
    std::cout.rdbuf(&terminal);
}

// The terminal's cursor-position sequence counts from 1, like the console.
void gotoxy(int x, int y) {
    char seq[32];
    std::snprintf(seq, sizeof seq, "\x1b[%d;%dH", y, x);
    std::cout << seq;
}

// The whole attribute, background included, as one reset-based sequence.
void textcolor(int c) {
    char seq[16];
    vtcolor(attribute(c), seq);
    std::cout << seq;
}
