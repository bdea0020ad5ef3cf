// The glyph code file reader: what each file on disk reads as, or which error
// text it raises.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <thread>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "glyphs/glyph_code_file.h"

namespace fs = std::filesystem;
using glyphs::GlyphCodes;
using glyphs::GlyphFileError;

namespace {

enum class Setup { File, ReadOnlyFile, NoPermission, Missing, Folder };

struct ReaderCase {
    const char* name;
    Setup setup;
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint16_t> codes; // expected when it reads
    bool oddTail;
    const char* error; // expected text when it fails, else nullptr
};

void PrintTo(const ReaderCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<std::uint8_t> manyCodes() {
    std::vector<std::uint8_t> bytes;
    for (int k = 0; k < 300; ++k) { // 300 codes: crosses the 256-list block
        bytes.push_back(static_cast<std::uint8_t>(0xB0 + k / 94));
        bytes.push_back(static_cast<std::uint8_t>(0xA1 + k % 94));
    }
    return bytes;
}

std::vector<std::uint16_t> manyCodesDecoded() {
    std::vector<std::uint16_t> codes;
    for (int k = 0; k < 300; ++k)
        codes.push_back(static_cast<std::uint16_t>((0xB0 + k / 94) << 8 | (0xA1 + k % 94)));
    return codes;
}

const ReaderCase kCases[] = {
    {"Empty", Setup::File, {}, {}, false, nullptr},
    {"OneCode", Setup::File, {0xB0, 0xA1}, {0xB0A1}, false, nullptr},
    {"ThreeBytes", Setup::File, {0xB0, 0xA1, 0xB0}, {0xB0A1}, true, nullptr},
    {"CrLfAtEvenOffsetIsOneCode",
     Setup::File,
     {0xB0, 0xA1, 0x0D, 0x0A, 0xB0, 0xA2},
     {0xB0A1, 0x0D0A, 0xB0A2},
     false,
     nullptr},
    {"CrLfAtOddOffsetSplits",
     Setup::File,
     {0x41, 0x0D, 0x0A, 0x42},
     {0x410D, 0x0A42},
     false,
     nullptr},
    {"TrailingLoneLf",
     Setup::File,
     {0xB0, 0xA1, 0x41, 0x0D, 0x0A},
     {0xB0A1, 0x410D},
     true,
     nullptr},
    {"HighByteFirstWhateverTheValue",
     Setup::File,
     {0x00, 0xFF, 0xFF, 0x00},
     {0x00FF, 0xFF00},
     false,
     nullptr},
    {"ReadOnlyFileLoads", Setup::ReadOnlyFile, {0xB0, 0xA1}, {0xB0A1}, false, nullptr},
    {"Missing", Setup::Missing, {}, {}, false, "File not found"},
    {"FolderOfThatName", Setup::Folder, {}, {}, false, "File access denied"},
    {"NoPermission", Setup::NoPermission, {0xB0, 0xA1}, {}, false, "File access denied"},
    {"MoreThanOneListBlock", Setup::File, manyCodes(), manyCodesDecoded(), false, nullptr},
};

class GlyphCodeFileTest : public testing::TestWithParam<ReaderCase> {
protected:
    void SetUp() override {
        dir_ = fs::path(testing::TempDir()) /
               ("glyph_code_file_" + std::to_string(::getpid()) + "_" + GetParam().name);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::permissions(dir_ / "UnicodeGB.txt", fs::perms::owner_all, ignored);
        fs::remove_all(dir_, ignored);
    }
    fs::path dir_;
};

} // namespace

TEST_P(GlyphCodeFileTest, ReadsOrRaisesTheExactText) {
    const ReaderCase& c = GetParam();
    const fs::path path = dir_ / "UnicodeGB.txt";
    if (c.setup == Setup::Folder) {
        fs::create_directory(path);
    } else if (c.setup != Setup::Missing) {
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(c.bytes.data()),
                   static_cast<std::streamsize>(c.bytes.size()));
        if (c.setup == Setup::ReadOnlyFile) ::chmod(path.c_str(), 0444);
        if (c.setup == Setup::NoPermission) {
            ::chmod(path.c_str(), 0);
            // root reads a file whatever its mode bits say
            if (::access(path.c_str(), R_OK) == 0) GTEST_SKIP() << "running as root";
        }
    }

