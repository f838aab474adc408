// The emulated screen: what the process under test wrote, as a real
// terminal emulator (libvterm) shows it, cell by cell, and the frames the
// clock draws on it.
#pragma once

#include "terminal.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

// One cell as the terminal shows it. Colours are the terminal's palette
// indexes, or -1 for the terminal's default colour.
struct cell {
    std::string glyph; // UTF-8, a space for an empty cell
    int fg = -1;
    int bg = -1;
    bool operator==(const cell &) const = default;
};

// A cell as text: its glyph and its colours by name, "'█' bright green on black".
std::string describe(const cell &c);

// How the test framework prints a cell.
inline void PrintTo(const cell &c, std::ostream *os) {
    *os << describe(c);
}

using snapshot = std::vector<cell>; // rows * cols cells, row by row

// Puts text on the emulated screen as if it had been there before the clock.
void feed(terminal &t, const std::string &bytes);

// Reads the clock's output into the emulator for ms milliseconds.
void pump(terminal &t, int ms);

// Waits up to ms for the next complete refresh: new output has arrived,
// the output has paused and the cursor is back after the readout. A
// failure says how the clock ended, when it has.
testing::AssertionResult nextframe(terminal &t, int ms);

// Reads the clock's output for up to ms, one byte at a time into the
// emulator, and calls onframe at the end of each refresh (when the cursor
// stands after the readout and the terminal is back in its own colours),
// however the output was split into reads.
// Stops early when onframe returns false, or the clock has ended. Returns
// the number of frames.
int watchframes(terminal &t, int ms, const std::function<bool()> &onframe);

cell cellat(const terminal &t, int x, int y); // 1-based column and row
snapshot snap(const terminal &t);
std::string textat(const terminal &t, int x, int y, int n);
void cursorat(const terminal &t, int *x, int *y); // 1-based

// The sixteen cells of the readout row, as they stand.
std::string readoutcells(const terminal &t);

// The readout below the dial as "h:m:s" (e.g. "12:5:9"), empty when absent.
std::string readout(const terminal &t);

// A lamp's cell as the clock draws it on the terminal, in a colour (a
// palette index, lit or dark): at the dial's own size, and on the Linux
// console at any, a full block in that colour on black; on a big dial
// elsewhere a blank on that colour, solid in any font.
cell lampcell(const terminal &t, int colour);

// The time the terminal's lamps show, decoded from their colours; "?" when
// a lamp's cells are not all a lit lamp's or all a dark one's.
std::string lampreading(const terminal &t);

// What is wrong with the frame on the screen: lamps that do not show the
// readout, or a readout not laid out cell for cell as the clock lays it
// out; empty when it is sound.
std::string framefault(const terminal &t);
