/*
 * Turns the readout's cells and the lamps' states into the same "h:m:s" text without leading
 * zeros, so the two can be compared as strings. The lamps are reached through a callback, so the
 * decoding needs no particular screen. Such a text is then turned into seconds and measured
 * against the system clock.
 */
#include "shown.h"

#include "dial.h"

#include <cstdio>
#include <ctime>

std::string readoutfrom(const std::string &cells) {
    if (cells.size() != 16)
        return "";
    // Each field's two cells start at 0, 7 and 14, between the separators.
    std::string s;
    for (size_t field : {0, 7, 14}) {
        if (field > 0)
            s += ':';
        for (size_t i = field; i < field + 2; ++i)
            if (cells[i] != ' ')
                s += cells[i];
    }
    return s == "::" ? "" : s;
}

std::string readoutlayout(const std::string &shown) {
    int v[3] = {};
    std::sscanf(shown.c_str(), "%d:%d:%d", &v[0], &v[1], &v[2]);
    std::string s;
    for (int i = 0; i < 3; ++i) {
        // The added blank pads a single digit: 5 gives "5 ", while "12 " is cut to "12". Three
        // fields and two five-character separators make sixteen.
        std::string field = std::to_string(v[i]) + " ";
        s += field.substr(0, 2) + (i < 2 ? "  :  " : "");
    }
    return s;
}

std::string decodelamps(const std::function<int(int x, int y)> &lit) {
    int digits[6] = {};
    for (int d = 0; d < 6; ++d) {
        for (int r = 0; r < 4; ++r) {
            bool tens = d % 2 == 0;
            if (tens && (lampweights[r] == 8 || (d == 0 && lampweights[r] == 4)))
                continue; // no lamp there
            int state = lit(lampcolumns[d], lamprows[r]);
            if (state < 0)
                return "?";
            digits[d] += state * lampweights[r];
        }
    }
    return std::to_string(digits[0] * 10 + digits[1]) + ":" +
           std::to_string(digits[2] * 10 + digits[3]) + ":" +
           std::to_string(digits[4] * 10 + digits[5]);
}

int secondsofday(const std::string &shown) {
    int h = -1, m = -1, s = -1;
    if (std::sscanf(shown.c_str(), "%d:%d:%d", &h, &m, &s) != 3)
        return -1;
    return h * 3600 + m * 60 + s;
}

int shownnow(int offset) {
    return static_cast<int>((std::time(nullptr) + offset + 2 * 3600) % 86400);
}

int secondsoff(const std::string &shown, int offset) {
    // With 23:59:59 shown at 0:0:1, (1 - 86399 + 86400) % 86400 is 2; the other way round gives
    // 86398, folded back to 2.
    int d = (shownnow(offset) - secondsofday(shown) + 86400) % 86400;
    return d > 43200 ? 86400 - d : d;
}
