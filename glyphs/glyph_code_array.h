// The codes of a glyph code file in memory: 2 bytes a code in one block that
// grows where it lies. A file read from a pipe does not say how long it is,
// and a vector that doubles would need its old and new copies at once, three
// times the codes at the moment it grows; this block asks the kernel to move
// its pages instead (mremap on Linux; on Windows address space reserved
// ahead and committed as it fills), so growing copies nothing and memory is
// the codes themselves. The page handling is per system:
// glyph_code_array_posix.cpp and glyph_code_array_win32.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

namespace glyphs {

class GlyphCodeArray {
public:
    GlyphCodeArray() = default;
    GlyphCodeArray(std::initializer_list<std::uint16_t> codes);
    GlyphCodeArray(std::span<const std::uint16_t> codes); // NOLINT: a copy, as a vector converts
    GlyphCodeArray(const std::vector<std::uint16_t>& codes)
        : GlyphCodeArray(std::span<const std::uint16_t>(codes)) {}
    ~GlyphCodeArray();
    GlyphCodeArray(const GlyphCodeArray& other);
    GlyphCodeArray& operator=(const GlyphCodeArray& other);
    GlyphCodeArray(GlyphCodeArray&& other) noexcept;
    GlyphCodeArray& operator=(GlyphCodeArray&& other) noexcept;

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // Codes the block holds without growing: its bytes rounded up to pages.
    std::size_t capacity() const { return bytes_ / 2; }
    std::uint16_t* data() { return data_; }
    const std::uint16_t* data() const { return data_; }
    std::uint16_t& operator[](std::size_t k) { return data_[k]; }
    std::uint16_t operator[](std::size_t k) const { return data_[k]; }
    std::uint16_t front() const { return data_[0]; }
    const std::uint16_t* begin() const { return data_; }
    const std::uint16_t* end() const { return data_ + size_; }
    std::span<const std::uint16_t> span() const { return {data_, size_}; }

    // Makes room for at least `codes` codes, keeping the ones held. Pages are
    // mapped as they are first written, so room costs address space only.
    // False when the system gives no more (an address-space limit, or no
    // memory); the codes held are then unchanged.
    bool grow(std::size_t codes);
    // Maps the pages of bytes [from, from + count) of the block now, ahead of a
    // bulk write into them: one call instead of a fault per page.
    void prefault(std::size_t from, std::size_t count);
    // Sets the number of codes held, at most capacity(); codes past the old
    // size are whatever was written there.
    void resize(std::size_t codes);
    // Gives back the pages past the last code.
    void shrinkToFit();

private:
    // Gives the whole block back to the system.
    void release();

    std::uint16_t* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t bytes_ = 0; // length of the mapping, whole pages
    // Address space held for the block to grow into without moving (Windows);
    // equal to bytes_ where the system moves pages itself.
    std::size_t reserved_ = 0;
};

} // namespace glyphs
