#include "tmux.h"

#include "screen.h"
#include "tools.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <vterm.h>

tmuxserver::tmuxserver() {
    static int made;
    name = "bcdclock-test-" + std::to_string(getpid()) + "-" + std::to_string(++made);
}

std::string tmuxsocket(const std::string &name) {
    const char *dir = std::getenv("TMUX_TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/tmux-" + std::to_string(getuid()) + "/" +
           name;
}

// kill-server leaves the server's socket behind: it is removed too.
tmuxserver::~tmuxserver() {
    output("tmux -L " + name + " kill-server");
    std::remove(tmuxsocket(name).c_str());
}

std::string tmux(const tmuxserver &s, const std::string &command, int *status) {
    return output("tmux -L " + s.name + " -f /dev/null " + command, status);
}

// The size and the cells in one call, so that they agree. Each row is put
// in place by a cursor move of its own, as capture-pane ends each with a
// line feed; the colours start afresh at each.
void readpane(const tmuxserver &s, const std::string &pane, terminal &t) {
    std::string shot =
        tmux(s, "display-message -p -t " + pane +
                    " '#{pane_width} #{pane_height}' \\; capture-pane -p -e -N -t " + pane);
    std::vector<std::string> rows = lines(shot);
    int cols = 0, height = 0;
    if (rows.empty() || std::sscanf(rows[0].c_str(), "%d %d", &cols, &height) != 2 || cols < 1 ||
        height < 1) {
        ADD_FAILURE() << "tmux did not show the pane: " << shot;
        return;
    }
    vterm_set_size(t.vt, height, cols);
    t.rows = height;
    t.cols = cols;
    vterm_screen_reset(t.screen, 1);
    // tmux gives each cell's colours as a change from the cell before it,
    // the last of the line above too, so the pen goes on from line to line.
    std::string bytes = "\x1b[0m";
    for (size_t y = 1; y < rows.size() && static_cast<int>(y) <= height; ++y)
        bytes += "\x1b[" + std::to_string(y) + ";1H" + rows[y];
    feed(t, bytes);
}
