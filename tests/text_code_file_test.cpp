// vastreme-text's file making, read piece by piece: a text over the count
// limit, or invalid after codes were already written, leaves the target as
// it was with no temporary file or new folder beside it; a long text is
// written with memory that does not grow with its length.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/fixtures/fixtures.h"
#include "text/code_file.h"

namespace fs = std::filesystem;

namespace {

std::string repeated(std::string_view piece, std::size_t times) {
    std::string text;
    text.reserve(piece.size() * times);
    for (std::size_t k = 0; k < times; ++k)
        text += piece;
    return text;
}

std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::set<std::string> names(const fs::path& folder) {
    std::set<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder))
        found.insert(entry.path().filename().string());
    return found;
}

// Runs makeCodeFile on `text` (from a file, so it is read in many pieces
// when long) into `target`, making `folder` first when given.
text::Made make(const fs::path& scratch, const std::string& text, const fs::path& target,
                std::size_t limit, std::optional<std::string> folder = std::nullopt) {
    const fs::path input = scratch / "input.txt";
    std::ofstream(input, std::ios::binary) << text;
    const int fd = ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    text::PendingFile output(target.string(), std::move(folder));
    const text::Made made = text::makeCodeFile(
        fd, output, [](const auto&) {}, limit);
    ::close(fd);
    return made;
}

struct LimitCase {
    const char* name;
    std::string text;
    std::size_t limit;
    bool written;
    bool tooMany;
    bool invalid;
};

// 字 is D7 D6; 64 KiB reads hold some 22,000 of them, so the longer texts
// have codes written to the temporary file before the end shows them bad.
const LimitCase kLimitCases[] = {
    {"AtTheLimit", repeated("字", 1000), 1000, true, false, false},
    {"AtTheLimitWithLeftOutAndLineBreaks", repeated("字😀\n", 1000), 1000, true, false, false},
    {"OnePastTheLimit", repeated("字", 1001), 1000, false, true, false},
    {"FarPastTheLimitOverManyReads", repeated("字", 300000), 100000, false, true, false},
    {"InvalidAfterManyReads", repeated("字", 100000) + "\xFF", 1000000, false, false, true},
};

class TextCodeFileLimit : public testing::TestWithParam<LimitCase> {};

} // namespace

TEST_P(TextCodeFileLimit, WritesTheWholeFileOrLeavesEverythingAsItWas) {
    const LimitCase& c = GetParam();
    const fixtures::TemporaryFolder scratch("text-code-file-input");
    const fixtures::TemporaryFolder out("text-code-file");
    const fs::path target = out.path() / "UnicodeGB.txt";
    std::ofstream(target) << "old";

    const text::Made made = make(scratch.path(), c.text, target, c.limit);
    EXPECT_EQ(made.written, c.written);
    EXPECT_EQ(made.tooManyCharacters, c.tooMany);
    EXPECT_EQ(made.invalid.has_value(), c.invalid);
    EXPECT_EQ(names(out.path()), std::set<std::string>{"UnicodeGB.txt"}) << "temporary file left";
    if (c.written) {
        EXPECT_EQ(made.characters, c.limit);
        EXPECT_EQ(contents(target), repeated("\xD7\xD6", c.limit));
    } else {
        EXPECT_EQ(contents(target), "old");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, TextCodeFileLimit, testing::ValuesIn(kLimitCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The default file's folders are made only for a file that is kept: a text
// found bad after codes were written takes them away again.
TEST(TextCodeFile, FoldersMadeForAFailedFileGoAgain) {
    const fixtures::TemporaryFolder scratch("text-code-file-input");
    const fixtures::TemporaryFolder home("text-code-file-home");
    const fs::path folder = home.path() / "data" / "vastreme";
    const fs::path target = folder / "UnicodeGB.txt";

    const text::Made over = make(scratch.path(), repeated("字", 50000), target, 40000, folder);
    EXPECT_TRUE(over.tooManyCharacters);
    EXPECT_TRUE(fs::is_empty(home.path())) << "folders made for nothing";

    const text::Made fine = make(scratch.path(), repeated("字", 50000), target, 50000, folder);
    EXPECT_TRUE(fine.written);
    EXPECT_EQ(fs::file_size(target), 100000u);
    EXPECT_EQ(names(folder), std::set<std::string>{"UnicodeGB.txt"});
}

// `yes 字 | vastreme-text` must not hold the text: 16 million characters
// through a pipe, with resident memory looked at after every MiB sent. Held
// whole, their codes alone would be 32 MiB.
TEST(TextCodeFile, MemoryStaysLevelWhateverTheTextsLength) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's quarantine keeps freed pieces resident";
#endif
    constexpr std::size_t kMiB = 1 << 20, kSent = 48 * kMiB; // 字 and LF: 4 bytes a character
    const fixtures::TemporaryFolder out("text-code-file-memory");
    const fs::path target = out.path() / "UnicodeGB.txt";
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const std::size_t before = fixtures::residentMemory().nowKiB;
    ASSERT_GT(before, 0u) << "no resident size in /proc";
    std::size_t highest = before;
    std::thread feeder([&] {
        const std::string chunk = repeated("字\n", kMiB / 4);
        for (std::size_t sent = 0; sent < kSent; sent += chunk.size()) {
            if (::write(pipeFds[1], chunk.data(), chunk.size()) != ssize_t(chunk.size())) break;
            highest = std::max(highest, fixtures::residentMemory().nowKiB);
        }
        ::close(pipeFds[1]);
    });
    text::PendingFile output(target.string());
    const text::Made made = text::makeCodeFile(pipeFds[0], output, [](const auto&) {});
    feeder.join();
    ::close(pipeFds[0]);

    EXPECT_TRUE(made.written);
    EXPECT_EQ(made.characters, kSent / 4);
    EXPECT_EQ(fs::file_size(target), kSent / 2);
    EXPECT_LT(highest - before, 8 * 1024u)
        << "resident " << before / 1024 << " MiB before, " << highest / 1024 << " MiB at most";
}