    if (c.error) {
        try {
            glyphs::readGlyphCodeFile(path);
            FAIL() << "expected \"" << c.error << "\"";
        } catch (const GlyphFileError& e) {
            EXPECT_STREQ(e.what(), c.error);
        }
        return;
    }
    const GlyphCodes read = glyphs::readGlyphCodeFile(path);
    EXPECT_EQ(read.codes, c.codes);
    EXPECT_EQ(read.oddTail, c.oddTail);
}

INSTANTIATE_TEST_SUITE_P(Files, GlyphCodeFileTest, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {

// A file that holds more codes than the glyph count can count is refused,
// and one that never ends is read no further than that. The limit is a
// parameter here so the cases need kilobytes, not gigabytes.
enum class Source { RegularFile, LinkToDevZero, EndlessFifo };

struct LimitCase {
    const char* name;
    Source source;
    std::size_t bytes; // of a regular file
    std::size_t maxCodes;
    std::size_t codes; // expected when it reads; 0 when it must fail
};

void PrintTo(const LimitCase& c, std::ostream* os) {
    *os << c.name;
}

const LimitCase kLimitCases[] = {
    {"FileOfExactlyTheLimit", Source::RegularFile, 2000, 1000, 1000},
    {"FileOfTheLimitAndALoneByte", Source::RegularFile, 2001, 1000, 1000},
    {"FileOneCodeOverTheLimit", Source::RegularFile, 2002, 1000, 0},
    {"FileFarOverTheLimit", Source::RegularFile, 1 << 20, 1000, 0},
    {"LinkToDevZero", Source::LinkToDevZero, 0, 1 << 20, 0},
    {"FifoFedForever", Source::EndlessFifo, 0, 1 << 20, 0},
};

class GlyphCodeFileLimit : public testing::TestWithParam<LimitCase> {};

} // namespace

TEST_P(GlyphCodeFileLimit, StopsAtTheLimitWithFileTooLarge) {
    const LimitCase& c = GetParam();
    const fs::path dir = fs::path(testing::TempDir()) /
                         ("glyph_code_limit_" + std::to_string(::getpid()) + "_" + c.name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path path = dir / "UnicodeGB.txt";
    std::atomic<bool> stop{false};
    std::jthread feeder;
    switch (c.source) {
    case Source::RegularFile:
        std::ofstream(path, std::ios::binary) << std::string(c.bytes, '\xB0');
        break;
    case Source::LinkToDevZero:
        fs::create_symlink("/dev/zero", path);
        break;
    case Source::EndlessFifo:
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        feeder = std::jthread([&] {
            std::signal(SIGPIPE, SIG_IGN); // the reader may close first
            const int fd = ::open(path.c_str(), O_WRONLY);
            const std::string chunk(4096, '\xA1');
            while (fd >= 0 && !stop && ::write(fd, chunk.data(), chunk.size()) > 0) {
            }
            if (fd >= 0) ::close(fd);
        });
        break;
    }
    if (c.codes) {
        const GlyphCodes read = glyphs::readGlyphCodeFile(path, c.maxCodes);
        EXPECT_EQ(read.codes.size(), c.codes);
        EXPECT_EQ(read.oddTail, c.bytes % 2 != 0);
        EXPECT_EQ(read.codes.front(), 0xB0B0);
        EXPECT_EQ(read.codes.capacity(), read.codes.size()) << "2 bytes a code, no slack";
    } else {
        try {
            glyphs::readGlyphCodeFile(path, c.maxCodes);
            ADD_FAILURE() << "expected \"File too large\"";
        } catch (const GlyphFileError& e) {
            EXPECT_STREQ(e.what(), "File too large");
        }
    }
    stop = true;
    if (feeder.joinable()) feeder.join();
    fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Limits, GlyphCodeFileLimit, testing::ValuesIn(kLimitCases),
                         [](const auto& info) { return std::string(info.param.name); });
