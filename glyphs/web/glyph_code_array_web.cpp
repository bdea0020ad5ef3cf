// The code block in the browser: the module's heap, which has no pages to
// map or move, so the block grows by realloc and the heap itself grows under
// it. The page keeps texts far below the heap's limit.
#include "glyphs/glyph_code_array.h"

#include <cstdint>
#include <cstdlib>

namespace glyphs {

void GlyphCodeArray::release() {
    std::free(data_);
    data_ = nullptr;
    size_ = bytes_ = reserved_ = 0;
}

bool GlyphCodeArray::grow(std::size_t codes) {
    if (codes <= capacity()) return true;
    if (codes > SIZE_MAX / 4) return false;
    // Doubling keeps a text fed in pieces from copying itself once a piece.
    std::size_t bytes = bytes_ ? bytes_ : 4096;
    while (bytes < codes * 2)
        bytes *= 2;
    void* block = std::realloc(data_, bytes);
    if (!block) return false;
    data_ = static_cast<std::uint16_t*>(block);
    bytes_ = reserved_ = bytes;
    return true;
}

void GlyphCodeArray::prefault(std::size_t, std::size_t) {} // nothing to map ahead

void GlyphCodeArray::shrinkToFit() {
    if (!data_ || size_ * 2 == bytes_) return;
    if (size_ == 0) return release();
    if (void* block = std::realloc(data_, size_ * 2)) { // where it cannot, the block stays as it is
        data_ = static_cast<std::uint16_t*>(block);
        bytes_ = reserved_ = size_ * 2;
    }
}

} // namespace glyphs
