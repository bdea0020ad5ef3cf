// vastreme-text's file making, read piece by piece: a text over the count
// limit, or invalid after codes were already written, leaves the target as
// it was with no temporary file or new folder beside it; a long text is
// written with memory that does not grow with its length; a target that is
// a link, a FIFO, a socket, a device or a folder is written where it leads,
// or as it is, or not at all, and stays what it was.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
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

// Where the file goes, on the real file system: a link is followed (a chain,
// into another folder, relative to each link's own folder) and the file at
// its end replaced whole, the link kept; a dangling link gets the file it
// names; a FIFO, a socket or a device is written to as it is and stays what
// it is; a folder, a loop or a full device writes nothing and says why. No
// case leaves a temporary file, or changes any name but the one written.
// The devices are made here, by mknod (as root only); the system's own are
// never named.
namespace {

enum class Reader { None, Fifo, FifoThatLeaves, Socket };

struct TargetCase {
    const char* name;
    // Makes what is there under `root`; false when it cannot (the cases
    // needing mknod, as another user), which skips the case.
    bool (*make)(const fs::path& root);
    const char* target; // under root: what is named as the output
    const char* lands;  // under root: where the codes go, or were to go
    Reader reader;      // who reads them there, if it is not a file
    int error;          // 0: written
};

void file(const fs::path& path, const std::string& text = "old") {
    std::ofstream(path, std::ios::binary) << text;
}

void symlink(const char* target, const fs::path& link) {
    fs::create_symlink(target, link);
}

void folders(const fs::path& root) {
    fs::create_directories(root / "home");
    fs::create_directories(root / "repo" / "a");
    fs::create_directories(root / "repo" / "b");
}

bool device(const fs::path& path, unsigned minor) {
    // The numbers of the system's null (1, 3) and full (1, 7) devices: the
    // node is new, and only this test's. A file system mounted nodev makes
    // it but opens it for nobody.
    if (::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, minor)) != 0) return false;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

const TargetCase kTargetCases[] = {
    {"RegularFile",
     [](const fs::path& r) {
         folders(r);
         file(r / "home/out");
         return true;
     },
     "home/out", "home/out", Reader::None, 0},
    {"NewFile",
     [](const fs::path& r) {
         folders(r);
         return true;
     },
     "home/out", "home/out", Reader::None, 0},
    {"Link",
     [](const fs::path& r) {
         folders(r);
         file(r / "home/real");
         symlink("real", r / "home/out");
         return true;
     },
     "home/out", "home/real", Reader::None, 0},
    {"ChainOfLinks",
     [](const fs::path& r) {
         folders(r);
         file(r / "home/real");
         symlink("one", r / "home/out");
         symlink("two", r / "home/one");
         symlink("real", r / "home/two");
         return true;
     },
     "home/out", "home/real", Reader::None, 0},
    {"LinkIntoAnotherFolder",
     [](const fs::path& r) {
         folders(r);
         file(r / "repo/a/real");
         symlink("../repo/a/real", r / "home/out");
         return true;
     },
     "home/out", "repo/a/real", Reader::None, 0},
    {"AbsoluteLinkIntoAnotherFolder",
     [](const fs::path& r) {
         folders(r);
         file(r / "repo/a/real");
         fs::create_symlink(r / "repo/a/real", r / "home/out");
         return true;
     },
     "home/out", "repo/a/real", Reader::None, 0},
    // repo/a/link's own target is against repo/a, not against home.
    {"ChainThroughFolders",
     [](const fs::path& r) {
         folders(r);
         file(r / "repo/b/real");
         symlink("../repo/a/link", r / "home/out");
         symlink("../b/real", r / "repo/a/link");
         return true;
     },
     "home/out", "repo/b/real", Reader::None, 0},
    {"DanglingLink",
     [](const fs::path& r) {
         folders(r);
         symlink("../repo/a/new", r / "home/out");
         return true;
     },
     "home/out", "repo/a/new", Reader::None, 0},
    {"DanglingLinkIntoNoFolder",
     [](const fs::path& r) {
         folders(r);
         symlink("../nowhere/new", r / "home/out");
         return true;
     },
     "home/out", "", Reader::None, ENOENT},
    {"LinkToItself",
     [](const fs::path& r) {
         folders(r);
         symlink("out", r / "home/out");
         return true;
     },
     "home/out", "", Reader::None, ELOOP},
    {"Folder",
     [](const fs::path& r) {
         folders(r);
         return true;
     },
     "repo", "", Reader::None, EISDIR},
    {"LinkToAFolder",
     [](const fs::path& r) {
         folders(r);
         symlink("../repo/a", r / "home/out");
         return true;
     },
     "home/out", "", Reader::None, EISDIR},
    {"Fifo",
     [](const fs::path& r) {
         folders(r);
         return ::mkfifo((r / "home/out").c_str(), 0600) == 0;
     },
     "home/out", "home/out", Reader::Fifo, 0},
    {"LinkToAFifo",
     [](const fs::path& r) {
         folders(r);
         symlink("../repo/a/fifo", r / "home/out");
         return ::mkfifo((r / "repo/a/fifo").c_str(), 0600) == 0;
     },
     "home/out", "repo/a/fifo", Reader::Fifo, 0},
    // Its reader goes before the codes are read: EPIPE, told, not SIGPIPE.
    {"FifoWhoseReaderLeaves",
     [](const fs::path& r) {
         folders(r);
         return ::mkfifo((r / "home/out").c_str(), 0600) == 0;
     },
     "home/out", "home/out", Reader::FifoThatLeaves, EPIPE},
    {"Socket",
     [](const fs::path& r) {
         folders(r);
         return true;
     },
     "home/out", "home/out", Reader::Socket, 0},
    {"NullLikeDevice",
     [](const fs::path& r) {
         folders(r);
         return device(r / "home/out", 3);
     },
     "home/out", "home/out", Reader::None, 0},
    {"FullLikeDevice",
     [](const fs::path& r) {
         folders(r);
         return device(r / "home/out", 7);
     },
     "home/out", "home/out", Reader::None, ENOSPC},
    {"LinkToAFullLikeDevice",
     [](const fs::path& r) {
         folders(r);
         symlink("../repo/a/full", r / "home/out");
         return device(r / "repo/a/full", 7);
     },
     "home/out", "repo/a/full", Reader::None, ENOSPC},
};

