// The glyph code file reader: what each file on disk reads as, or which error
// text it raises.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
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
#include "tests/fixtures/fixtures.h"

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
    void TearDown() override {
        std::error_code ignored;
        fs::permissions(dir_ / "UnicodeGB.txt", fs::perms::owner_all, ignored);
    }
    fixtures::TemporaryFolder folder_{"glyph_code_file"};
    const fs::path dir_ = folder_.path();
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
            EXPECT_EQ(e.path(), fs::absolute(path)) << "the error names the file it tried";
        }
        return;
    }
    const GlyphCodes read = glyphs::readGlyphCodeFile(path);
    EXPECT_EQ(std::vector<std::uint16_t>(read.codes.begin(), read.codes.end()), c.codes);
    EXPECT_EQ(read.oddTail, c.oddTail);
}

INSTANTIATE_TEST_SUITE_P(Files, GlyphCodeFileTest, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {

// A file that holds more codes than the glyph count can count, or than the
// memory budget holds, is refused, and one that never ends is read no
// further than that. The limits are parameters here so the cases need
// kilobytes, not gigabytes.
enum class Source { RegularFile, LinkToDevZero, EndlessFifo };

struct LimitCase {
    const char* name;
    Source source;
    std::size_t bytes; // of a regular file
    std::size_t maxCodes;
    std::size_t maxBytes; // memory budget for the codes
    std::size_t codes;    // expected when it reads; 0 when it must fail
    const char* detail;   // how the error line ends when it fails
};

void PrintTo(const LimitCase& c, std::ostream* os) {
    *os << c.name;
}

const LimitCase kLimitCases[] = {
    {"FileOfExactlyTheLimit", Source::RegularFile, 2000, 1000, 1 << 20, 1000, nullptr},
    {"FileOfTheLimitAndALoneByte", Source::RegularFile, 2001, 1000, 1 << 20, 1000, nullptr},
    {"FileOneCodeOverTheLimit", Source::RegularFile, 2002, 1000, 1 << 20, 0,
     "It holds more than 1,000 codes."},
    {"FileFarOverTheLimit", Source::RegularFile, 1 << 20, 1000, 1 << 20, 0,
     "It holds more than 1,000 codes."},
    {"FileOfExactlyTheBudget", Source::RegularFile, 4 << 20, 1 << 30, 4 << 20, 2 << 20, nullptr},
    {"FileOverTheBudget", Source::RegularFile, (4 << 20) + 2, 1 << 30, 4 << 20, 0,
     "Its codes would take more than 4 MiB, half of the memory available."},
    {"LinkToDevZero", Source::LinkToDevZero, 0, 1 << 20, 1 << 30, 0,
     "It holds more than 1,048,576 codes."},
    {"LinkToDevZeroOverTheBudget", Source::LinkToDevZero, 0, 1 << 30, 8 << 20, 0,
     "Its codes would take more than 8 MiB, half of the memory available."},
    {"FifoFedForever", Source::EndlessFifo, 0, 1 << 20, 1 << 30, 0,
     "It holds more than 1,048,576 codes."},
    {"FifoOverTheBudget", Source::EndlessFifo, 0, 1 << 30, 8 << 20, 0,
     "Its codes would take more than 8 MiB, half of the memory available."},
};

class GlyphCodeFileLimit : public testing::TestWithParam<LimitCase> {};

} // namespace

TEST_P(GlyphCodeFileLimit, StopsAtTheLimitWithFileTooLarge) {
    const LimitCase& c = GetParam();
    const fixtures::TemporaryFolder folder("glyph_code_limit");
    const fs::path path = folder.path() / "UnicodeGB.txt";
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
        const GlyphCodes read = glyphs::readGlyphCodeFile(path, {c.maxCodes, c.maxBytes});
        EXPECT_EQ(read.codes.size(), c.codes);
        EXPECT_EQ(read.oddTail, c.bytes % 2 != 0);
        EXPECT_EQ(read.codes.front(), 0xB0B0);
        const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        EXPECT_LT(read.codes.capacity() * 2, read.codes.size() * 2 + page)
            << "2 bytes a code, no slack beyond the last page";
    } else {
        try {
            glyphs::readGlyphCodeFile(path, {c.maxCodes, c.maxBytes});
            ADD_FAILURE() << "expected \"File too large\"";
        } catch (const GlyphFileError& e) {
            EXPECT_STREQ(e.what(), "File too large");
            EXPECT_EQ(e.report(), fs::absolute(path).string() + ": File too large. " + c.detail);
        }
    }
    stop = true;
    if (feeder.joinable()) feeder.join();
}

