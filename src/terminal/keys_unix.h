// The screensaver's key reader on Unix (keys_unix.cpp): a key read whole,
// however its bytes come apart, and what follows it dropped, so that
// none of it is left for the shell. The terminal's owner
// (terminal_unix.cpp) calls it with the terminal in the clock's modes.
#pragma once

#include <csignal>

// Microseconds of the monotonic clock, which setting the wall clock does
// not move.
long long monotonicmicros();

// Reads a key, and the rest of it that follows within half a second (an
// escape sequence or a UTF-8 character split over a slow link), and
// keeps it for dropfollowing. False when nothing could be read (the
// clock's modes hand over what is there without waiting); *gone is then
// true where the input has failed for good or hung up, so that the clock
// never spins on it. An ending noted meanwhile (*ended
// set) stops the wait for the rest.
bool readkey(bool *gone, const volatile std::sig_atomic_t *ended);

// Drops what follows the key last read: a paste the terminal marks up to
// its end mark, and whatever else comes without a pause, for at most two
// seconds (a key held down). Called once the screen is given back, with
// the terminal's echo still off: some terminals send the next piece of a
// paste only after the program writes. An ending noted meanwhile (*ended
// set) stops the dropping, so that it is acted on at once.
void dropfollowing(const volatile std::sig_atomic_t *ended);
