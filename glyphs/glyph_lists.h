// Compiles glyph solids into GL display lists, one list per code, in file order.
//
// List GlyphListBase + k draws code k's solid (front face at z = 0, back face
// at z = -0.2, 1 unit = 1 em) and then translates by the glyph's advance
// along +x, so lists called one after another lay their glyphs side by side.
// Repeated codes share one compiled solid: list GlyphListBase + k is a small
// list that calls the shared solid and advances.
//
// Every solid is compiled at start-up, but only the first block of per-code
// lists: Mesa makes each new list a little slower for every list already
// made, so a list for every code of a large file would make start-up grow
// with the square of the file. The others are compiled on first use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "glyphs/typeface.h"

namespace glyphs {

// Name of the display list of the glyph with index 0 in file order.
inline constexpr std::uint32_t GlyphListBase = 1000;

// Per-code lists compiled at start-up; the rest wait for their first use.
// It covers the whole wall and every code of a file of up to 32 KiB. Past
// it the cost per list climbs: 2.9 us a list for 16,384 lists, 10.9 us for
// 65,536, 47 us for 262,144 (bench: glyphs-eager).
inline constexpr std::size_t kEagerGlyphLists = 16384;

// The glyph lists of one run of codes in one GL context: which exist, and
// what it takes to compile the others (the solid of each code, 4 bytes a
// code, and the advance of each solid).
class GlyphLists {
public:
    GlyphLists() = default; // no codes, no lists

    // Number of codes: lists firstList .. firstList + size() - 1.
    std::size_t size() const { return solidOf_.size(); }
    // Number of shared solids compiled.
    std::size_t solidCount() const { return advances_.size(); }
    // GL name of the shared solid list k calls, k < size().
    std::uint32_t solidName(std::size_t k) const { return solidBase_ + solidOf_[k]; }
    // Whether list firstList + k has been compiled yet.
    bool isCompiled(std::size_t k) const { return k < eager_ || compiledLate_[k - eager_]; }

    // Compiles list firstList + k if it has not been yet, on the calling
    // thread, which must have the lists' GL context current and must not be
    // compiling another list. Does nothing for k >= size(). Compiles, never
    // draws, so it can be called just before a frame is drawn.
    void ensureList(std::size_t k);

private:
    friend GlyphLists compileGlyphLists(const Typeface&, std::span<const std::uint16_t>,
                                        std::uint32_t, std::size_t);
    void compileList(std::size_t k);

    std::uint32_t firstList_ = 0;
    std::uint32_t solidBase_ = 0;
    std::size_t eager_ = 0;              // lists below this were compiled at start-up
    std::vector<std::uint32_t> solidOf_; // solid of code k, counted from solidBase_
    std::vector<float> advances_;        // advance of each solid, em
    std::vector<bool> compiledLate_;     // list eager_ + i compiled since
};

// Builds the meshes off the GL thread, spread over the cores, then compiles
// every shared solid and lists firstList + k for k < eagerLists on the
// calling thread, which must have a current GL context. Shared solids take
// the names right after firstList + codes.size() - 1, so no list
// firstList + k, made now or later, collides with them. Throws
// std::length_error when the names would pass the largest GL name.
GlyphLists compileGlyphLists(const Typeface& typeface, std::span<const std::uint16_t> codes,
                             std::uint32_t firstList, std::size_t eagerLists = kEagerGlyphLists);

} // namespace glyphs
