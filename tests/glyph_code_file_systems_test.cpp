// What the glyph code file's reading must do alike on every system, built
// into both test binaries: the bytes read as they are (Windows' C runtime
// would turn CR LF into LF and stop at a Ctrl-Z in text mode), the errors of
// a missing file and of a folder, and the code block keeping its codes as it
// grows and shrinks (mremap on Linux, reserve-then-commit on Windows).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "glyphs/glyph_code_array.h"
#include "glyphs/glyph_code_file.h"

namespace fs = std::filesystem;

namespace {

// A folder of its own under the system's temporary folder, removed at the end.
class Folder {
public:
    Folder() {
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        path_ = fs::temp_directory_path() / ("vastreme-systems-" + std::to_string(stamp));
        fs::create_directories(path_);
    }
    ~Folder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

fs::path writeFile(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return path;
}

struct BytesCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint16_t> codes;
    bool oddTail;
};

void PrintTo(const BytesCase& c, std::ostream* os) {
    *os << c.name;
}

const BytesCase kBytes[] = {
    {"TwoCodes", {0xB0, 0xA1, 0xCC, 0xEC}, {0xB0A1, 0xCCEC}, false},
    // Text mode would read 0D 0A as one byte 0A.
    {"CarriageReturnLineFeedPair", {0x0D, 0x0A, 0xB0, 0xA1}, {0x0D0A, 0xB0A1}, false},
    // Text mode would end the file at 1A.
    {"ControlZ", {0xB0, 0xA1, 0x1A, 0x1A, 0xB0, 0xA2}, {0xB0A1, 0x1A1A, 0xB0A2}, false},
    {"OddTail", {0xB0, 0xA1, 0x0A}, {0xB0A1}, true},
    {"Empty", {}, {}, false},
};

class SystemsRead : public testing::TestWithParam<BytesCase> {};

TEST_P(SystemsRead, ReadsTheBytesAsTheyAre) {
    const BytesCase& c = GetParam();
    const Folder folder;
    const fs::path path = writeFile(folder.path() / "UnicodeGB.txt", c.bytes);
    const glyphs::GlyphCodes got = glyphs::readGlyphCodeFile(path);
    EXPECT_EQ(std::vector<std::uint16_t>(got.codes.begin(), got.codes.end()), c.codes);
    EXPECT_EQ(got.oddTail, c.oddTail);
}

INSTANTIATE_TEST_SUITE_P(Bytes, SystemsRead, testing::ValuesIn(kBytes),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SystemsRead, AMissingFileIsNotFoundAndNamedInFull) {
    const Folder folder;
    try {
        glyphs::readGlyphCodeFile(folder.path() / "UnicodeGB.txt");
        FAIL() << "read a file that is not there";
    } catch (const glyphs::GlyphFileError& error) {
        EXPECT_STREQ(error.what(), glyphs::kFileNotFound);
        EXPECT_NE(error.report().find((folder.path() / "UnicodeGB.txt").string()),
                  std::string::npos)
            << error.report();
    }
}

TEST(SystemsRead, AFolderIsRefusedAsAFolder) {
    const Folder folder;
    fs::create_directory(folder.path() / "UnicodeGB.txt");
    try {
        glyphs::readGlyphCodeFile(folder.path() / "UnicodeGB.txt");
        FAIL() << "read a folder";
    } catch (const glyphs::GlyphFileError& error) {
        EXPECT_STREQ(error.what(), glyphs::kFileAccessDenied);
        EXPECT_NE(error.report().find("It is a folder."), std::string::npos) << error.report();
    }
}

TEST(SystemsRead, TheMemoryBudgetIsKnown) {
    // Half of what the system calls available: something, on any machine
    // that runs these tests.
    EXPECT_GT(glyphs::halfOfAvailableMemory(), std::size_t{1} << 20);
}

TEST(SystemsCodeArray, KeepsItsCodesAsItGrowsAndShrinks) {
    glyphs::GlyphCodeArray codes{0x0102, 0x0304};
    // Growth by doubling to 8 Mi codes, each step's codes written and all
    // earlier ones still in place.
    std::size_t size = codes.size();
    for (std::size_t want = 1 << 10; want <= std::size_t{1} << 23; want *= 2) {
        ASSERT_TRUE(codes.grow(want));
        ASSERT_GE(codes.capacity(), want);
        codes.resize(want);
        for (std::size_t k = size; k < want; ++k)
            codes[k] = static_cast<std::uint16_t>(k * 7);
        size = want;
    }
    EXPECT_EQ(codes[0], 0x0102);
    EXPECT_EQ(codes[1], 0x0304);
    for (std::size_t k = 2; k < size; k += 4099)
        ASSERT_EQ(codes[k], static_cast<std::uint16_t>(k * 7)) << "at " << k;
    // Shrinking gives pages back and keeps the codes that stay.
    codes.resize(3000);
    codes.shrinkToFit();
    EXPECT_LT(codes.capacity(), std::size_t{1} << 20);
    EXPECT_EQ(codes[2999], static_cast<std::uint16_t>(2999 * 7));
    // A copy and a move keep them too.
    const glyphs::GlyphCodeArray copy = codes;
    glyphs::GlyphCodeArray moved = std::move(codes);
    EXPECT_EQ(copy.size(), 3000u);
    EXPECT_EQ(moved.size(), 3000u);
    EXPECT_EQ(copy[1234], moved[1234]);
    EXPECT_EQ(moved[1234], static_cast<std::uint16_t>(1234 * 7));
}

} // namespace
