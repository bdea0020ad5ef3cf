// Finding the typeface, and the text a user without one is shown.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include <gtest/gtest.h>
#include FT_FREETYPE_H

#include <optional>
#include <string>

#include "glyphs/typeface.h"
#include "glyphs/typeface_lookup.h"
#include "tests/fixtures/fixtures.h"
#include "tests/pinned_face.h"

// Opens the returned file at the returned index with FreeType itself, so a path and index that
// don't belong together show up here. Glyph index 0 is the missing glyph, hence the checks against
// 0u.
TEST(GlyphTypeface, ResolvesSimSunToAFaceThatDrawsChinese) {
    const glyphs::Typeface typeface = fixtures::programFace();
    FT_Library library = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face face = nullptr;
    ASSERT_EQ(FT_New_Face(library, typeface.file.c_str(), typeface.faceIndex, &face), 0)
        << typeface.file;
    EXPECT_NE(FT_Get_Char_Index(face, 0x554A), 0u) << typeface.family << " lacks 啊";
    EXPECT_NE(FT_Get_Char_Index(face, 0x9F44), 0u) << typeface.family << " lacks 齄, GB2312's last";
    // The face goes before its library, because FT_Done_FreeType also destroys the faces still
    // open in it and would leave this handle dangling.
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}

TEST(GlyphTypeface, NamesTheFaceAndThePackageWhenNoFaceDrawsChinese) {
    // Passed explicitly, so neither the installed fonts nor the current pin can supply a face.
    FcConfig* empty = FcConfigCreate(); // knows no fonts at all
    try {
        glyphs::findTypeface({"SimSun", GB2312_CHARSET, -16}, empty);
        // Reached only when nothing was thrown; it records a failure without returning, so the
        // configuration below is still destroyed.
        ADD_FAILURE() << "an empty font configuration found a typeface";
    } catch (const glyphs::TypefaceMissing& e) {
        const std::string message = e.what();
        EXPECT_NE(message.find("\"SimSun\""), std::string::npos) << message;
        for (const char* package : {"fonts-arphic-gbsn00lp", "fonts-noto-cjk"})
            EXPECT_NE(message.find(package), std::string::npos) << message;
        EXPECT_NE(message.back(), '.') << "the error box adds the full stop";
    }
    FcConfigDestroy(empty);
}

// The tests see the Song stand-in, whatever else is installed; a test may pin
// another face for its scope, even one face out of a collection file.
TEST(GlyphTypeface, SeesOnlyThePinnedFace) {
    const glyphs::FontRequest simSun{"SimSun", GB2312_CHARSET, -16};
    EXPECT_EQ(glyphs::findTypeface(simSun).family.rfind(testfonts::kSongStandIn, 0), 0u);
    const std::optional<glyphs::Typeface> noto = testfonts::installedFace("Noto Serif CJK SC");
    if (!noto) GTEST_SKIP() << "Noto Serif CJK SC is not installed";
    {
        testfonts::PinnedFace pin("Noto Serif CJK SC");
        // The constructor can report a failure but cannot end the test, so this does.
        ASSERT_TRUE(pin.pinned());
        const glyphs::Typeface found = glyphs::findTypeface(simSun);
        EXPECT_EQ(found.family, "Noto Serif CJK SC");
        EXPECT_EQ(found.faceIndex, noto->faceIndex);
    }
    EXPECT_EQ(glyphs::findTypeface(simSun).family.rfind(testfonts::kSongStandIn, 0), 0u);
}