// Every name under `root` with its kind, a link's with its target, and a
// file's with its inode, relative to `root`.
std::map<std::string, std::string> tree(const fs::path& root) {
    std::map<std::string, std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        struct stat info {};
        ::lstat(entry.path().c_str(), &info);
        const std::string name = entry.path().lexically_relative(root).string();
        switch (info.st_mode & S_IFMT) {
        case S_IFLNK:
            found[name] = "link to " + fs::read_symlink(entry.path()).string();
            break;
        case S_IFREG:
            found[name] = "file " + std::to_string(info.st_ino);
            break;
        case S_IFDIR:
            found[name] = "folder";
            break;
        case S_IFIFO:
            found[name] = "fifo";
            break;
        case S_IFSOCK:
            found[name] = "socket";
            break;
        case S_IFCHR:
            found[name] = "device " + std::to_string(major(info.st_rdev)) + "," +
                          std::to_string(minor(info.st_rdev));
            break;
        default:
            found[name] = "other";
        }
    }
    return found;
}

// What reads at a FIFO or a socket while the codes are written: all it got.
class Receiver {
public:
    Receiver(Reader reader, const fs::path& at) : reader_(reader), at_(at) {
        if (reader == Reader::Socket) {
            listening_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::strncpy(address.sun_path, at.c_str(), sizeof address.sun_path - 1);
            EXPECT_EQ(::bind(listening_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
            EXPECT_EQ(::listen(listening_, 1), 0);
        }
        if (reader != Reader::None) thread_ = std::thread([this] { receive(); });
    }
    // What it got. A writer that never came is stood in for, so that the
    // reader ends whatever the writer did.
    std::string got() {
        if (!thread_.joinable()) return {};
        if (reader_ == Reader::Socket) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::strncpy(address.sun_path, at_.c_str(), sizeof address.sun_path - 1);
            ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
            ::close(fd);
        } else {
            const int fd = ::open(at_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) ::close(fd);
        }
        thread_.join();
        if (listening_ >= 0) ::close(listening_);
        return got_;
    }
    ~Receiver() {
        if (thread_.joinable()) got();
    }

private:
    void receive() {
        const int fd = reader_ == Reader::Socket ? ::accept(listening_, nullptr, nullptr)
                                                 : ::open(at_.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return;
        char piece[1 << 14];
        while (reader_ != Reader::FifoThatLeaves) {
            const ssize_t n = ::read(fd, piece, sizeof piece);
            if (n <= 0) break;
            got_.append(piece, static_cast<std::size_t>(n));
        }
        ::close(fd);
    }

    Reader reader_;
    fs::path at_;
    int listening_ = -1;
    std::thread thread_;
    std::string got_;
};

class TextCodeFileTarget : public testing::TestWithParam<TargetCase> {};

} // namespace

TEST_P(TextCodeFileTarget, WritesWhereTheNameLeadsAndKeepsWhatIsThere) {
    const TargetCase& c = GetParam();
    const fixtures::TemporaryFolder scratch("text-code-file-input");
    const fixtures::TemporaryFolder root("text-code-file-target");
    if (!c.make(root.path())) GTEST_SKIP() << "cannot make what is there (mknod needs root)";
    // More than a pipe holds, so that a FIFO's writer waits for its reader.
    constexpr std::size_t kCharacters = 100000;
    const std::string codes = repeated("\xD7\xD6", kCharacters);
    const fs::path lands = root.path() / c.lands;
    Receiver receiver(c.reader, lands); // a socket is made here
    const std::map<std::string, std::string> before = tree(root.path());

    const fs::path input = scratch.path() / "input.txt";
    std::ofstream(input, std::ios::binary) << repeated("字", kCharacters);
    const int fd = ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    text::PendingFile output((root.path() / c.target).string());
    const text::Made made = text::makeCodeFile(fd, output, [](const auto&) {});
    ::close(fd);
    const std::string received = receiver.got();

    EXPECT_EQ(made.written, c.error == 0);
    EXPECT_EQ(output.error(), c.error) << std::strerror(output.error());
    std::map<std::string, std::string> after = tree(root.path());
    if (c.error == 0 && c.reader == Reader::None && after[c.lands].starts_with("file ")) {
        // A file is replaced whole, by a rename: a new inode.
        EXPECT_NE(after[c.lands], before.count(c.lands) ? before.at(c.lands) : "")
            << "written in place";
        EXPECT_EQ(contents(lands), codes);
        after.erase(c.lands);
        std::map<std::string, std::string> without = before;
        without.erase(c.lands);
        EXPECT_EQ(after, without) << "names other than the written one changed";
    } else {
        // A FIFO, a socket or a device stays itself, and every other name
        // too; nothing new, no temporary file.
        EXPECT_EQ(after, before);
        if (c.reader == Reader::Fifo || c.reader == Reader::Socket) {
            EXPECT_TRUE(received == codes) << received.size() << " bytes received";
        }
        if (c.error != 0 && fs::is_regular_file(lands)) {
            EXPECT_EQ(contents(lands), "old");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, TextCodeFileTarget, testing::ValuesIn(kTargetCases),
                         [](const auto& info) { return std::string(info.param.name); });
