// The wall clock unit's handover script (packaging/handover), as its unit
// runs it before the clock starts and after it stops, on each occasion
// systemd stops a clock for: with stand-ins on the PATH for systemctl
// (answering for a system in the state the occasion gives, and noting
// what it is asked to do), setterm (noting its arguments, and setting the
// time to blanking as the console does) and udevadm (noting its
// arguments), and /run and the kernel's time to blanking replaced in a
// mount namespace of its own.
// What it does on a booted system is the boot tests' part.
#include "harness/tools.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

// One occasion and what the script must do on it.
struct occasion {
    const char *name;
    const char *action; // start or stop, of the clock on tty1
    const char *beside; // start or stop of the clock on tty2, 0.1 s later beside it, or ""
    const char *jobs;   // systemctl list-jobs --no-legend
    const char *state;  // systemctl is-system-running
    const char *others; // the other clocks that run or are about to (list-units)
    const char *kept;   // the time to blanking kept in /run before, "" for none
    const char *kernel; // the kernel's time to blanking
    const char *calls;  // what the stand-ins are asked to do, in order
    const char *after;  // the time kept in /run after, "" for none
    const char *blank;  // the kernel's time to blanking after
};

// The stand-in systemctl: answers from the occasion's files, and notes
// every other command. Targets that can be isolated say so, as systemd's
// own do; other units cannot be.
const char *const systemctl = R"(#!/bin/sh
case "$1 $2 $3" in
"list-jobs --no-legend ") cat "$D/jobs" ;;
"is-system-running  ") cat "$D/state" ;;
"list-units --no-legend --state=active,activating,reloading") cat "$D/others" ;;
"show -P AllowIsolate")
    case " rescue emergency multi-user graphical poweroff reboot " in
    *" ${4%.target} "*) echo yes ;;
    *) echo no ;;
    esac ;;
*) echo "systemctl $*" >>"$D/calls" ;;
esac
)";

// The stand-in setterm: notes its arguments, and sets the kernel's time to
// blanking for --blank, refusing more than 60 minutes as setterm does.
// Turning blanking on takes it a while, so that a handover run beside
// one that gives the time back finds it under way.
const char *const setterm = R"(#!/bin/sh
echo "setterm $*" >>"$D/calls"
[ "$1" = --blank ] || exit 0
[ "$2" -le 60 ] || exit 1
[ "$2" -eq 0 ] || sleep 0.4
echo $(($2 * 60)) >"$D/consoleblank"
)";

const char *const stop = "1 bcdclock@tty1.service stop running\n";
const char *const tty2 = "bcdclock@tty2.service loaded active running Binary-coded-decimal wall "
                         "clock on tty2\n";

const char *const started =
    "udevadm settle --timeout=30\nsetterm --blank 0 --cursor off --clear all\n";

const occasion occasions[] = {
    {"the first of several clocks starts", "start", "", "", "running", "", "", "300", started,
     "300", "0"},
    {"another starts while it runs", "start", "", "", "running", tty2, "300", "0", started, "300",
     "0"},
    // At boot both wait for udev's queue, and go on together.
    {"two clocks start at once", "start", "start", "", "running", "", "", "300",
     "udevadm settle --timeout=30\nsetterm --blank 0 --cursor off --clear all\n"
     "udevadm settle --timeout=30\nsetterm --blank 0 --cursor off --clear all\n",
     "300", "0"},
    {"a plain stop of the last clock", "stop", "", stop, "running", "", "300", "0",
     "setterm --cursor on\nsystemctl start --no-block --job-mode=fail getty@tty1.service\n"
     "setterm --blank 5\n",
     "", "300"},
    {"the last clock stops, 30 s kept", "stop", "", stop, "running", "", "30", "0",
     "setterm --cursor on\nsystemctl start --no-block --job-mode=fail getty@tty1.service\n"
     "setterm --blank 1\n",
     "", "60"},
    {"the last clock stops, 7200 s kept (more than setterm takes)", "stop", "", stop, "running", "",
     "7200", "0",
     "setterm --cursor on\nsystemctl start --no-block --job-mode=fail getty@tty1.service\n"
     "setterm --blank 60\n",
     "", "3600"},
    // The start waits for the stop's lock: the time the stop gives back is
    // the one it keeps, and its own setting (none) the last.
    {"a clock starts while the last one stops", "stop", "start", stop, "running", "", "300", "0",
     "setterm --cursor on\nsystemctl start --no-block --job-mode=fail getty@tty1.service\n"
     "setterm --blank 5\nudevadm settle --timeout=30\n"
     "setterm --blank 0 --cursor off --clear all\n",
     "300", "0"},
    {"a plain stop of the first of several clocks", "stop", "", stop, "running", tty2, "300", "0",
     "setterm --cursor on\nsystemctl start --no-block --job-mode=fail getty@tty1.service\n", "300",
     "0"},
    {"a plain stop while a target that cannot be isolated starts", "stop", "",
     "1 bcdclock@tty1.service stop running\n2 sound.target start waiting\n", "running", tty2, "300",
     "0", "setterm --cursor on\nsystemctl start --no-block --job-mode=fail getty@tty1.service\n",
     "300", "0"},
    {"a restart", "stop", "", "1 bcdclock@tty1.service restart running\n", "running", "", "300",
     "0", "setterm --cursor on\nsetterm --blank 5\n", "", "300"},
    {"the clock ended, to be started again", "stop", "", "", "running", tty2, "300", "0",
     "setterm --cursor on\n", "300", "0"},
    {"shutdown", "stop", "",
     "1 bcdclock@tty1.service stop running\n2 poweroff.target start waiting\n"
     "3 shutdown.target start waiting\n",
     "stopping", "", "300", "0", "setterm --cursor on\nsetterm --blank 5\n", "", "300"},
    // No target that can be isolated among the jobs: the system's state
    // alone says it is shutting down.
    {"shutdown, told by the system's state alone", "stop", "",
     "1 bcdclock@tty1.service stop running\n3 shutdown.target start waiting\n", "stopping", "",
     "300", "0", "setterm --cursor on\nsetterm --blank 5\n", "", "300"},
    {"isolate rescue.target, under way", "stop", "",
     "1 bcdclock@tty1.service stop running\n2 rescue.target start waiting\n"
     "3 rescue.service start running\n",
     "maintenance", "", "300", "0", "setterm --cursor on\nsetterm --blank 5\n", "", "300"},
    {"isolate emergency.target, reached before the clock's stop ended", "stop", "", stop,
     "maintenance", tty2, "300", "0", "setterm --cursor on\n", "300", "0"},
    {"isolate multi-user.target from graphical.target", "stop", "",
     "1 bcdclock@tty1.service stop running\n2 multi-user.target start waiting\n", "running", tty2,
     "300", "0", "setterm --cursor on\n", "300", "0"},
};

} // namespace

