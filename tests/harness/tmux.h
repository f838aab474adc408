// tmux, a real terminal that moves its lines when its size changes (it
// rewraps them with the width, pushes them into its history when it grows
// shorter and pulls them back when it grows taller), run from the tests:
// a server of its own, commands to it, and a pane read back cell by cell.
#pragma once

#include "terminal.h"

#include <string>

// A tmux server for one test, with no configuration file read; it ends,
// with what runs in it, when the test's server goes out of scope.
struct tmuxserver {
    std::string name; // its socket's name (tmux -L), unique to the test process
    tmuxserver();
    ~tmuxserver();
    tmuxserver(const tmuxserver &) = delete;
    tmuxserver &operator=(const tmuxserver &) = delete;
};

// The socket file of the tmux server of this name (tmux -L).
std::string tmuxsocket(const std::string &name);

// Runs a tmux command (its words as the shell reads them) on the server;
// returns what it prints, its exit status in *status.
std::string tmux(const tmuxserver &s, const std::string &command, int *status = nullptr);

// Reads a pane's cells, glyphs and colours, into t, which takes the pane's
// size; no process of t's is involved.
void readpane(const tmuxserver &s, const std::string &pane, terminal &t);
