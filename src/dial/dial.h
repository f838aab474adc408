// The static dial: frame, shaded mask with a hole for each lamp, weight
// labels and header.
#pragma once

// Paints the dial over whatever the screen shows; nothing is cleared. Drawn
// at start, and again whenever the screen has lost it.
void drawdial();

// The cells the dial takes, labels, header and readout included, as
// gotoxy counts them: what --center keeps in the middle of the screen.
const int dialleft = 18, dialtop = 4, dialright = 43, dialbottom = 16;
