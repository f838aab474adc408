// bcdclock: a binary-coded-decimal clock for a text console.
#include "clock/clock.h"
#include "clock/digits.h"
#include "console/console.h"
#include "console/dial.h"
#include "console/refresh.h"

#include <iostream>

// Draws the dial, then once a second repaints lamps and readout; each
// flush sends what was drawn to the console at once. After a refresh the
// clock is sampled again before it waits: a refresh can be held up (a
// terminal stopped with Ctrl+S blocks the write), and a wait computed from
// the time before it would leave a stale second on the screen. It never
// returns: the clock runs until it is stopped from outside.
int main() {
    openconsole();
    drawdial();
    std::cout.flush();
    for (;;) {
        readclock();
        if (newsecond()) {
            formatdigits();
            drawlamps();
            drawreadout();
            std::cout.flush();
            continue;
        }
        waitnextsecond();
    }
}
