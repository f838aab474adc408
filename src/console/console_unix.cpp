// The console on a Unix terminal: cursor and colour become escape sequences
// in the same byte stream as the text, so their order is kept by
// construction, and each frame leaves in a single write. Between frames the
// terminal is left in its own colours.
#include "console.h"

#include "vt.h"

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <poll.h>
#include <streambuf>
#include <unistd.h>

static char frame[8192]; // what was drawn since the last flush, as UTF-8
static size_t framelen;
static int shown = VTDEFAULT; // the attribute the terminal draws in at the end of the frame

// Hands the frame to the terminal. A terminal that is stopped (Ctrl+S) or
// whose open file another program made non-blocking refuses output for a
// while: the frame waits until it takes output again. Any other failure
// drops the frame, and false tells the stream, which fails for good.
static bool sendframe() {
    size_t done = 0;
    while (done < framelen) {
        ssize_t n = write(STDOUT_FILENO, frame + done, framelen - done);
        if (n >= 0) {
            done += static_cast<size_t>(n);
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            pollfd out{STDOUT_FILENO, POLLOUT, 0};
            poll(&out, 1, -1);
        } else if (errno != EINTR) {
            framelen = 0;
            return false;
        }
    }
    framelen = 0;
    return true;
}

// The buffer behind std::cout: it converts each byte to the glyph it shows
// in code page 437 and keeps the frame until std::cout is flushed. It is
// sent on early, so that 16 bytes stay free after any glyph: room for the
// colour reset that closes the frame.
class framebuf : public std::streambuf {
  protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof()))
            return traits_type::not_eof(c);
        if (framelen + 16 + 3 > sizeof frame && !sendframe())
            return traits_type::eof();
        framelen += static_cast<size_t>(cp437utf8(static_cast<unsigned char>(c), frame + framelen));
        return c;
    }
    // The end of a frame: the terminal goes back to its own colours, so
    // whatever reaches it before the next frame (keys it echoes, the shell
    // once the clock has been ended from outside) is drawn in them.
    int sync() override {
        framelen += static_cast<size_t>(vtcolor(shown, VTDEFAULT, frame + framelen));
        shown = VTDEFAULT;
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

// The drawing code sets a colour for every lamp; the terminal only hears
// of the colours that change.
void textcolor(int c) {
    char seq[16];
    int n = vtcolor(shown, attribute(c), seq);
    std::cout.write(seq, n);
    shown = attribute(c);
}