INSTANTIATE_TEST_SUITE_P(Limits, GlyphCodeFileLimit, testing::ValuesIn(kLimitCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The line for standard error names the file as an absolute path, even when
// it was opened by the bare name in the current folder, and for an odd length
// says how long it is and what usually causes it.
TEST(GlyphCodeFileReport, NamesTheFullPathAndTheLikelyCause) {
    fs::path dir;
    std::string missing;
    GlyphCodes odd;
    {
        const fixtures::ProgramFolder here(nullptr);
        dir = here.path();
        try {
            glyphs::readGlyphCodeFile("UnicodeGB.txt");
        } catch (const GlyphFileError& e) {
            missing = e.report();
        }
        std::ofstream("UnicodeGB.txt", std::ios::binary) << "\xB0\xA1\xB0\xA2\n";
        odd = glyphs::readGlyphCodeFile("UnicodeGB.txt");
    }

    EXPECT_EQ(missing, (dir / "UnicodeGB.txt").string() + ": File not found.");
    EXPECT_TRUE(odd.oddTail);
    EXPECT_EQ(odd.codes.size(), 2u);
    EXPECT_EQ(glyphs::oddLengthError(dir / "UnicodeGB.txt", odd.codes.size()).report(),
              (dir / "UnicodeGB.txt").string() +
                  ": Read beyond end of file. It has 5 bytes, an odd number: a line break or a "
                  "single-byte character at the end? vastreme-text makes the file from UTF-8 "
                  "text.");
}

// A stream of unknown length is read into a block that grows without being
// copied: the peak is the codes themselves, not the codes and an old copy.
TEST(GlyphCodeFileMemory, StreamPeakIsTheCodesThemselves) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's shadow memory hides the peak";
#endif
    if (!fixtures::resetPeakResidentMemory()) GTEST_SKIP() << "the peak cannot be reset here";
    const fixtures::TemporaryFolder folder("glyph_code_memory");
    const fs::path path = folder.path() / "UnicodeGB.txt";
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    constexpr std::size_t kMiB = 1 << 20, kStream = 96 * kMiB;
    std::jthread feeder([&] {
        const int fd = ::open(path.c_str(), O_WRONLY);
        const std::string chunk(kMiB, '\xB0');
        for (std::size_t sent = 0; fd >= 0 && sent < kStream; sent += chunk.size())
            if (::write(fd, chunk.data(), chunk.size()) != static_cast<ssize_t>(chunk.size()))
                break;
        if (fd >= 0) ::close(fd);
    });
    fixtures::resetPeakResidentMemory();
    const long before = long(fixtures::residentMemory().nowKiB);
    const GlyphCodes read = glyphs::readGlyphCodeFile(path);
    const long peak = long(fixtures::residentMemory().peakKiB);
    feeder.join();

    ASSERT_GT(before, 0) << "no resident size in /proc";
    EXPECT_EQ(read.codes.size(), kStream / 2);
    // A doubling vector peaks at 1.5 times the stream here (96 MiB after 64).
    EXPECT_LT(peak - before, long{(kStream + 16 * kMiB) / 1024})
        << "peak " << peak << " KiB from " << before << " KiB";
}

// When the system gives no more memory (here an address-space limit, as
// `ulimit -v` sets), reading an endless stream ends in "File too large",
// not in an abort. In a child process, so the limit binds nothing else.
TEST(GlyphCodeFileMemory, AnAllocationThatFailsIsFileTooLarge) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's shadow memory needs more address space than any limit";
#endif
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::ifstream status("/proc/self/status");
        std::string key;
        long vmKib = 0;
        while (status >> key)
            if (key == "VmSize:") status >> vmKib;
        const rlim_t limit = static_cast<rlim_t>(vmKib + 256 * 1024) * 1024; // 256 MiB more
        const rlimit bound{limit, limit};
        if (vmKib <= 0 || ::setrlimit(RLIMIT_AS, &bound) != 0) ::_exit(3);
        try {
            // Limits far above what the address space holds: only memory stops it.
            glyphs::readGlyphCodeFile("/dev/zero", {glyphs::kMaxGlyphCodes, std::size_t{1} << 40});
        } catch (const GlyphFileError& e) {
            const bool told = std::string(e.what()) == "File too large" &&
                              e.report().find("No memory for more than") != std::string::npos;
            ::_exit(told ? 0 : 1);
        } catch (...) {
            ::_exit(2);
        }
        ::_exit(4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the reader died of signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "1: another error, 2: another exception, 3: no limit set, 4: no error at all";
}
