// The codes of a UTF-8 text given with --text, made in memory at start-up by
// the converter vastreme-text uses: the same rules, the same limit and the
// same reports, and nothing written to disk. They take the glyph file's place.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <vector>

#include "glyphs/glyph_code_array.h"
#include "glyphs/glyph_code_file.h"
#include "text/text_codes.h"

namespace app {

// The error box's texts for a text that cannot be shown, beside the glyph
// file's (glyphs/glyph_code_file.h), which a text shares for a file that is
// missing, unreadable or too large.
inline constexpr const char* kTextNotUtf8 = "Text is not UTF-8";
inline constexpr const char* kTextWithoutCharacters = "Text has no character to show";

// Reads the text at `path` into codes, 2 bytes a code in memory, handing
// each character left out to `leftOut` as it is found. The limit is the glyph
// file reader's: at most limits.maxCodes characters, and codes in no more
// than limits.maxBytes (0: half of the memory available when reading
// begins), so that an endless input (a FIFO fed forever, /dev/zero) ends in
// "File too large" rather than in the out-of-memory killer. Throws
// glyphs::GlyphFileError naming the absolute path: kFileNotFound,
// kFileAccessDenied (no permission, a folder, a failed read),
// kFileTooLarge, kTextNotUtf8 (where the first bad sequence is) or
// kTextWithoutCharacters (only line breaks, or only characters with no code).
glyphs::GlyphCodeArray
readTextCodes(const std::filesystem::path& path,
              const std::function<void(const std::vector<text::LeftOut>&)>& leftOut,
              glyphs::GlyphFileLimits limits = {});

} // namespace app
