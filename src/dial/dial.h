// The static dial: a black panel, frame, shaded mask with a hole for each
// lamp, weight labels and header.
#pragma once

// Paints the dial over whatever the screen shows, every cell of its box on
// black; nothing outside the box is touched. Drawn at start, and again
// whenever the screen has lost it.
void drawdial();

// The cells the dial takes, labels, header and readout included, as
// gotoxy counts them: what --center keeps in the middle of the screen.
const int dialleft = 18, dialtop = 4, dialright = 43, dialbottom = 16;
