// Where our commands' writes go (commands/target.h), from tables of names
// rather than a disk: a link's target joined to the link's own folder, on
// POSIX and on Windows; a chain of links followed to its end, a dangling
// link, a loop; what is at the end (a file, nothing, a folder, a FIFO or a
// device). Pure logic: it runs under Wine too. The same decision on the
// real file system is text_code_file_test.cpp's and the process tests'.
#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "commands/target.h"

using commands::Entry;
using commands::PathStyle;
using commands::Target;

namespace {

// Two tables drive two parameterized suites. The first hands linkedName a link's path and the
// target stored in it and compares the joined string; the second hands findTarget a lookup that
// answers from a map instead of a disk and checks where the walk stops, and why. Joining is
// textual, so ".." stays in the expected paths. The map's keys in the second table must therefore
// be spelled exactly as the join spells them, or the name counts as missing.
struct LinkedNameCase {
    const char* name;
    PathStyle style;
    const char* link;
    const char* target;
    const char* expected;
};

// The link's last component is dropped and the target appended: "a/b/link" with "../c/file" keeps
// "a/b/" and gives "a/b/../c/file". An absolute target replaces everything. On Windows there is a
// case between the two: "\x\file" has a root but no drive, so it takes "D:" from "D:\a\link" and
// loses the folder. Under Posix a backslash does not separate, so the folder of "a\b/link" is
// "a\b".
const LinkedNameCase kLinkedNames[] = {
    {"PosixBesideTheLink", PathStyle::Posix, "a/b/link", "file", "a/b/file"},
    {"PosixUpward", PathStyle::Posix, "a/b/link", "../c/file", "a/b/../c/file"},
    {"PosixAbsolute", PathStyle::Posix, "a/b/link", "/srv/file", "/srv/file"},
    {"PosixLinkInTheCurrentFolder", PathStyle::Posix, "link", "file", "file"},
    {"PosixLinkAtTheRoot", PathStyle::Posix, "/link", "sub/file", "/sub/file"},
    {"PosixBackslashIsAName", PathStyle::Posix, "a\\b/link", "c\\d", "a\\b/c\\d"},
    {"WindowsRelative", PathStyle::Windows, "C:\\a\\link", "..\\b\\file", "C:\\a\\..\\b\\file"},
    {"WindowsForwardSlashes", PathStyle::Windows, "C:/a/link", "file", "C:/a/file"},
    {"WindowsLinkInTheCurrentFolder", PathStyle::Windows, "link", "file", "file"},
    {"WindowsOtherDrive", PathStyle::Windows, "C:\\a\\link", "D:\\x\\file", "D:\\x\\file"},
    {"WindowsShare", PathStyle::Windows, "C:\\a\\link", "\\\\server\\share\\f",
     "\\\\server\\share\\f"},
    {"WindowsRootOfTheLinksDrive", PathStyle::Windows, "D:\\a\\link", "\\x\\file", "D:\\x\\file"},
};

class LinkedName : public testing::TestWithParam<LinkedNameCase> {};

} // namespace

TEST_P(LinkedName, IsTheTargetAgainstTheLinksOwnFolder) {
    const LinkedNameCase& c = GetParam();
    EXPECT_EQ(commands::linkedName(c.link, c.target, c.style), c.expected);
}

// The row's name becomes part of the test's name. GoogleTest accepts only unique names of letters,
// digits and underscores here, so a new row's name can hold no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, LinkedName, testing::ValuesIn(kLinkedNames),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {

Entry link(std::string target) {
    Entry entry;
    entry.kind = Entry::Kind::Link;
    entry.linkTarget = std::move(target);
    return entry;
}

// An entry that is not a link. The error matters to rows whose entry is Unknown, where findTarget
// is expected to hand it on; a systemName, where given, is expected as the final path in place of
// the name that was looked up.
Entry of(Entry::Kind kind, int error = 0, std::string systemName = "") {
    Entry entry;
    entry.kind = kind;
    entry.error = error;
    entry.systemName = std::move(systemName);
    return entry;
}

// Must stay above kFinds: both are set up at run time, in the order they are defined in this file,
// and kFinds copies this entry, directly and through chain().
const Entry kFile = of(Entry::Kind::File);

struct FindCase {
    const char* name;
    PathStyle style;
    std::vector<std::pair<std::string, Entry>> names; // any other name is missing
    const char* path;
    Target::Kind kind;
    // The path expected in the result: the last name reached, or that entry's systemName if it has
    // one.
    const char* end;
    // Links followed, not names looked up: a plain file gives 0, and so does a link the system has
    // already followed by itself.
    int links;
    // ELOOP when the limit on links stops the walk, the entry's own error when it could not be
    // read, otherwise 0.
    int error;
};

// A chain of `n` links, l1 to ln, each to the next, the last to "end".
std::vector<std::pair<std::string, Entry>> chain(int n) {
    std::vector<std::pair<std::string, Entry>> names;
    // chain(3) gives l1 to l2, l2 to l3 and l3 to "end", so following it from l1 takes three links
    // and four lookups.
    for (int k = 1; k <= n; ++k)
        names.emplace_back("l" + std::to_string(k),
                           link(k == n ? "end" : "l" + std::to_string(k + 1)));
    names.emplace_back("end", kFile);
    return names;
}

