// The one rule every system's screensaver window ends by when the pointer
// moves: beyond 4 pixels either way from where it was first seen.
#include <gtest/gtest.h>

#include "app/platform.h"

namespace {

struct SlackCase {
    double dx, dy;
    bool movedOff;
};

TEST(PointerSlack, EndsOnlyBeyondFourPixelsEitherWay) {
    const SlackCase cases[] = {
        {0, 0, false},   {1, 0, false},  {0, -1, false}, {4, 4, false},
        {-4, -4, false}, {4.5, 0, true}, {5, 0, true},   {-5, 0, true},
        {0, 5, true},    {0, -5, true},  {40, 40, true}, {-4, 5, true},
    };
    for (const SlackCase& c : cases)
        EXPECT_EQ(platform::pointerMovedOff(c.dx, c.dy), c.movedOff) << c.dx << ", " << c.dy;
}

} // namespace
