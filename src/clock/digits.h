// Digit texts of the counters, and the on/off rule of each lamp.
#pragma once

// Decimal digits of the counters, no leading zero, zero bytes after them:
// 7 is "7\0\0", 10 is "10\0".
extern char sec[3];
extern char minu[3];
extern char god[3];

enum field { hours, minutes, seconds };
enum place { tens, units };

// Writes the three texts from the current counters.
void formatdigits();

// True when the lamp of this field, place and weight (8, 4, 2 or 1) is lit.
bool lampon(field f, place p, int weight);
