/*
 * Turns stored screens of the dial into expected cells and lists where the emulated screen departs
 * from them. A golden file is parsed into a grid at the dial's own size, goldenat maps a screen
 * position back onto that grid, and diffscreen collects the mismatches. Positions outside the dial
 * are held against an earlier snapshot. Place and size come from the terminal's dx, dy and k, so
 * findbox must set them first when the dial may have moved, as comparewandered does.
 */
#include "golden.h"

#include "shown.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <vector>

// Named by the fields as shown, so that a leap second's 60 has a screen of
// its own.
std::string goldenfor(const std::string &shown) {
    int h = 0, m = 0, s = 0;
    std::sscanf(shown.c_str(), "%d:%d:%d", &h, &m, &s);
    char name[32];
    std::snprintf(name, sizeof name, "%02d%02d%02d.screen", h, m, s);
    return std::string(SCREENS_DIR) + "/" + name;
}

// Splits a UTF-8 line into one string per character.
static std::vector<std::string> characters(const std::string &line) {
    std::vector<std::string> out;
    for (unsigned char c : line) {
        // Bytes of the form 10xxxxxx continue a character: "█" is E2 96 88, so E2 opens a string
        // and the other two join it. The empty test keeps back() valid when a line starts with a
        // continuation byte.
        if ((c & 0xC0) != 0x80 || out.empty())
            out.emplace_back();
        out.back() += static_cast<char>(c);
    }
    return out;
}

// Terminal palette index of each colour letter of the golden files.
static int letterindex(char c) {
    const goldencolour *colour = colourofletter(c);
    // Not -1, which in a cell means the terminal's default colour and could match a real one.
    return colour ? colour->palette : -2;
}

bool readgolden(const std::string &file, golden &g) {
    std::ifstream in(file);
    if (!in)
        return false;
    std::vector<std::string> glyphs, colours, *section = nullptr;
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("#"))
            continue;
        if (line == "[glyphs]" || line == "[colours]") {
            section = line == "[glyphs]" ? &glyphs : &colours;
            continue;
        }
        // Empty lines count as rows too, so a stray one inside a section makes the row count wrong
        // and the file is refused.
        if (section)
            section->push_back(line);
    }
    if (glyphs.size() != boxrows || colours.size() != boxrows)
        return false;
    for (size_t y = 0; y < boxrows; ++y) {
        auto row = characters(glyphs[y]);
        if (colours[y].size() != boxcols)
            return false;
        for (size_t x = 0; x < boxcols; ++x) {
            if (!colourofletter(colours[y][x]))
                return false;
            // A glyph row may be short, its missing end read as blanks, whereas a colour row must
            // have exactly one byte per cell.
            g.cells[y][x].glyph = x < row.size() ? row[x] : " ";
            g.cells[y][x].colour = colours[y][x];
        }
    }
    return true;
}

// The blanks the big dial has where its own has none: between the
// header's letters and the readout's digits (light grey in the readout),
// and beside the rows of a lamp other than its label's.
static const goldencell darkblank{" ", 'd'}, lightblank{" ", 'w'};

// The result points into g or at a static blank, so g must outlive it.
const goldencell *goldenat(const golden &g, int x, int y, int k) {
    if (x < boxleft || x >= boxleft + bigcols(k) || y < boxtop || y >= boxtop + bigrows(k))
        return nullptr;
    // These two rows are not enlarged into blocks: their characters stay single and are spread out
    // by readoutcolumn.
    if (y == boxtop || y == bigrow(readouty, k)) {
        int row = y == boxtop ? 0 : boxrows - 1;
        for (int i = 0; i < readoutwidth; ++i)
            if (readoutcolumn(i, k) == x)
                return &g.cells[row][readoutx + i - boxleft];
        bool readout = row > 0 && x > readoutcolumn(0, k) && x < readoutcolumn(15, k);
        return readout ? &lightblank : &darkblank;
    }
    // Steps back to the last golden column whose block starts at or before x; the rows below do
    // the same.
    int col = x;
    while (bigcolumn(col, k) > x)
        --col;
    int row = y;
    while (bigrow(row, k) > y)
        --row;
    bool labels = x == boxleft || x == boxleft + bigcols(k) - 1;
    if (labels && row > 5 && row < 15 && y != labelrow(row, k))
        return &darkblank;
    return &g.cells[row - boxtop][col - boxleft];
}

