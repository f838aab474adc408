// bcdclock: a binary-coded-decimal clock for a text console.
#include "clock/clock.h"
#include "clock/digits.h"

// Samples the clock once a second and, on each new second, forms the digit
// texts. It never returns: the clock runs until it is stopped from outside.
int main() {
    for (;;) {
        readclock();
        if (newsecond())
            formatdigits();
        waitnextsecond();
    }
}
