// Golden screens of the dial's box, columns 18 to 43 and rows 4 to 16, and
// the cell-by-cell comparison of a screen with them.
#pragma once

#include "dial.h"
#include "screen.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

// Each cell's glyph (UTF-8) and colour letter: r red, y yellow, w light
// grey, d dark grey, g green, all on black. Every cell of the box has one.
struct goldencell {
    std::string glyph;
    char colour = 0;
};
struct golden {
    goldencell cells[boxrows][boxcols];
};

// Path of a golden file for a shown time such as "12:5:9" (tests/fixtures/screens/120509.screen).
std::string goldenfor(const std::string &shown);

// Reads a golden file; false when it cannot be read or is malformed (a
// row of another length, a colour letter the screens do not use).
bool readgolden(const std::string &file, golden &g);

// The golden cell at a 1-based column and row; null outside the box. At
// size k (--big) the box is the big dial's, each cell inside its frame
// the golden cell it is a block of.
const goldencell *goldenat(const golden &g, int x, int y, int k = 1);

// Calls differ for every cell of a cols x rows screen; it describes how the
// cell differs from what it should be, or returns "" when it does not.
// Returns the first ten descriptions, with their cells, and a count of the rest.
std::string diffscreen(int cols, int rows, const std::function<std::string(int x, int y)> &differ);

// Compares the screen with a golden file of the dial's box, where the
// terminal looks for the dial (t.dx, t.dy) and at its size (t.k), each
// lamp cell as lampcell has it; every other cell must be as in before.
// With dialonly, the lamps and the readout row are not compared, only what
// never changes. Returns a description of the differences, empty when
// there are none.
std::string comparegolden(const terminal &t, const std::string &file, const snapshot &before,
                          bool dialonly = false);

// Compares the screen with the dial of the golden screens, where it never
// changes, and its lamps and readout with the shown time "h:m:s": together
// cell for cell what a golden screen of that time holds. Returns the
// differences, empty when there are none.
std::string compareshown(const terminal &t, const std::string &shown, const snapshot &before);

// Finds the dial on the screen by its frame's top-left corner, the first
// from the top-left, and looks for it there (t.dx, t.dy) at the size its
// frame's top line says (t.k); false where no such corner shows.
bool findbox(terminal &t);

// What is wrong with a screen showing a dial that wanders, over a screen
// that showed before: one whole dial, of the time its readout shows, at
// the place findbox finds; every cell of the places it stood on before
// blank in the terminal's own colours; every other cell as before. The
// places seen are gathered in visited (as t.dx, t.dy), this one added.
std::string comparewandered(terminal &t, const snapshot &before,
                            std::vector<std::pair<int, int>> &visited);
