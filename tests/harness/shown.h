// The time the dial shows, read from its readout and its lamps, and how far
// that is from the time the clock should show.
#pragma once

#include <functional>
#include <string>

// The shown time "h:m:s" from the sixteen readout cells as text, one byte a
// cell; empty when there is none.
std::string readoutfrom(const std::string &cells);

// The readout cells as the clock lays out a shown time such as "12:5:9":
// each field two cells, a one-digit value followed by a blank.
std::string readoutlayout(const std::string &shown);

// The time the lamps show, as "h:m:s", from each lamp's state at its cell:
// lit(x, y) is 1 for lit, 0 for dark, -1 for neither, which gives "?".
std::string decodelamps(const std::function<int(int x, int y)> &lit);

// Seconds since midnight of a shown time "h:m:s".
int secondsofday(const std::string &shown);

// Seconds since midnight that the clock should show now, UTC + 2 hours, with
// the system clock set off by offset seconds.
int shownnow(int offset = 0);

// How many seconds the shown time is from what the clock should show,
// either way, across midnight.
int secondsoff(const std::string &shown, int offset = 0);
