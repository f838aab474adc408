/*
 * Checks how the three time counters become digit texts and lit lamps. Each test sets the shared
 * counters, calls formatdigits, and only then reads the texts or asks lampon, so a counter changed
 * without a new call is not what gets checked.
 */
#include "clock/clock.h"
#include "clock/digits.h"

#include <gtest/gtest.h>

#include <string>

// The digit text as three bytes, zero bytes shown as '_'.
static std::string bytes(const char (&text)[3]) {
    std::string out;
    for (char c : text)
        out += c ? c : '_';
    return out;
}

TEST(Digits, TextsHaveNoPaddingAndEndInZeroBytes) {
    const struct {
        int value;
        const char *text;
    } cases[] = {{0, "0__"}, {7, "7__"}, {9, "9__"}, {10, "10_"}, {23, "23_"}, {59, "59_"}};
    for (auto c : cases) {
        sekunda = minuta = godzina = c.value;
        formatdigits();
        EXPECT_EQ(bytes(sec), c.text) << c.value;
        EXPECT_EQ(bytes(minu), c.text) << c.value;
        EXPECT_EQ(bytes(god), c.text) << c.value;
    }
}

TEST(Digits, OneDigitValueAfterTwoDigitsLeavesZeroByte) {
    sekunda = 59;
    formatdigits();
    // The 9 of the earlier 59 must be cleared: if only the first byte were rewritten, the text
    // would read "09_".
    sekunda = 0;
    formatdigits();
    EXPECT_EQ(bytes(sec), "0__");
}

// Every lamp against the binary-coded-decimal definition, for every value
// each field can take (hours up to 29, beyond what the clock shows; the
// seconds up to a leap second's 60).
TEST(Digits, LampsShowTheBcdOfEveryValue) {
    const struct {
        field f;
        int last;
        int *counter;
        // A 0 fills the unused third place: hours up to 29 have a tens digit of at most 2, so
        // weights 1 and 2 suffice.
        int tensweights[3];
    } fields[] = {
        {hours, 29, &godzina, {1, 2, 0}},
        {minutes, 59, &minuta, {1, 2, 4}},
        {seconds, 60, &sekunda, {1, 2, 4}},
    };
    for (const auto &fd : fields) {
        for (int v = 0; v <= fd.last; ++v) {
            godzina = minuta = sekunda = 0;
            *fd.counter = v;
            formatdigits();
            // For 47 minutes, units 7 lights 4, 2 and 1 but not 8, and tens 4 lights only 4.
            for (int w : {1, 2, 4, 8})
                EXPECT_EQ(lampon(fd.f, units, w), ((v % 10) & w) != 0)
                    << "field " << fd.f << " value " << v << " units " << w;
            for (int w : fd.tensweights) {
                if (w == 0)
                    continue;
                EXPECT_EQ(lampon(fd.f, tens, w), ((v / 10) & w) != 0)
                    << "field " << fd.f << " value " << v << " tens " << w;
            }
        }
    }
}

TEST(Digits, FieldsAreIndependent) {
    // 59 between two zeros lights minute lamps that would show up in a neighbouring field if the
    // fields were mixed.
    godzina = 0, minuta = 59, sekunda = 0;
    formatdigits();
    EXPECT_FALSE(lampon(hours, units, 1));
    EXPECT_FALSE(lampon(seconds, units, 1));
    EXPECT_TRUE(lampon(minutes, units, 1));
    EXPECT_TRUE(lampon(minutes, tens, 4));
}
