// Compiles glyph solids into GL display lists, one list per code, in file order.
//
// List GlyphListBase + k draws code k's solid (front face at z = 0, back face
// at z = -0.2, 1 unit = 1 em) and then translates by the glyph's advance
// along +x, so lists called one after another lay their glyphs side by side.
// Repeated codes share one compiled solid: list GlyphListBase + k is a small
// list that calls the shared solid and advances.
#pragma once

#include <cstdint>
#include <span>

#include "glyphs/typeface.h"

namespace glyphs {

// Name of the display list of the glyph with index 0 in file order.
inline constexpr std::uint32_t GlyphListBase = 1000;

// Builds the meshes off the GL thread, spread over the cores, then compiles
// list firstList + k for codes[k] on the calling thread, which must have a
// current GL context. Shared solids take names no list firstList + k uses.
void compileGlyphLists(const Typeface& typeface, std::span<const std::uint16_t> codes,
                       std::uint32_t firstList);

} // namespace glyphs
