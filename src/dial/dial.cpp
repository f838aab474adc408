#include "dial.h"

#include "console/console.h"
#include "palette.h"

#include <iostream>

// The dial's bytes in code page 437: 0xC9 0xCD 0xBB 0xBA 0xC8 0xBC are the
// double-line frame, 0xB1 the medium shade. The mask rows leave a space on
// each lamp cell of their row.
static const char topleft = '\xC9', line = '\xCD', topright = '\xBB', side = '\xBA',
                  bottomleft = '\xC8', bottomright = '\xBC';
static const char masksolid[] = "\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1"
                                "\xB1\xB1\xB1\xB1";
static const char mask8[] =
    "\xB1\xB1\xB1\xB1\xB1 \xB1\xB1\xB1\xB1\xB1 \xB1\xB1\xB1\xB1\xB1 \xB1\xB1";
static const char mask4[] = "\xB1\xB1\xB1\xB1\xB1 \xB1\xB1 \xB1\xB1 \xB1\xB1 \xB1\xB1 \xB1\xB1";
static const char mask21[] = "\xB1\xB1 \xB1\xB1 \xB1\xB1 \xB1\xB1 \xB1\xB1 \xB1\xB1 \xB1\xB1";
static const char *const mask[maskrows] = {masksolid, mask8,     masksolid, mask4,    masksolid,
                                           mask21,    masksolid, mask21,    masksolid};
static_assert(sizeof masksolid - 1 == maskcols, "a mask row spans the frame's inside");
static_assert(maskleft - 3 == dialleft && maskleft + maskcols + 2 == dialright &&
                  masktop - 2 == dialtop && masktop + maskrows + 1 == dialbottom,
              "the box is the mask, its frame, the labels' two columns each side, the header "
              "and the readout");

// The weight labels, on the rows of the lamps in the mask, the light ones
// and the dark ones in turn from the top.
static const struct {
    char label;
    int row; // of the mask at its own size
} labels[4] = {{'8', 1}, {'4', 3}, {'2', 5}, {'1', 7}};

int scaledx(int x) {
    return maskleft + boxscale() * (x - maskleft);
}

int scaledy(int y) {
    return masktop + boxscale() * (y - masktop);
}

// At its own size the hours' pair stands one column left of the middle of
// its lamps, the minutes' in it, and the seconds' one right; at every
// size the same, so the pairs keep over their lamps.
int pairx(int field) {
    return dialleft + 1 + field + (4 + 6 * field) * boxscale();
}

int colonx(int field) {
    return dialleft + 2 + field + (7 + 6 * field) * boxscale();
}

int readouty() {
    return dialbottom + maskrows * (boxscale() - 1);
}

// Writes a byte n times from the cursor on.
static void putrun(char c, int n) {
    for (int i = 0; i < n; ++i)
        std::cout << c;
}

// The header's cell in a column: a letter of a field's pair, a colon
// between two, else a blank.
static char headercell(int x) {
    for (int field = 0; field < 3; ++field)
        if (x == pairx(field) || x == pairx(field) + 1)
            return "hms"[field];
    return x == colonx(0) || x == colonx(1) ? ':' : ' ';
}

// The label standing in a row of the box, or none: beside the middle row
// of its lamps (the upper of the two middle ones at an even size).
static const char *labelin(int y) {
    for (const auto &l : labels)
        if (y == scaledy(masktop + l.row) + (boxscale() - 1) / 2)
            return &l.label;
    return nullptr;
}

// The colour of a label's cell: 8 and 2 light, 4 and 1 and the blank
// where none stands dark grey.
static int labelcolour(const char *label) {
    return label && (*label == '8' || *label == '2') ? WHITE : GRAY;
}

// A row of the frame's top or bottom, between the labels' blank columns.
static void putframerow(int y, char left, char right) {
    int k = boxscale();
    gotoxy(dialleft, y);
    textcolor(GRAY);
    std::cout << "  ";
    textcolor(RED);
    std::cout << left;
    putrun(line, maskcols * k);
    std::cout << right;
    textcolor(GRAY);
    std::cout << "  ";
}

// Every cell of the dial's box is drawn, the blanks around its parts dark
// grey on black too, so that on any background the dial stands on one
// black rectangle. Row by row from the top, each cell once: the header,
// the frame, the mask inside it with a hole for each lamp and the labels
// beside it, and a blank row for the readout. At the box's size k each
// cell inside the frame is a block of k by k, the frame one line round
// it. Leaves the colour grey and the cursor past the readout's row.
void drawdial() {
    int k = boxscale();
    int width = dialright - dialleft + 1 + maskcols * (k - 1);
    textcolor(GRAY);
    gotoxy(dialleft, dialtop);
    for (int x = dialleft; x < dialleft + width; ++x)
        std::cout << headercell(x);
    putframerow(dialtop + 1, topleft, topright);
    for (int y = masktop; y < masktop + maskrows * k; ++y) {
        const char *label = labelin(y);
        gotoxy(dialleft, y);
        textcolor(labelcolour(label));
        std::cout << (label ? *label : ' ');
        textcolor(GRAY);
        std::cout << ' ';
        textcolor(RED);
        std::cout << side;
        textcolor(YELLOW);
        for (const char *c = mask[(y - masktop) / k]; *c; ++c)
            putrun(*c, k);
        textcolor(RED);
        std::cout << side;
        textcolor(GRAY);
        std::cout << ' ';
        textcolor(labelcolour(label));
        std::cout << (label ? *label : ' ');
    }
    putframerow(readouty() - 1, bottomleft, bottomright);
    textcolor(GRAY);
    gotoxy(dialleft, readouty());
    putrun(' ', width);
}
