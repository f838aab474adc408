// The clock's wait on the Unix systems other than Linux (macOS, the BSDs;
// on Linux too where the build asks for it, so that it is tested): one
// pselect on standard input and the time, asking for a thousandth less
// than the time, since the kernel may end such a wait that much late. A
// clock that reads no input only sleeps.
#include "wait_unix.h"

#include <unistd.h>

void hearinput() {}

void unhearinput() {}

int waitfor(long long micros, bool input, const volatile std::sig_atomic_t *came) {
    return input ? waitready(STDIN_FILENO, -1, micros - micros / 1001, came)
                 : waitready(-1, -1, micros, came);
}
