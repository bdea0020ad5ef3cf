// Reading --text: the converter's codes straight into the codes' block.
#include "app/text_file.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "glyphs/glyph_code_format.h"
#include "text/code_file.h"

namespace app {

// Folds both limits into one cap counted in codes, then has text::convertText push its output,
// chunk by chunk, into a lambda that grows, prefaults and fills the array. The lambda holds codes
// and prefaulted by reference, so both carry over from one chunk to the next. What stopped the
// conversion comes back in the fields of made, and is turned into a GlyphFileError only after the
// call has returned.
glyphs::GlyphCodeArray
readTextCodes(const std::filesystem::path& given,
              const std::function<void(const std::vector<text::LeftOut>&)>& leftOut,
              glyphs::GlyphFileLimits limits) {
    using glyphs::GlyphFileError;
    const glyphs::ReadOnlyFile file(given);
    const std::filesystem::path& path = file.path();

    // The glyph file reader's budget: what the count allows and half of the
    // memory available holds, 2 bytes a code.
    std::size_t maxBytes = limits.maxBytes ? limits.maxBytes : glyphs::halfOfAvailableMemory();
    // Still zero here means halfOfAvailableMemory() gave no figure: the byte budget then drops out
    // and the character limit decides.
    if (maxBytes == 0) maxBytes = SIZE_MAX;
    const std::size_t maxCodes = std::min(limits.maxCodes, maxBytes / 2);

    glyphs::GlyphCodeArray codes;
    // Pages mapped ahead of the codes, as the reader maps them: one call per
    // stretch instead of a fault per page.
    constexpr std::size_t kPrefaultBytes = std::size_t{8} << 20;
    std::size_t prefaulted = 0;
    const text::Made made = text::convertText(
        file.descriptor(),
        [&](std::span<const std::uint8_t> bytes) {
            const std::size_t size = codes.size(), more = bytes.size() / 2;
            // With no capacity yet, a first chunk of 1,000 codes asks for 65,536; the next growth
            // asks for twice the capacity.
            if (size + more > codes.capacity()) {
                // Doubling, within the budget; the converter stops at maxCodes.
                const std::size_t want = std::min(
                    std::max({codes.capacity() * 2, size + more, std::size_t{1} << 16}), maxCodes);
                if (!codes.grow(want)) return false;
            }
            // Counted in bytes, unlike size and capacity. With room for 65,536 codes the 8 MiB
            // stretch is cut to 131,072 bytes, so prefaulting never runs past the block.
            if (2 * (size + more) > prefaulted) {
                const std::size_t to = std::min(
                    std::max(prefaulted + kPrefaultBytes, 2 * (size + more)), 2 * codes.capacity());
                codes.prefault(prefaulted, to - prefaulted);
                prefaulted = to;
            }
            codes.resize(size + more);
            for (std::size_t k = 0; k < more; ++k)
                codes[size + k] = glyphs::decodeGlyphCode(bytes[2 * k], bytes[2 * k + 1]);
            return true;
        },
        leftOut, maxCodes);
    // The failures come before the check for an empty array: a read that fails at once leaves no
    // codes either, and would pass for a text without characters.
    if (made.readError != 0)
        throw GlyphFileError(glyphs::kFileAccessDenied, path,
                             std::strerror(made.readError) + std::string("."));
    // A refused chunk returns before the resize, so codes.size() still counts just the codes
    // stored.
    if (made.sinkFull)
        throw GlyphFileError(glyphs::kFileTooLarge, path,
                             "No memory for more than " + glyphs::groupedCount(codes.size()) +
                                 " codes.");
    // Equality means the character limit was the tighter one, or tied.
    if (made.tooManyCharacters)
        throw GlyphFileError(
            glyphs::kFileTooLarge, path,
            maxCodes == limits.maxCodes
                ? "It holds more than " + glyphs::groupedCount(maxCodes) + " characters."
                : "Its codes would take more than " + glyphs::groupedCount(maxBytes >> 20) +
                      " MiB, half of the memory available.");
    if (made.invalid)
        throw GlyphFileError(kTextNotUtf8, path,
                             "The first bad byte sequence is on line " +
                                 std::to_string(made.invalid->line) + ", column " +
                                 std::to_string(made.invalid->column) + ", at byte offset " +
                                 std::to_string(made.invalid->offset) + ".");
    if (codes.empty())
        throw GlyphFileError(kTextWithoutCharacters, path,
                             "It holds only line breaks, or characters with no GBK code.");
    // Doubling can leave nearly half the block unused.
    codes.shrinkToFit();
    return codes;
}

} // namespace app
