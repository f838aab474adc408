// bcdclock: a binary-coded-decimal clock for a text console.
#include "clock/clock.h"
#include "clock/digits.h"
#include "console/console.h"
#include "console/dial.h"
#include "console/refresh.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

// Sends what was drawn to the console. Output that cannot reach it (the
// terminal has gone, the disk is full, standard output is closed or a pipe
// without a reader) will never reach it again: the clock says why and ends,
// rather than run on showing nothing. It ends at once, without the exit
// handlers, which would flush std::cout again into the same failure.
static void showframe() {
    if (std::cout.flush())
        return;
    std::fprintf(stderr, "bcdclock: standard output: %s\n", std::strerror(errno));
    std::_Exit(1);
}

// Draws the dial, then once a second repaints lamps and readout; each frame
// goes to the console at once. After a refresh the clock is sampled again
// before it waits: a refresh can be held up (a terminal stopped with Ctrl+S
// holds the write), and a wait computed from the time before it would leave
// a stale second on the screen. It never returns: the clock runs until it
// is stopped from outside, or its output has gone for good.
int main() {
    openconsole();
    drawdial();
    showframe();
    for (;;) {
        readclock();
        if (newsecond()) {
            formatdigits();
            drawlamps();
            drawreadout();
            showframe();
            continue;
        }
        waitnextsecond();
    }
}
