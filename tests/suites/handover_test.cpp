// The wall clock unit's handover script (packaging/handover), as its unit
// runs it before the clock starts and after it stops, on each occasion
// systemd stops a clock for: with stand-ins on the PATH for systemctl
// (answering for a system in the state the occasion gives, and noting
// what it is asked to do), setterm and udevadm (noting their arguments),
// and /run and
// the kernel's time to blanking replaced in a mount namespace of its own.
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
    const char *action; // start or stop
    const char *jobs;   // systemctl list-jobs --no-legend
    const char *state;  // systemctl is-system-running
    const char *others; // the other clocks that run or are about to (list-units)
    const char *kept;   // the time to blanking kept in /run before, "" for none
    const char *kernel; // the kernel's time to blanking
    const char *calls;  // what the stand-ins are asked to do, in order
    const char *after;  // the time kept in /run after, "" for none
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

const char *const stop = "1 bcdclock@tty1.service stop running\n";
const char *const tty2 = "bcdclock@tty2.service loaded active running Binary-coded-decimal wall "
                         "clock on tty2\n";

const occasion occasions[] = {
    {"the first of several clocks starts", "start", "", "running", "", "", "300",
     "udevadm settle --timeout=30\nsetterm --blank 0 --cursor off --clear all\n", "300"},
    {"another starts while it runs", "start", "", "running", tty2, "300", "0",
     "udevadm settle --timeout=30\nsetterm --blank 0 --cursor off --clear all\n", "300"},
    {"a plain stop of the last clock", "stop", stop, "running", "", "300", "0",
     "setterm --cursor on\n"
     "systemctl start --no-block --job-mode=fail getty@tty1.service\n"
     "setterm --blank 5\n",
     ""},
    {"a plain stop of the first of several clocks", "stop", stop, "running", tty2, "300", "0",
     "setterm --cursor on\n"
     "systemctl start --no-block --job-mode=fail getty@tty1.service\n",
     "300"},
    {"a plain stop while a target that cannot be isolated starts", "stop",
     "1 bcdclock@tty1.service stop running\n2 sound.target start waiting\n", "running", tty2, "300",
     "0",
     "setterm --cursor on\n"
     "systemctl start --no-block --job-mode=fail getty@tty1.service\n",
     "300"},
    {"a restart", "stop", "1 bcdclock@tty1.service restart running\n", "running", "", "300", "0",
     "setterm --cursor on\nsetterm --blank 5\n", ""},
    {"the clock ended, to be started again", "stop", "", "running", tty2, "300", "0",
     "setterm --cursor on\n", "300"},
    {"shutdown", "stop",
     "1 bcdclock@tty1.service stop running\n2 poweroff.target start waiting\n"
     "3 shutdown.target start waiting\n",
     "stopping", "", "300", "0", "setterm --cursor on\nsetterm --blank 5\n", ""},
    {"isolate rescue.target, under way", "stop",
     "1 bcdclock@tty1.service stop running\n2 rescue.target start waiting\n"
     "3 rescue.service start running\n",
     "maintenance", "", "300", "0", "setterm --cursor on\nsetterm --blank 5\n", ""},
    {"isolate emergency.target, reached before the clock's stop ended", "stop", stop, "maintenance",
     tty2, "300", "0", "setterm --cursor on\n", "300"},
    {"isolate multi-user.target from graphical.target", "stop",
     "1 bcdclock@tty1.service stop running\n2 multi-user.target start waiting\n", "running", tty2,
     "300", "0", "setterm --cursor on\n", "300"},
};

} // namespace

// Each occasion's calls and the time kept after it: the first clock keeps
// the kernel's time and no other overwrites it; the last one to stop gives
// it back, in minutes; the getty is started for a plain stop alone, and
// never by replacing a job.
TEST(Handover, EachOccasionHandsTheConsoleOverAsItMust) {
    NEED(getuid() == 0 && have("unshare") && have("flock") &&
             exists("/sys/module/kernel/parameters/consoleblank"),
         "the handover's test needs root, unshare, flock and a kernel with virtual consoles");
    namespace fs = std::filesystem;
    fs::path dir = scratch("handover");
    fs::remove_all(dir);
    fs::create_directories(dir / "bin");
    std::ofstream(dir / "bin/systemctl") << systemctl;
    for (const char *tool : {"setterm", "udevadm"})
        std::ofstream(dir / "bin" / tool)
            << "#!/bin/sh\necho \"" << tool << " $*\" >>\"$D/calls\"\n";
    for (const char *tool : {"bin/systemctl", "bin/setterm", "bin/udevadm"})
        fs::permissions(dir / tool, fs::perms::owner_all);
    std::string d = dir.string();
    for (const occasion &o : occasions) {
        SCOPED_TRACE(o.name);
        fs::remove(dir / "calls");
        std::ofstream(dir / "jobs") << o.jobs;
        std::ofstream(dir / "state") << o.state << "\n";
        std::ofstream(dir / "others") << o.others;
        std::ofstream(dir / "consoleblank") << o.kernel << "\n";
        std::string kept = *o.kept ? std::string("echo ") + o.kept + " >/run/bcdclock.consoleblank"
                                   : std::string("true");
        std::string in = "mount -t tmpfs none /run && mount --bind " + d +
                         "/consoleblank /sys/module/kernel/parameters/consoleblank && " + kept +
                         " && D=" + d + " PATH=" + d +
                         "/bin:$PATH " SOURCE_DIR "/packaging/handover " + o.action +
                         " bcdclock@tty1.service tty1; echo status $?; cat "
                         "/run/bcdclock.consoleblank 2>/dev/null";
        std::string after = *o.after ? std::string(o.after) + "\n" : "";
        EXPECT_EQ(output("unshare --mount sh -c '" + in + "'"), "status 0\n" + after);
        EXPECT_EQ(contents(d + "/calls"), o.calls);
    }
    fs::remove_all(dir);
}
