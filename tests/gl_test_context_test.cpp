// The pixel-test context itself: a clear colour must come back, row order included.
#include "tests/gl_test_context.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

TEST(GlTestContext, ReadsBackTopRowFirst) {
    GlTestContext gl(8, 4);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 3, 8, 1); // GL's row 3 is the top row of the picture
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    const auto rgb = gl.readRgb();
    EXPECT_EQ(rgb[0], 255);         // top-left red
    EXPECT_EQ(rgb[(3 * 8) * 3], 0); // bottom-left black
}