// Each occasion's calls, the time kept after it and the kernel's: the
// first clock keeps the kernel's time and no other overwrites it, also
// when two start together; the last one to stop gives it back, in minutes
// (an hour at most) and forgets it; the getty is started for a plain stop
// alone, and never by replacing a job.
TEST(Handover, EachOccasionHandsTheConsoleOverAsItMust) {
    NEED(getuid() == 0 && have("unshare") && have("flock") &&
             exists("/sys/module/kernel/parameters/consoleblank"),
         "the handover's test needs root, unshare, flock and a kernel with virtual consoles");
    namespace fs = std::filesystem;
    fs::path dir = scratch("handover");
    fs::remove_all(dir);
    fs::create_directories(dir / "bin");
    std::ofstream(dir / "bin/systemctl") << systemctl;
    std::ofstream(dir / "bin/setterm") << setterm;
    std::ofstream(dir / "bin/udevadm") << "#!/bin/sh\necho \"udevadm $*\" >>\"$D/calls\"\n";
    for (const char *tool : {"bin/systemctl", "bin/setterm", "bin/udevadm"})
        fs::permissions(dir / tool, fs::perms::owner_all);
    std::string d = dir.string();
    // The handover of the clock on a console, and its exit status.
    std::string handover = "h() { D=" + d + " PATH=" + d +
                           "/bin:$PATH " SOURCE_DIR
                           "/packaging/handover $1 bcdclock@$2.service $2; "
                           "echo status $?; }; ";
    for (const occasion &o : occasions) {
        SCOPED_TRACE(o.name);
        fs::remove(dir / "calls");
        std::ofstream(dir / "jobs") << o.jobs;
        std::ofstream(dir / "state") << o.state << "\n";
        std::ofstream(dir / "others") << o.others;
        std::ofstream(dir / "consoleblank") << o.kernel << "\n";
        std::string kept = *o.kept ? std::string("echo ") + o.kept + " >/run/bcdclock.consoleblank"
                                   : std::string("true");
        std::string run = *o.beside ? std::string("{ h ") + o.action + " tty1 & sleep 0.1; h " +
                                          o.beside + " tty2; wait; }"
                                    : std::string("h ") + o.action + " tty1";
        std::string in = "mount -t tmpfs none /run && mount --bind " + d +
                         "/consoleblank /sys/module/kernel/parameters/consoleblank && " + kept +
                         " && " + handover + run +
                         "; cat /run/bcdclock.consoleblank 2>/dev/null; echo kernel $(cat " + d +
                         "/consoleblank)";
        std::string statuses = *o.beside ? "status 0\nstatus 0\n" : "status 0\n";
        std::string after = *o.after ? std::string(o.after) + "\n" : "";
        EXPECT_EQ(output("unshare --mount sh -c '" + in + "'"),
                  statuses + after + "kernel " + o.blank + "\n");
        EXPECT_EQ(contents(d + "/calls"), o.calls);
    }
    fs::remove_all(dir);
}
