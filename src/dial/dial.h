// The static dial: frame, shaded mask with a hole for each lamp, weight
// labels and header.
#pragma once

// Paints the dial over whatever the screen shows; nothing is cleared. Drawn
// at start, and again whenever the screen has lost it.
void drawdial();
