#include "dial.h"

#include "console/console.h"
#include "palette.h"

#include <iostream>

// The dial's strings as code page 437 bytes: 0xC9 0xCD 0xBB 0xBA 0xC8 0xBC
// are the double-line frame, 0xB1 the medium shade. The mask rows leave a
// space on each lamp cell of their row.
static const char frametop[] =
    "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB";
static const char frameside[] = "\xBA                    \xBA";
static const char framebottom[] =
    "\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBC";
static const char masksolid[] =
    "\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1";
static const char mask8[] =
    "\xB1\xB1\xB1\xB1\xB1 \xB1\xB1\xB1\xB1\xB1 \xB1\xB1\xB1\xB1\xB1 \xB1\xB1";
static const char mask4[] = "\xB1\xB1\xB1\xB1\xB1 \xB1\xB1 \xB1\xB1 \xB1\xB1 \xB1\xB1 \xB1\xB1";
static const char mask21[] = "\xB1\xB1 \xB1\xB1 \xB1\xB1 \xB1\xB1 \xB1\xB1 \xB1\xB1 \xB1\xB1";
static const char header[] = " hh  :  mm  :  ss";
static const char panelrow[] = "                          ";
static_assert(sizeof panelrow - 1 == dialright - dialleft + 1, "a panel row spans the dial's box");

// Moves to a cell and writes a string there in the current colour.
static void putat(int x, int y, const char *text) {
    gotoxy(x, y);
    std::cout << text;
}

// The panel first: every cell of the dial's box blank on black, so that on
// any background the dial stands on one black rectangle, not on strips of
// black with the terminal's own colour between them. Then the frame, the
// mask over the frame's blank interior, the labels (light and dark in turn
// from the top) and the header. Leaves the colour grey and the cursor at
// column 39, row 4.
void drawdial() {
    textcolor(GRAY);
    for (int y = dialtop; y <= dialbottom; ++y)
        putat(dialleft, y, panelrow);

    textcolor(RED);
    putat(20, 5, frametop);
    for (int y = 6; y <= 14; ++y)
        putat(20, y, frameside);
    putat(20, 15, framebottom);

    textcolor(YELLOW);
    static const char *const mask[] = {masksolid, mask8,     masksolid, mask4,    masksolid,
                                       mask21,    masksolid, mask21,    masksolid};
    for (int y = 6; y <= 14; ++y)
        putat(21, y, mask[y - 6]);

    textcolor(WHITE);
    putat(18, 7, "8");
    putat(43, 7, "8");
    putat(18, 11, "2");
    putat(43, 11, "2");

    textcolor(GRAY);
    putat(43, 9, "4");
    putat(18, 9, "4");
    putat(18, 13, "1");
    putat(43, 13, "1");
    putat(22, 4, header);
}
