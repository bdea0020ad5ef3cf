// The code block: an anonymous mapping, grown and shrunk with mremap.
#include "glyphs/glyph_code_array.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>

namespace glyphs {

namespace {

std::size_t pageRounded(std::size_t bytes) {
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return (bytes + page - 1) / page * page;
}

} // namespace

void GlyphCodeArray::release() {
    if (data_) ::munmap(data_, bytes_);
    data_ = nullptr;
    size_ = bytes_ = reserved_ = 0;
}

bool GlyphCodeArray::grow(std::size_t codes) {
    if (codes <= capacity()) return true;
    if (codes > SIZE_MAX / 2) return false;
    const std::size_t bytes = pageRounded(codes * 2);
    void* block;
    if (!data_) {
        // No reserve: the pages are only promised, and counted when written.
        block = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    } else {
        // The kernel moves the page tables, not the codes.
        block = ::mremap(data_, bytes_, bytes, MREMAP_MAYMOVE);
    }
    if (block == MAP_FAILED) return false;
    data_ = static_cast<std::uint16_t*>(block);
    bytes_ = reserved_ = bytes;
    // Large pages where the system has them: a fault per 2 MiB instead of per
    // 4 KiB makes filling a large block several times faster.
    ::madvise(data_, bytes_, MADV_HUGEPAGE);
    return true;
}

void GlyphCodeArray::prefault(std::size_t from, std::size_t count) {
#ifdef MADV_POPULATE_WRITE
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t start = from / page * page;
    const std::size_t end = std::min(pageRounded(from + count), bytes_);
    // Only a hint: where the kernel cannot, the write faults the pages in.
    if (data_ && start < end)
        ::madvise(reinterpret_cast<char*>(data_) + start, end - start, MADV_POPULATE_WRITE);
#else
    (void)from;
    (void)count;
#endif
}

void GlyphCodeArray::shrinkToFit() {
    if (!data_) return;
    const std::size_t bytes = pageRounded(size_ * 2);
    if (bytes == bytes_) return;
    if (bytes == 0) return release();
    // Shrinking never moves, so the codes stay where they are.
    if (::mremap(data_, bytes_, bytes, 0) != MAP_FAILED) bytes_ = reserved_ = bytes;
}

} // namespace glyphs
