// Pinning a typeface for the tests: a temporary folder holds a link to the
// one font file and a fonts.conf that sees only it.
#include "tests/pinned_face.h"

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>

#include "glyphs/glyph_mesh.h"

namespace testfonts {

namespace {

// FONTCONFIG_FILE as the test binary found it, before any pin: the
// configuration "installed" means. Read at static initialisation, which runs
// before the global environment below pins anything.
const std::optional<std::string> startupConfigFile = [] {
    // The text is copied, since a later setenv may invalidate the pointer getenv returns. Null is
    // kept apart as nullopt, meaning the variable was not set.
    const char* file = std::getenv("FONTCONFIG_FILE");
    return file ? std::optional<std::string>(file) : std::nullopt;
}();

struct ConfigDeleter {
    void operator()(FcConfig* c) const { FcConfigDestroy(c); }
};
// For patterns this code creates. Those inside a font set belong to the set and must not be given
// to this owner.
struct PatternDeleter {
    void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
struct FontSetDeleter {
    void operator()(FcFontSet* s) const { FcFontSetDestroy(s); }
};
using ConfigPtr = std::unique_ptr<FcConfig, ConfigDeleter>;

// The start-up configuration, loaded by name: with no name fontconfig would
// read FONTCONFIG_FILE, which may be a pin by now.
ConfigPtr startupConfig() {
    // A separate configuration object: loading into it leaves fontconfig's current one, and so any
    // pin, as it was.
    ConfigPtr config(FcConfigCreate());
    const std::string file = startupConfigFile.value_or("fonts.conf");
    // Parsing only gathers folders and rules; FcConfigBuildFonts then scans them into the font set
    // that listing and sorting search. If either fails the result is null, which callers must
    // check.
    if (!FcConfigParseAndLoad(config.get(), reinterpret_cast<const FcChar8*>(file.c_str()),
                              FcTrue) ||
        !FcConfigBuildFonts(config.get()))
        return nullptr;
    return config;
}

// Reads the first value only, as a font may carry several family names. The string belongs to the
// pattern, so it is copied out; a missing property gives "".
std::string stringOf(FcPattern* font, const char* object) {
    FcChar8* value = nullptr;
    return FcPatternGetString(font, object, 0, &value) == FcResultMatch
               ? reinterpret_cast<const char*>(value)
               : "";
}

// Asks the program's own glyph code rather than fontconfig. A font that cannot be opened counts as
// not drawing the character, so one bad file doesn't end the listing.
bool drawsA(const glyphs::Typeface& typeface) {
    try {
        return glyphs::GlyphMeshBuilder(typeface).glyphIndex(0x554A) != 0;
    } catch (const std::exception&) {
        return false;
    }
}

// How many faces the font file holds, for rejecting all but one of them.
int faceCount(FcConfig* config, const std::string& file) {
    std::unique_ptr<FcPattern, PatternDeleter> pattern(FcPatternCreate());
    FcPatternAddString(pattern.get(), FC_FILE, reinterpret_cast<const FcChar8*>(file.c_str()));
    std::unique_ptr<FcObjectSet, decltype(&FcObjectSetDestroy)> objects(
        FcObjectSetBuild(FC_INDEX, nullptr), &FcObjectSetDestroy);
    std::unique_ptr<FcFontSet, FontSetDeleter> faces(
        FcFontList(config, pattern.get(), objects.get()));
    // One more than the highest index seen, not the number of results: indexes 0 and 2 give 3.
    // Starting from 1 covers an empty or failed listing.
    int count = 1;
    for (int i = 0; faces && i < faces->nfont; ++i) {
        int index = 0;
        FcPatternGetInteger(faces->fonts[i], FC_INDEX, 0, &index);
        count = std::max(count, index + 1);
    }
    return count;
}

class SongStandInEverywhere : public testing::Environment {
public:
    void SetUp() override { pin_ = std::make_unique<PinnedFace>(kSongStandIn); }
    void TearDown() override { pin_.reset(); }

private:
    std::unique_ptr<PinnedFace> pin_;
};

// The variable exists only to make the registration run before RUN_ALL_TESTS. GoogleTest owns the
// environment from then on and deletes it.
[[maybe_unused]] testing::Environment* const songStandIn =
    testing::AddGlobalTestEnvironment(new SongStandInEverywhere);

} // namespace

// Lists by family name without substitution, so an absent family gives nullopt instead of a
// similar font. Among several faces the lightest wins: weights 80, 50 and 200 give the one of 50,
// and of equals the first listed stays.
std::optional<glyphs::Typeface> installedFace(const std::string& family) {
    ConfigPtr config = startupConfig();
    if (!config) return std::nullopt;
    std::unique_ptr<FcPattern, PatternDeleter> pattern(FcPatternCreate());
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    std::unique_ptr<FcObjectSet, decltype(&FcObjectSetDestroy)> objects(
        FcObjectSetBuild(FC_FILE, FC_INDEX, FC_WEIGHT, nullptr), &FcObjectSetDestroy);
    std::unique_ptr<FcFontSet, FontSetDeleter> faces(
        FcFontList(config.get(), pattern.get(), objects.get()));
    std::optional<glyphs::Typeface> lightest;
    int lightestWeight = 0;
    for (int i = 0; faces && i < faces->nfont; ++i) {
        // These values stand if the font doesn't report the property as an integer.
        int index = 0, weight = FC_WEIGHT_REGULAR;
        FcPatternGetInteger(faces->fonts[i], FC_INDEX, 0, &index);
        FcPatternGetInteger(faces->fonts[i], FC_WEIGHT, 0, &weight);
        if (!lightest || weight < lightestWeight) {
            lightest = glyphs::Typeface{stringOf(faces->fonts[i], FC_FILE), index, family};
            lightestWeight = weight;
        }
    }
    return lightest;
}

std::vector<glyphs::Typeface> installedChineseFaces() {
    ConfigPtr config = startupConfig();
    if (!config) return {};
    // A collection is represented by its face ranked best, for the program's
    // own request (a Song face) or for plain Simplified Chinese text (a sans
    // face), so each file gives the face the program would be given from it.
    std::map<std::string, std::pair<int, glyphs::Typeface>> byFile;
    // Both passes share byFile, where a lower rank replaces a higher one: a file placed 7th for
    // SimSun and 3rd for sans-serif ends with the face from the second pass.
    for (const char* family : {"SimSun", "sans-serif"}) {
        std::unique_ptr<FcPattern, PatternDeleter> pattern(FcPatternCreate());
        FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
        FcPatternAddString(pattern.get(), FC_LANG, reinterpret_cast<const FcChar8*>("zh-cn"));
        // FcFontSort expects a pattern that has been through both substitutions, the
        // configuration's rules first and then the defaults.
        FcConfigSubstitute(config.get(), pattern.get(), FcMatchPattern);
        FcDefaultSubstitute(pattern.get());
        FcResult result = FcResultNoMatch;
        // FcFalse turns trimming off; with it, fonts that add no new characters to those before
        // them would be missing from the list.
        std::unique_ptr<FcFontSet, FontSetDeleter> sorted(
            FcFontSort(config.get(), pattern.get(), FcFalse, nullptr, &result));
        for (int rank = 0; sorted && rank < sorted->nfont; ++rank) {
            FcPattern* font = sorted->fonts[rank];
            const std::string file = stringOf(font, FC_FILE);
            FcBool scalable = FcFalse;
            int weight = FC_WEIGHT_REGULAR, index = 0;
            FcLangSet* langs = nullptr;
            FcPatternGetBool(font, FC_SCALABLE, 0, &scalable);
            FcPatternGetInteger(font, FC_WEIGHT, 0, &weight);
            FcPatternGetInteger(font, FC_INDEX, 0, &index);
            const auto known = byFile.find(file);
            // Skips a file already held at an equal or better rank before its font is opened
            // again. FcLangEqual asks for zh-cn exactly, so a face for another Chinese territory
            // doesn't pass.
            if (file.empty() || (known != byFile.end() && known->second.first <= rank) ||
                !scalable || weight >= FC_WEIGHT_DEMIBOLD ||
                FcPatternGetLangSet(font, FC_LANG, 0, &langs) != FcResultMatch ||
                FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>("zh-cn")) != FcLangEqual)
                continue;
            glyphs::Typeface face{file, index, stringOf(font, FC_FAMILY)};
            // Last, because it opens the font. A face that fails is not recorded, so another face
            // of the same file can still take its place.
            if (drawsA(face)) byFile.insert_or_assign(file, std::pair(rank, face));
        }
    }
    std::vector<glyphs::Typeface> faces;
    for (auto& [file, ranked] : byFile)
        faces.push_back(ranked.second);
    // The map is ordered by file path; callers get the faces by family name instead.
    std::sort(faces.begin(), faces.end(),
              [](const auto& a, const auto& b) { return a.family < b.family; });
    return faces;
}

// Works from the start-up configuration, so a pin made inside another can still find any installed
// family. typeface_ is set at the very end and marks success; an early return leaves the
// environment untouched.
PinnedFace::PinnedFace(const std::string& family) {
    ConfigPtr config = startupConfig();
    std::optional<glyphs::Typeface> face = installedFace(family);
    if (!config || !face) {
        ADD_FAILURE() << "the typeface \"" << family << "\" is not installed";
        return;
    }
    const std::filesystem::path& folder = folder_.emplace("pinned-face").path();
    std::filesystem::create_directories(folder / "fonts");
    std::filesystem::create_symlink(face->file, folder / "fonts" / face->file.filename());
    // Other faces of a collection would be seen too: reject them by index.
    std::ofstream conf(folder / "fonts.conf");
    conf << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
         << "<fontconfig>\n  <dir>" << (folder / "fonts").string() << "</dir>\n  <cachedir>"
         << (folder / "cache").string() << "</cachedir>\n";
    // A collection of 5 faces pinned at index 2 gets rules for 0, 1, 3 and 4; a file with one face
    // gets none.
    for (int index = 0, count = faceCount(config.get(), face->file); index < count; ++index)
        if (index != face->faceIndex)
            conf << "  <selectfont><rejectfont><pattern><patelt name=\"index\"><int>" << index
                 << "</int></patelt></pattern></rejectfont></selectfont>\n";
    conf << "</fontconfig>\n";
    // Flushes the text to disk before the variable below sends fontconfig to this file.
    conf.close();

    // Remembers an outer pin or the user's own setting. Nested pins must therefore end in reverse
    // order, as scopes do.
    if (const char* now = std::getenv("FONTCONFIG_FILE")) previous_ = now;
    setenv("FONTCONFIG_FILE", (folder / "fonts.conf").c_str(), 1);
    // From here on the face is known by its link, the path inside the pinned folder. This has to
    // follow the symlink and faceCount, which both need the real path.
    face->file = folder / "fonts" / face->file.filename();
    typeface_ = face;
}

PinnedFace::~PinnedFace() {
    // A failed pin never touched the variable, and with previous_ empty the code below would unset
    // a value it hadn't set.
    if (!typeface_) return;
    if (previous_)
        setenv("FONTCONFIG_FILE", previous_->c_str(), 1);
    else
        unsetenv("FONTCONFIG_FILE");
}

} // namespace testfonts