// The rows at the limit depend on its value. With kMostLinks at 40, chain(40) still reaches "end",
// while chain(41) has used its 40 links on arriving at l41, itself a link, and ends there with
// ELOOP. "l41" is written out, so it has to change with the limit. LoopOfTwo ends at "a" because
// an even number of steps leads back to the start.
const FindCase kFinds[] = {
    {"RegularFile", PathStyle::Posix, {{"out", kFile}}, "out", Target::Kind::File, "out", 0, 0},
    {"Nothing", PathStyle::Posix, {}, "out", Target::Kind::New, "out", 0, 0},
    {"Link",
     PathStyle::Posix,
     {{"out", link("real")}, {"real", kFile}},
     "out",
     Target::Kind::File,
     "real",
     1,
     0},
    {"ChainOfLinks", PathStyle::Posix, chain(3), "l1", Target::Kind::File, "end", 3, 0},
    {"LinkIntoAnotherFolder",
     PathStyle::Posix,
     {{"home/out", link("../repo/file")}, {"home/../repo/file", kFile}},
     "home/out",
     Target::Kind::File,
     "home/../repo/file",
     1,
     0},
    // The second link's relative target is against its own folder, not the first's.
    {"ChainThroughFolders",
     PathStyle::Posix,
     {{"/home/u/out", link("/repo/a/link")},
      {"/repo/a/link", link("../b/file")},
      {"/repo/a/../b/file", kFile}},
     "/home/u/out",
     Target::Kind::File,
     "/repo/a/../b/file",
     2,
     0},
    {"DanglingLink",
     PathStyle::Posix,
     {{"home/out", link("../repo/new")}},
     "home/out",
     Target::Kind::New,
     "home/../repo/new",
     1,
     0},
    {"Folder",
     PathStyle::Posix,
     {{"out", of(Entry::Kind::Folder)}},
     "out",
     Target::Kind::Folder,
     "out",
     0,
     0},
    {"LinkToAFolder",
     PathStyle::Posix,
     {{"out", link("dir")}, {"dir", of(Entry::Kind::Folder)}},
     "out",
     Target::Kind::Folder,
     "dir",
     1,
     0},
    {"Fifo",
     PathStyle::Posix,
     {{"out", of(Entry::Kind::Other)}},
     "out",
     Target::Kind::Other,
     "out",
     0,
     0},
    {"LinkToADevice",
     PathStyle::Posix,
     {{"out", link("/private/full")}, {"/private/full", of(Entry::Kind::Other)}},
     "out",
     Target::Kind::Other,
     "/private/full",
     1,
     0},
    {"LinkToItself",
     PathStyle::Posix,
     {{"out", link("out")}},
     "out",
     Target::Kind::Unknown,
     "out",
     commands::kMostLinks,
     ELOOP},
    {"LoopOfTwo",
     PathStyle::Posix,
     {{"a", link("b")}, {"b", link("a")}},
     "a",
     Target::Kind::Unknown,
     "a",
     commands::kMostLinks,
     ELOOP},
    {"LongestChain", PathStyle::Posix, chain(commands::kMostLinks), "l1", Target::Kind::File, "end",
     commands::kMostLinks, 0},
    {"ChainOneTooLong", PathStyle::Posix, chain(commands::kMostLinks + 1), "l1",
     Target::Kind::Unknown, "l41", commands::kMostLinks, ELOOP},
    {"UnreadableLink",
     PathStyle::Posix,
     {{"out", link("locked/file")}, {"locked/file", of(Entry::Kind::Unknown, EACCES)}},
     "out",
     Target::Kind::Unknown,
     "locked/file",
     1,
     EACCES},
    {"WindowsLink",
     PathStyle::Windows,
     {{"C:\\Users\\u\\out", link("..\\repo\\file")},
      {"C:\\Users\\u\\..\\repo\\file", of(Entry::Kind::File, 0, "\\\\?\\C:\\Users\\repo\\file")}},
     "C:\\Users\\u\\out",
     Target::Kind::File,
     "\\\\?\\C:\\Users\\repo\\file",
     1,
     0},
    // Wine follows a Unix link in every call: the look sees a file, and only
    // its final name tells where it is.
    {"WineUnixLink",
     PathStyle::Windows,
     {{"out.txt", of(Entry::Kind::File, 0, "\\\\?\\Z:\\tmp\\real.txt")}},
     "out.txt",
     Target::Kind::File,
     "\\\\?\\Z:\\tmp\\real.txt",
     0,
     0},
    {"WindowsDanglingLink",
     PathStyle::Windows,
     {{"D:\\out", link("\\data\\new")}},
     "D:\\out",
     Target::Kind::New,
     "D:\\data\\new",
     1,
     0},
};

class FindTarget : public testing::TestWithParam<FindCase> {};

} // namespace

TEST_P(FindTarget, FollowsTheLinksAndTellsWhatIsAtTheEnd) {
    const FindCase& c = GetParam();
    const std::map<std::string, Entry> names(c.names.begin(), c.names.end());
    std::vector<std::string> looked;
    const Target target = commands::findTarget(
        c.path,
        [&](const std::string& name) {
            // Recorded before the answer is known, so lookups of missing names count towards the
            // limit too.
            looked.push_back(name);
            const auto found = names.find(name);
            // A default Entry stands for a name that does not exist; the Nothing and dangling-link
            // rows rely on it to end as Target::Kind::New.
            return found == names.end() ? Entry{} : found->second;
        },
        c.style);
    EXPECT_EQ(target.kind, c.kind);
    EXPECT_EQ(target.path, c.end);
    EXPECT_EQ(target.links, c.links);
    EXPECT_EQ(target.error, c.error);
    // One lookup for the starting path and one after each followed link, so 41 for a limit of 40.
    // The result alone would not show extra lookups.
    EXPECT_LE(looked.size(), std::size_t(commands::kMostLinks + 1)) << "looked past the limit";
}

INSTANTIATE_TEST_SUITE_P(Cases, FindTarget, testing::ValuesIn(kFinds),
                         [](const auto& info) { return std::string(info.param.name); });
