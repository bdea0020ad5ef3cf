// The code block's life: copies and moves. Its pages are the system's
// business (glyph_code_array_posix.cpp, glyph_code_array_win32.cpp).
#include "glyphs/glyph_code_array.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace glyphs {

// Gives each array sole ownership of its block: copies fill a new block through the span
// constructor, while moves hand over the pointer with its three sizes and leave the source empty.
GlyphCodeArray::GlyphCodeArray(std::initializer_list<std::uint16_t> codes)
    : GlyphCodeArray(std::span<const std::uint16_t>(codes.begin(), codes.size())) {}

GlyphCodeArray::GlyphCodeArray(std::span<const std::uint16_t> codes) {
    if (codes.empty()) return;
    // A failed grow leaves the members null and zero, so the throw leaks nothing.
    if (!grow(codes.size())) throw std::bad_alloc();
    std::memcpy(data_, codes.data(), codes.size_bytes());
    size_ = codes.size();
}

GlyphCodeArray::~GlyphCodeArray() {
    release();
}

GlyphCodeArray::GlyphCodeArray(const GlyphCodeArray& other) : GlyphCodeArray(other.span()) {}

GlyphCodeArray& GlyphCodeArray::operator=(const GlyphCodeArray& other) {
    // The copy is finished before the old block is released, so a bad_alloc leaves this array
    // unchanged.
    if (this != &other) *this = GlyphCodeArray(other);
    return *this;
}

GlyphCodeArray::GlyphCodeArray(GlyphCodeArray&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)),
      bytes_(std::exchange(other.bytes_, 0)), reserved_(std::exchange(other.reserved_, 0)) {}

GlyphCodeArray& GlyphCodeArray::operator=(GlyphCodeArray&& other) noexcept {
    if (this != &other) {
        release();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        bytes_ = std::exchange(other.bytes_, 0);
        reserved_ = std::exchange(other.reserved_, 0);
    }
    return *this;
}

void GlyphCodeArray::resize(std::size_t codes) {
    // Never grows the block: with 4096 bytes, resize(3000) gives 2048 codes, so call grow first.
    size_ = std::min(codes, capacity());
}

} // namespace glyphs
