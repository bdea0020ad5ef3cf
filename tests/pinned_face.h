// One known typeface for the tests that depend on glyph shapes, whatever
// Chinese faces the machine has: a private fontconfig configuration that
// knows only that face, named by FONTCONFIG_FILE. The program builds a fresh
// configuration on every lookup, so a pin holds from the next lookup on.
//
// The whole test binary runs with the Song stand-in pinned (a global test
// environment does it); a test that wants another face pins it for its scope.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "glyphs/typeface.h"
#include "tests/fixtures/fixtures.h"

namespace testfonts {

// The GB2312 Song face the scripts install where no SimSun is.
inline constexpr const char* kSongStandIn = "AR PL SungtiL GB";

// The face of the given family in the configuration the tests started with
// (the machine's own, or what FONTCONFIG_FILE named then), if installed.
std::optional<glyphs::Typeface> installedFace(const std::string& family);

// Every face of that configuration that could be given to the program for
// Simplified Chinese: scalable, not bold, covering zh-cn and drawing 啊.
// One face per font file: the faces of a collection share their outlines.
std::vector<glyphs::Typeface> installedChineseFaces();

// While alive, fontconfig lookups see only the named face. Pins nest: the
// previous pin comes back when this one ends.
class PinnedFace {
public:
    // Fails the running test (and pins nothing) when the face is not installed.
    explicit PinnedFace(const std::string& family);
    ~PinnedFace();
    PinnedFace(const PinnedFace&) = delete;
    PinnedFace& operator=(const PinnedFace&) = delete;

    bool pinned() const { return typeface_.has_value(); }
    const glyphs::Typeface& typeface() const { return *typeface_; }

private:
    std::optional<glyphs::Typeface> typeface_;
    std::optional<fixtures::TemporaryFolder> folder_; // the fonts.conf and a link to the face
    std::optional<std::string> previous_;             // FONTCONFIG_FILE before this pin
};

} // namespace testfonts