// The cell a golden cell stands for on the terminal.
static cell goldencellof(const goldencell &gc) {
    return cell{gc.glyph, letterindex(gc.colour), 0};
}

std::string diffscreen(int cols, int rows, const std::function<std::string(int x, int y)> &differ) {
    std::string diff;
    int differing = 0;
    for (int y = 1; y <= rows; ++y) {
        for (int x = 1; x <= cols; ++x) {
            std::string d = differ(x, y);
            // The count rises for each differing cell, but text is kept for the first ten: 12
            // differences give ten lines and "... 2 more cells differ".
            if (!d.empty() && differing++ < 10)
                diff +=
                    "column " + std::to_string(x) + " row " + std::to_string(y) + ": " + d + "\n";
        }
    }
    if (differing > 10)
        diff += "... " + std::to_string(differing - 10) + " more cells differ\n";
    return diff;
}

std::string comparegolden(const terminal &t, const std::string &file, const snapshot &before,
                          bool dialonly) {
    golden g;
    if (!readgolden(file, g))
        return "cannot read " + file + ", or it is not 13 rows of 26 glyphs and colour letters";
    return diffscreen(t.cols, t.rows, [&](int x, int y) -> std::string {
        // The snapshot must have been taken at the present screen size, or this row-by-row index
        // picks the wrong cell.
        cell want = before[static_cast<size_t>((y - 1) * t.cols + x - 1)];
        if (const goldencell *gc = goldenat(g, x - t.dx, y - t.dy, t.k)) {
            if (dialonly && (gc->glyph == "█" || y - t.dy == bigrow(readouty, t.k)))
                return "";
            // Lamps go through lampcell because a big dial may draw them as coloured blanks
            // instead of full blocks.
            want = gc->glyph == "█" ? lampcell(t, letterindex(gc->colour)) : goldencellof(*gc);
        }
        cell got = cellat(t, x, y);
        return got == want ? "" : "want " + describe(want) + ", got " + describe(got);
    });
}

std::string compareshown(const terminal &t, const std::string &shown, const snapshot &before) {
    // The midnight screen serves for any time, since dialonly skips the lamps and readout that
    // vary; the two checks below cover those.
    std::string diff = comparegolden(t, goldenfor("0:0:0"), before, true);
    if (readout(t) != shown)
        diff += "readout shows " + readout(t) + ", not " + shown + "\n";
    if (std::string fault = framefault(t); !fault.empty())
        diff += fault + "\n";
    return diff;
}

bool findbox(terminal &t) {
    for (int y = 1; y <= t.rows; ++y)
        for (int x = 1; x <= t.cols; ++x)
            if (cellat(t, x, y).glyph == "╔") {
                // The corner sits two columns and one row inside the box, so one at column 30, row
                // 10 gives dx 10 and dy 5.
                t.dx = x - (boxleft + 2);
                t.dy = y - (boxtop + 1);
                int lines = 0;
                while (cellat(t, x + 1 + lines, y).glyph == "═")
                    ++lines;
                // The top line has 20 strokes per unit of size: 40 give 2, and anything shorter
                // counts as 1.
                t.k = lines / 20 > 1 ? lines / 20 : 1;
                return true;
            }
    return false;
}

std::string comparewandered(terminal &t, const snapshot &before,
                            std::vector<std::pair<int, int>> &visited) {
    if (!findbox(t))
        return "no dial on the screen\n";
    std::pair<int, int> here{t.dx, t.dy};
    if (std::find(visited.begin(), visited.end(), here) == visited.end())
        visited.push_back(here);
    snapshot expected = before;
    // Blanking the present place as well does no harm, as the golden cells take precedence there.
    // Parts off the screen are skipped, since their index would land in another row or outside the
    // snapshot.
    for (auto [dx, dy] : visited)
        for (int y = boxtop + dy; y < boxtop + bigrows(t.k) + dy; ++y)
            for (int x = boxleft + dx; x < boxleft + bigcols(t.k) + dx; ++x)
                if (x >= 1 && x <= t.cols && y >= 1 && y <= t.rows)
                    expected[static_cast<size_t>((y - 1) * t.cols + x - 1)] = cell{" ", -1, -1};
    return compareshown(t, readout(t), expected);
}
