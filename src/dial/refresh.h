// The per-second drawing: the twenty lamps and the decimal readout.
#pragma once

// Repaints every lamp from the current digit texts, changed or not.
void drawlamps();

// Rewrites the readout below the dial from the current digit texts.
void drawreadout();
