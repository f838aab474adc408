// The clock's wait on Linux. The terminal announces typed input with a
// signal on its open file (F_SETSIG: SIGURG, whose default is to ignore
// it, so that no other sender ends the clock with it), and the wait is a
// plain sleep that the signal cuts short: a quiet second then costs what
// a sleep costs, and ends as soon after the second, where a wait for
// input would end up to a thousandth of its time late. The announcing is
// set on the terminal's open file, which the shell shares, only while the
// clock reads it, and is given back as found.
#include "wait_unix.h"

#include <atomic>
#include <fcntl.h>
#include <unistd.h>

static volatile std::sig_atomic_t keyed; // input was announced since last looked
static int foundflags = -1;              // the open file's flags as found; -1 not heard
static int foundowner, foundsignal;      // its owner and signal as found

// Input has come: the sleep ends, or is not begun, and the clock looks.
static void oninput(int) {
    keyed = 1;
    wakewait();
}

void hearinput() {
    if (foundflags >= 0)
        return;
    struct sigaction sa {};
    sa.sa_handler = oninput;
    sigfillset(&sa.sa_mask);
    sigaction(SIGURG, &sa, nullptr);
    sigset_t urgent;
    sigemptyset(&urgent);
    sigaddset(&urgent, SIGURG);
    sigprocmask(SIG_UNBLOCK, &urgent, nullptr);
    int flags = fcntl(STDIN_FILENO, F_GETFL);
    foundowner = fcntl(STDIN_FILENO, F_GETOWN);
    foundsignal = fcntl(STDIN_FILENO, F_GETSIG);
    if (flags < 0 || foundsignal < 0)
        return;
    foundflags = flags;
    keyed = 1;
    if (fcntl(STDIN_FILENO, F_SETOWN, getpid()) != 0 ||
        fcntl(STDIN_FILENO, F_SETSIG, SIGURG) != 0 ||
        fcntl(STDIN_FILENO, F_SETFL, flags | O_ASYNC) != 0)
        unhearinput();
}

void unhearinput() {
    if (foundflags < 0)
        return;
    fcntl(STDIN_FILENO, F_SETFL, foundflags);
    fcntl(STDIN_FILENO, F_SETSIG, foundsignal);
    fcntl(STDIN_FILENO, F_SETOWN, foundowner);
    foundflags = -1;
}

// The sleep looks at the input only when it was announced. The signal's
// handler empties the time the sleep is to take, so that one announced
// between the look and the sleep ends it at once. Where the open file
// would not announce input, the wait watches it instead.
int waitfor(long long micros, bool input, const volatile std::sig_atomic_t *came) {
    if (!input || foundflags < 0)
        return waitready(input ? STDIN_FILENO : -1, -1, micros, came);
    waitready(-1, -1, micros, came, &keyed);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (!keyed)
        return 0;
    keyed = 0;
    return 1;
}
