// The static dial: frame, shaded mask with a hole for each lamp, weight
// labels and header.
#pragma once

// Paints the dial once, over whatever the screen shows; nothing is cleared.
void drawdial();
