// Finding the typeface through fontconfig, accepting only a face that
// really draws Chinese: "SimSun" alone matches a Latin serif face on Debian.
#include "glyphs/typeface.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <memory>

#include "glyphs/typeface_lookup.h"

namespace glyphs {

namespace {

// 啊, the first hanzi of GB2312: a face without it cannot draw the file's text.
constexpr FcChar32 kProbeCharacter = 0x554A;

struct PatternDeleter {
    void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
struct FontSetDeleter {
    void operator()(FcFontSet* s) const { FcFontSetDestroy(s); }
};
using PatternPtr = std::unique_ptr<FcPattern, PatternDeleter>;
using FontSetPtr = std::unique_ptr<FcFontSet, FontSetDeleter>;

// fontconfig's coverage table can claim a character the face's cmap lacks;
// FreeType's own lookup is the word that counts.
bool faceDrawsProbe(const char* file, int index) {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) return false;
    bool draws = false;
    FT_Face face = nullptr;
    if (FT_New_Face(library, file, index, &face) == 0) {
        draws = FT_IS_SCALABLE(face) && FT_Get_Char_Index(face, kProbeCharacter) != 0;
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return draws;
}

std::string missingMessage(const FontRequest& request) {
    return "No typeface \"" + request.name +
           "\" or other with Chinese (GB2312) characters is installed; install the Debian "
           "package fonts-arphic-gbsn00lp or fonts-noto-cjk";
}

} // namespace

Typeface findTypeface(const FontRequest& request, FcConfig* config) {
    PatternPtr pattern(FcPatternCreate());
    FcPatternAddString(pattern.get(), FC_FAMILY,
                       reinterpret_cast<const FcChar8*>(request.name.c_str()));
    if (request.charset == GB2312_CHARSET)
        FcPatternAddString(pattern.get(), FC_LANG, reinterpret_cast<const FcChar8*>("zh-cn"));
    FcPatternAddBool(pattern.get(), FC_SCALABLE, FcTrue);
    FcConfigSubstitute(config, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());

    // Best match first; walk on until a face really draws the probe.
    FcResult result = FcResultNoMatch;
    FontSetPtr candidates(FcFontSort(config, pattern.get(), FcFalse, nullptr, &result));
    if (candidates) {
        for (int i = 0; i < candidates->nfont; ++i) {
            FcPattern* font = candidates->fonts[i];
            FcChar8* file = nullptr;
            FcCharSet* coverage = nullptr;
            int index = 0;
            if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch) continue;
            if (FcPatternGetCharSet(font, FC_CHARSET, 0, &coverage) != FcResultMatch ||
                !FcCharSetHasChar(coverage, kProbeCharacter))
                continue;
            FcPatternGetInteger(font, FC_INDEX, 0, &index);
            const char* path = reinterpret_cast<const char*>(file);
            if (!faceDrawsProbe(path, index)) continue;
            FcChar8* family = nullptr;
            FcPatternGetString(font, FC_FAMILY, 0, &family);
            return Typeface{path, index, family ? reinterpret_cast<const char*>(family) : ""};
        }
    }
    throw TypefaceMissing(missingMessage(request));
}

Typeface findTypeface(const FontRequest& request) {
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config) throw TypefaceMissing(missingMessage(request));
    try {
        Typeface typeface = findTypeface(request, config);
        FcConfigDestroy(config);
        return typeface;
    } catch (...) {
        FcConfigDestroy(config);
        throw;
    }
}

} // namespace glyphs
