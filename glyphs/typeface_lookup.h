// The typeface lookup against a given fontconfig configuration, so a test
// can ask an empty one and see the failure a user without the font meets.
#pragma once

#include <fontconfig/fontconfig.h>

#include "glyphs/typeface.h"

namespace glyphs {

// As findTypeface(request), but searching the fonts of config only.
Typeface findTypeface(const FontRequest& request, FcConfig* config);

} // namespace glyphs
