// --text's reading: the codes a UTF-8 text gives in memory, the characters
// named as left out, each error with the path it names, and the glyph file
// reader's limit on inputs that never end (a FIFO fed forever, /dev/zero).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/text_file.h"
#include "glyphs/glyph_code_file.h"
#include "tests/fixtures/fixtures.h"

namespace {

namespace fs = std::filesystem;
using glyphs::GlyphFileError;

struct ReadCase {
    const char* name;
    const char* text;                 // written to the file; nullptr: no file
    std::vector<std::uint16_t> codes; // expected, when it reads
    std::vector<std::string> leftOut; // reports, with FILE for the path
    const char* error;                // the box's text, when it fails
    const char* detail;               // what the report adds after it
};

void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.name;
}

// Codes as iconv gives them (GB2312 first, then GBK).
const ReadCase kReadCases[] = {
    {"PoemWithLineBreaksAndAByteOrderMark",
     "\xEF\xBB\xBF春眠不觉晓，\r\n处处闻啼鸟。\n",
     {0xB4BA, 0xC3DF, 0xB2BB, 0xBEF5, 0xCFFE, 0xA3AC, 0xB4A6, 0xB4A6, 0xCEC5, 0xCCE4, 0xC4F1,
      0xA1A3},
     {},
     nullptr,
     nullptr},
    {"AsciiFullWidthAndGbkOnlyCharacters",
     "A b車",
     {0xA3C1, 0xA1A1, 0xA3E2, 0xDC87},
     {},
     nullptr,
     nullptr},
    {"CharactersWithNoCodeNamedAndLeftOut",
     "啊\n口😀\t口\n",
     {0xB0A1, 0xBFDA, 0xBFDA},
     {"FILE:2:2: U+1F600 has no GBK code; left out", "FILE:2:3: U+0009 has no GBK code; left out"},
     nullptr,
     nullptr},
    {"ARunOfOneCharacterIsOneReport",
     "\t\t\t口\t",
     {0xBFDA},
     {"FILE:1:1: U+0009 has no GBK code; left out, here and in the 2 columns after it",
      "FILE:1:5: U+0009 has no GBK code; left out"},
     nullptr,
     nullptr},
    {"Missing", nullptr, {}, {}, "File not found", ""},
    {"InvalidUtf8",
     "啊\n口\xFF口",
     {},
     {},
     "Text is not UTF-8",
     " The first bad byte sequence is on line 2, column 2, at byte offset 7."},
    {"SequenceCutShortAtTheEnd",
     "口\xE5\x8F",
     {},
     {},
     "Text is not UTF-8",
     " The first bad byte sequence is on line 1, column 2, at byte offset 3."},
    {"Empty",
     "",
     {},
     {},
     "Text has no character to show",
     " It holds only line breaks, or characters with no GBK code."},
    {"OnlyLineBreaks",
     "\r\n\n\r",
     {},
     {},
     "Text has no character to show",
     " It holds only line breaks, or characters with no GBK code."},
    {"OnlyCharactersWithNoCode",
     "😀\n",
     {},
     {"FILE:1:1: U+1F600 has no GBK code; left out"},
     "Text has no character to show",
     " It holds only line breaks, or characters with no GBK code."},
};

class TextRead : public testing::TestWithParam<ReadCase> {};

TEST_P(TextRead, GivesTheCodesOrTheErrorNamingThePath) {
    const ReadCase& c = GetParam();
    const fixtures::TemporaryFolder folder("text_option");
    const fs::path path = folder.path() / "my poem.txt";
    if (c.text) std::ofstream(path, std::ios::binary) << c.text;
    std::vector<std::string> reports;
    const auto leftOut = [&](const std::vector<text::LeftOut>& found) {
        for (const text::LeftOut& l : found)
            reports.push_back(text::leftOutReport("FILE", l));
    };
    if (!c.error) {
        const glyphs::GlyphCodeArray codes = app::readTextCodes(path, leftOut);
        EXPECT_EQ(std::vector<std::uint16_t>(codes.begin(), codes.end()), c.codes);
    } else {
        try {
            app::readTextCodes(path, leftOut);
            ADD_FAILURE() << "expected \"" << c.error << "\"";
        } catch (const GlyphFileError& e) {
            EXPECT_STREQ(e.what(), c.error);
            EXPECT_EQ(e.report(), path.string() + ": " + c.error + "." + c.detail);
        }
    }
    EXPECT_EQ(reports, c.leftOut);
}

