// The clock's wait on Unix (wait_linux.cpp, wait_portable.cpp; the build
// picks one; what they share is in wait_unix.cpp): for a span of time, or
// for what is typed on standard input, or for a signal the terminal's
// owner notes. Linux announces typed input with a signal, so that the
// wait is a plain sleep; the other systems wait on the input itself.
#pragma once

#include <csignal>

// Starts hearing of what is typed on standard input, a terminal that the
// clock has taken and reads; once begun, what was typed before counts as
// heard too.
void hearinput();

// Stops hearing of it, the terminal's open file as it was found.
void unhearinput();

// Waits up to the given microseconds, or until typed input is heard (only
// where input is true), or a signal's handler calls wakewait. *came is
// looked at once the wait is set up, and a wait it finds set does not
// begin, so that a signal noted just before the wait ends it too. 1 when
// input may be read, 0 when the time passed or a signal came, -1 when
// standard input cannot be waited on.
int waitfor(long long micros, bool input, const volatile std::sig_atomic_t *came);

// Waits up to the given microseconds for in to be readable or out
// writable (-1 for neither: a sleep), or a signal's handler to call
// wakewait; *came and *also, where given, are looked at as waitfor looks
// at *came. Bit 1 when in is readable, bit 2 when out is writable; 0 when
// the time passed or a signal came; -1 when the files cannot be waited on.
int waitready(int in, int out, long long micros, const volatile std::sig_atomic_t *came,
              const volatile std::sig_atomic_t *also = nullptr);

// Ends a wait at once, or keeps one about to begin from waiting; safe in
// a signal handler.
void wakewait();
