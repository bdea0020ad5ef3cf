// Finding the typeface the glyph solids are built from.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

// Character set number of GB2312 text, as fonts are asked for it: GDI's own
// name, which windows.h (and with it GL/gl.h there) defines as a macro of
// the same value.
#ifndef GB2312_CHARSET
inline constexpr int GB2312_CHARSET = 134;
#endif

namespace glyphs {

// What the window asks for: a face name, a character set and a height in
// pixels (negative: character height, not cell height). The solids are
// always built at 1 unit = 1 em, so the height only matters to text drawing.
struct FontRequest {
    std::string name;
    int charset = 0;
    int height = 0;
};

// No installed face can draw the requested Chinese text. The message names
// the face asked for and the Debian packages that provide a stand-in.
class TypefaceMissing : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A resolved font file: the installed face closest to a request that really
// covers the requested character set.
struct Typeface {
    std::filesystem::path file;
    int faceIndex = 0;
    std::string family; // the family fontconfig found, for messages and logs
};

// Resolves a request through fontconfig. Throws TypefaceMissing when no face
// with Chinese coverage is found.
Typeface findTypeface(const FontRequest& request);

} // namespace glyphs