INSTANTIATE_TEST_SUITE_P(Table, TextRead, testing::ValuesIn(kReadCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A relative path is reported as the absolute one, as the glyph file is.
TEST(TextReadErrors, NameTheFullPathAndWhyAFileCannotBeRead) {
    const fixtures::TemporaryFolder folder("text_option_errors");
    const fs::path dir = folder.path() / "a folder";
    fs::create_directory(dir);
    try {
        app::readTextCodes(dir, [](const auto&) {});
        ADD_FAILURE() << "a folder was read";
    } catch (const GlyphFileError& e) {
        EXPECT_EQ(e.report(), dir.string() + ": File access denied. It is a folder.");
    }
    const fixtures::ProgramFolder here(nullptr);
    try {
        app::readTextCodes("poem.txt", [](const auto&) {});
        ADD_FAILURE() << "a missing file was read";
    } catch (const GlyphFileError& e) {
        EXPECT_EQ(e.report(), (here.path() / "poem.txt").string() + ": File not found.");
    }
    if (::geteuid() != 0) { // root reads anything
        std::ofstream(here.path() / "locked.txt") << "啊";
        fs::permissions(here.path() / "locked.txt", fs::perms::none);
        try {
            app::readTextCodes("locked.txt", [](const auto&) {});
            ADD_FAILURE() << "a file without read permission was read";
        } catch (const GlyphFileError& e) {
            EXPECT_EQ(e.report(), (here.path() / "locked.txt").string() +
                                      ": File access denied. Permission denied.");
        }
    }
}

enum class Source { RegularFile, EndlessFifo, LinkToDevZero };

struct LimitCase {
    const char* name;
    Source source;
    std::size_t characters; // of the regular file: 啊 each
    std::size_t maxCodes, maxBytes;
    const char* detail;  // nullptr: it reads
    std::string leftOut; // the one report, for /dev/zero
};

void PrintTo(const LimitCase& c, std::ostream* os) {
    *os << c.name;
}

// The glyph file reader's cases (glyph_code_file_test.cpp), with text.
const LimitCase kLimitCases[] = {
    {"TextOfExactlyTheCount", Source::RegularFile, 1000, 1000, 1 << 30, nullptr, ""},
    {"TextOverTheCount", Source::RegularFile, 1001, 1000, 1 << 30,
     "It holds more than 1,000 characters.", ""},
    {"TextOverTheBudget", Source::RegularFile, (2 << 20) + 1, 1 << 30, 4 << 20,
     "Its codes would take more than 4 MiB, half of the memory available.", ""},
    {"FifoFedForever", Source::EndlessFifo, 0, 1 << 20, 1 << 30,
     "It holds more than 1,048,576 characters.", ""},
    {"FifoOverTheBudget", Source::EndlessFifo, 0, 1 << 30, 8 << 20,
     "Its codes would take more than 8 MiB, half of the memory available.", ""},
    // NULs have no code: the characters left out have the limit too, and
    // their run is one report.
    {"LinkToDevZero", Source::LinkToDevZero, 0, 1 << 20, 1 << 30,
     "It holds more than 1,048,576 characters.",
     "FILE:1:1: U+0000 has no GBK code; left out, here and in the 1048575 columns after it"},
};

class TextLimit : public testing::TestWithParam<LimitCase> {};

TEST_P(TextLimit, StopsAtTheReadersLimitWithFileTooLarge) {
    const LimitCase& c = GetParam();
    const fixtures::TemporaryFolder folder("text_option_limit");
    const fs::path path = folder.path() / "poem.txt";
    std::atomic<bool> stop{false};
    std::jthread feeder;
    switch (c.source) {
    case Source::RegularFile: {
        std::ofstream out(path, std::ios::binary);
        for (std::size_t k = 0; k < c.characters; ++k)
            out << "啊";
        break;
    }
    case Source::LinkToDevZero:
        fs::create_symlink("/dev/zero", path);
        break;
    case Source::EndlessFifo:
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        feeder = std::jthread([&] {
            std::signal(SIGPIPE, SIG_IGN); // the reader may close first
            const int fd = ::open(path.c_str(), O_WRONLY);
            std::string chunk;
            for (int k = 0; k < 1024; ++k)
                chunk += "啊\n";
            while (fd >= 0 && !stop && ::write(fd, chunk.data(), chunk.size()) > 0) {
            }
            if (fd >= 0) ::close(fd);
        });
        break;
    }
    std::vector<std::string> reports;
    const auto leftOut = [&](const std::vector<text::LeftOut>& found) {
        for (const text::LeftOut& l : found)
            reports.push_back(text::leftOutReport("FILE", l));
    };
    if (!c.detail) {
        const glyphs::GlyphCodeArray codes =
            app::readTextCodes(path, leftOut, {c.maxCodes, c.maxBytes});
        EXPECT_EQ(codes.size(), c.characters);
        EXPECT_EQ(codes.front(), 0xB0A1);
    } else {
        try {
            app::readTextCodes(path, leftOut, {c.maxCodes, c.maxBytes});
            ADD_FAILURE() << "expected \"File too large\"";
        } catch (const GlyphFileError& e) {
            EXPECT_STREQ(e.what(), "File too large");
            EXPECT_EQ(e.report(), path.string() + ": File too large. " + c.detail);
        }
    }
    EXPECT_EQ(reports,
              c.leftOut.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.leftOut});
    stop = true;
    if (feeder.joinable()) feeder.join();
}

INSTANTIATE_TEST_SUITE_P(Limits, TextLimit, testing::ValuesIn(kLimitCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A text from a pipe grows its codes' block without copying, as the glyph
// file reader's does: the peak is the codes, not the codes and an old copy,
// nor the text itself.
TEST(TextMemory, StreamPeakIsTheCodesThemselves) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's shadow memory hides the peak";
#endif
    if (!fixtures::resetPeakResidentMemory()) GTEST_SKIP() << "the peak cannot be reset here";
    const fixtures::TemporaryFolder folder("text_option_memory");
    const fs::path path = folder.path() / "poem.txt";
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    // 48 Mi ASCII characters: 48 MiB of text, 96 MiB of codes.
    constexpr std::size_t kMiB = 1 << 20, kCharacters = 48 * kMiB;
    std::jthread feeder([&] {
        const int fd = ::open(path.c_str(), O_WRONLY);
        const std::string chunk(kMiB, 'A');
        for (std::size_t sent = 0; fd >= 0 && sent < kCharacters; sent += chunk.size())
            if (::write(fd, chunk.data(), chunk.size()) != static_cast<ssize_t>(chunk.size()))
                break;
        if (fd >= 0) ::close(fd);
    });
    fixtures::resetPeakResidentMemory();
    const long before = long(fixtures::residentMemory().nowKiB);
    const glyphs::GlyphCodeArray codes = app::readTextCodes(path, [](const auto&) {});
    const long peak = long(fixtures::residentMemory().peakKiB);
    feeder.join();

    ASSERT_GT(before, 0) << "no resident size in /proc";
    EXPECT_EQ(codes.size(), kCharacters);
    EXPECT_EQ(codes[kCharacters - 1], 0xA3C1); // Ａ
    // A doubling vector would peak at 1.5 times the codes (96 MiB after 64).
    EXPECT_LT(peak - before, long{(2 * kCharacters + 16 * kMiB) / 1024})
        << "peak " << peak << " KiB from " << before << " KiB";
}

// When the system gives no more memory (an address-space limit, as `ulimit
// -v` sets), an endless text ends in "File too large", not in an abort. In a
// child process, so the limit binds nothing else.
TEST(TextMemory, AnAllocationThatFailsIsFileTooLarge) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's shadow memory needs more address space than any limit";
#endif
    const fixtures::TemporaryFolder folder("text_option_no_memory");
    const fs::path path = folder.path() / "poem.txt";
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    const std::string chunk(1 << 16, 'A'); // made before the fork: the feeder allocates nothing
    const pid_t feeder = ::fork();
    ASSERT_GE(feeder, 0);
    if (feeder == 0) {
        const int fd = ::open(path.c_str(), O_WRONLY);
        while (fd >= 0 && ::write(fd, chunk.data(), chunk.size()) > 0) {
        }
        ::_exit(0); // the reader has gone: SIGPIPE or EPIPE
    }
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
            app::readTextCodes(path, [](const auto&) {},
                               {glyphs::kMaxGlyphCodes, std::size_t{1} << 40});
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
    int fed = 0;
    ::kill(feeder, SIGTERM); // in case the reader never opened the pipe
    ::waitpid(feeder, &fed, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "the reader died of signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "1: another error, 2: another exception, 3: no limit set, 4: no error at all";
}

} // namespace
