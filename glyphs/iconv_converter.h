// One iconv conversion between two encodings, shared by the program, which
// decodes the file's codes, and vastreme-text, which encodes characters into
// them. Header-only over the C library's iconv, so vastreme-text uses it
// without linking the glyph builder.
#pragma once

#include <iconv.h>

#include <cstddef>
#include <optional>
#include <span>
#include <stdexcept>

namespace glyphs {

class IconvConverter {
public:
    // Throws std::runtime_error(failure) when iconv cannot convert `from` to `to`.
    IconvConverter(const char* to, const char* from, const char* failure)
        : cd_(iconv_open(to, from)) {
        if (cd_ == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error(failure);
    }
    ~IconvConverter() { iconv_close(cd_); }
    IconvConverter(const IconvConverter&) = delete;
    IconvConverter& operator=(const IconvConverter&) = delete;

    // Converts all of `in` into `out` and returns how many bytes it wrote;
    // nothing when some of `in` is invalid, cut short or does not fit. Each
    // call starts from the initial state, so a failed one leaves nothing behind.
    std::optional<std::size_t> convert(std::span<const char> in, std::span<char> out) {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char* inPtr = const_cast<char*>(in.data()); // iconv's signature; it only reads
        char* outPtr = out.data();
        std::size_t inLeft = in.size();
        std::size_t outLeft = out.size();
        if (iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1) ||
            inLeft != 0)
            return std::nullopt;
        return out.size() - outLeft;
    }

private:
    iconv_t cd_;
};

} // namespace glyphs
