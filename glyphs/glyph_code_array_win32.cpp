// The code block on Windows: address space reserved once, far beyond what a
// file is likely to need, and committed page run by page run as it fills, so
// growing neither moves nor copies the codes. Only a block that outgrows its
// reservation moves, into a larger one.
#include "glyphs/glyph_code_array.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

namespace glyphs {

namespace {

// Address space only: a 64-bit process has terabytes of it, and reserving
// costs no memory.
constexpr std::size_t kReservedBytes = std::size_t{1} << 36;

std::size_t pageRounded(std::size_t bytes) {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    const std::size_t page = info.dwPageSize;
    return (bytes + page - 1) / page * page;
}

void* reserve(std::size_t& bytes) {
    for (std::size_t asked : {std::max(bytes, kReservedBytes), bytes}) {
        if (void* block = VirtualAlloc(nullptr, asked, MEM_RESERVE, PAGE_READWRITE)) {
            bytes = asked;
            return block;
        }
    }
    return nullptr;
}

} // namespace

void GlyphCodeArray::release() {
    if (data_) VirtualFree(data_, 0, MEM_RELEASE);
    data_ = nullptr;
    size_ = bytes_ = reserved_ = 0;
}

bool GlyphCodeArray::grow(std::size_t codes) {
    if (codes <= capacity()) return true;
    if (codes > SIZE_MAX / 2) return false;
    const std::size_t bytes = pageRounded(codes * 2);
    if (!data_ || bytes > reserved_) {
        std::size_t room = std::max(bytes, 2 * reserved_);
        void* block = reserve(room);
        if (!block || !VirtualAlloc(block, bytes, MEM_COMMIT, PAGE_READWRITE)) {
            if (block) VirtualFree(block, 0, MEM_RELEASE);
            return false;
        }
        if (data_) std::memcpy(block, data_, bytes_);
        const std::size_t size = size_;
        release();
        data_ = static_cast<std::uint16_t*>(block);
        size_ = size;
        reserved_ = room;
    } else if (!VirtualAlloc(reinterpret_cast<char*>(data_) + bytes_, bytes - bytes_, MEM_COMMIT,
                             PAGE_READWRITE)) {
        return false;
    }
    bytes_ = bytes;
    return true;
}

void GlyphCodeArray::prefault(std::size_t, std::size_t) {
    // Committed pages are made on their first write; Windows has no call to
    // make anonymous ones ahead.
}

void GlyphCodeArray::shrinkToFit() {
    if (!data_) return;
    const std::size_t bytes = pageRounded(size_ * 2);
    if (bytes == bytes_) return;
    if (bytes == 0) return release();
    // Decommitting never moves, so the codes stay where they are.
    if (VirtualFree(reinterpret_cast<char*>(data_) + bytes, bytes_ - bytes, MEM_DECOMMIT))
        bytes_ = bytes;
}

} // namespace glyphs
