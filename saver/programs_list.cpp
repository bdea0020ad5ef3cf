// Reading ~/.xscreensaver as the daemon does (xscreensaver 6.06): physical
// lines ending in a backslash are joined with the backslash and newline
// dropped, then `\n`, `\t`, `\r` and `\X` are unescaped, lines starting with
// `#`, `!` or `;` are comments, and the text before the first `:` is the key.
// The last `programs:` wins; its value is split at newlines into entries of
// the form [-][VISUAL:] ["LABEL"] COMMAND. Every character keeps the file
// offset it came from, so an edit is an insertion or a cut at exact offsets
// and all other bytes stay as they were.
#include "saver/programs_list.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace saver {
namespace {

struct PhysicalLine {
    std::size_t begin = 0;
    std::size_t contentEnd = 0; // the newline, or the end of a file without one
    std::size_t end = 0;        // past the newline
    bool terminated() const { return end > contentEnd; }
};

std::vector<PhysicalLine> physicalLines(std::string_view file) {
    std::vector<PhysicalLine> lines;
    for (std::size_t pos = 0; pos < file.size();) {
        const std::size_t newline = file.find('\n', pos);
        if (newline == std::string_view::npos) {
            lines.push_back({pos, file.size(), file.size()});
            break;
        }
        lines.push_back({pos, newline, newline + 1});
        pos = newline + 1;
    }
    return lines;
}

// One character of a logical line after joining and unescaping, with the
// file offsets of the bytes it came from: [begin, end), where `end` is where
// the next character starts (past a swallowed backslash-newline).
struct Char {
    char c;
    std::size_t begin;
    std::size_t end;
};

struct LogicalLine {
    std::size_t firstLine = 0; // index into the physical lines
    std::size_t lastLine = 0;
    std::vector<Char> text;
};

std::vector<LogicalLine> logicalLines(std::string_view file,
                                      const std::vector<PhysicalLine>& lines) {
    std::vector<LogicalLine> logical;
    for (std::size_t i = 0; i < lines.size();) {
        LogicalLine line{i, i, {}};
        // The joined bytes with their offsets, before unescaping.
        std::string raw;
        std::vector<std::size_t> offsets;
        for (;;) {
            const PhysicalLine& p = lines[line.lastLine];
            // The daemon continues a line whose last two bytes are a backslash
            // and a newline, and only once its buffer holds more than two bytes.
            const std::size_t held =
                raw.size() + (p.contentEnd - p.begin) + (p.terminated() ? 1 : 0);
            const bool continued = p.terminated() && p.contentEnd > p.begin &&
                                   file[p.contentEnd - 1] == '\\' && held > 2;
            const std::size_t keep = continued ? p.contentEnd - 1 : p.contentEnd;
            for (std::size_t o = p.begin; o < keep; ++o) {
                raw.push_back(file[o]);
                offsets.push_back(o);
            }
            if (!continued || line.lastLine + 1 == lines.size()) break;
            ++line.lastLine;
        }
        const std::size_t contentEnd = lines[line.lastLine].contentEnd;
        const auto offsetOf = [&](std::size_t r) {
            return r < offsets.size() ? offsets[r] : contentEnd;
        };
        for (std::size_t r = 0; r < raw.size();) {
            if (raw[r] != '\\') {
                line.text.push_back({raw[r], offsetOf(r), offsetOf(r + 1)});
                ++r;
                continue;
            }
            if (r + 1 == raw.size()) break; // a lone final backslash ends the text
            const char escaped = raw[r + 1];
            const char c = escaped == 'n'   ? '\n'
                           : escaped == 't' ? '\t'
                           : escaped == 'r' ? '\r'
                                            : escaped;
            line.text.push_back({c, offsetOf(r), offsetOf(r + 2)});
            r += 2;
        }
        i = line.lastLine + 1;
        logical.push_back(std::move(line));
    }
    return logical;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) {
                   return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
               };
               return lower(x) == lower(y);
           });
}

struct Entry {
    std::size_t first = 0; // index of its first non-blank character
    std::size_t stop = 0;  // index of its ending newline, or the text's size
    bool disabled = false;
    bool ours = false;
};

// The program an entry's command runs: its first word after any NAME=value
// assignments, without its folder.
std::string_view programOf(std::string_view command) {
    for (;;) {
        while (!command.empty() && isBlank(command.front()))
            command.remove_prefix(1);
        const std::size_t wordEnd = std::min(command.find_first_of(" \t\r\n"), command.size());
        const std::string_view word = command.substr(0, wordEnd);
        const std::size_t equals = word.find('=');
        const bool assignment =
            equals != std::string_view::npos && equals > 0 &&
            word.substr(0, equals).find_first_of("\"'/") == std::string_view::npos;
        if (!assignment) {
            const std::size_t slash = word.rfind('/');
            return slash == std::string_view::npos ? word : word.substr(slash + 1);
        }
        command.remove_prefix(wordEnd);
    }
}

// Entry text as parse_screenhack reads it: [-][VISUAL:] ["LABEL"] COMMAND.
Entry parseEntry(std::string_view text, std::size_t first, std::size_t stop) {
    Entry entry{first, stop, false, false};
    std::string_view s = text.substr(first, stop - first);
    const auto skipBlanks = [&] {
        while (!s.empty() && isBlank(s.front()))
            s.remove_prefix(1);
    };
    if (!s.empty() && s.front() == '-') {
        entry.disabled = true;
        s.remove_prefix(1);
        skipBlanks();
    }
    const std::size_t visualEnd = std::min(s.find_first_of(":\" \t\r\n"), s.size());
    if (visualEnd < s.size() && s[visualEnd] == ':') {
        s.remove_prefix(visualEnd + 1);
        skipBlanks();
    }
    if (!s.empty() && s.front() == '"') {
        const std::size_t close = s.find('"', 1);
        s.remove_prefix(close == std::string_view::npos ? s.size() : close + 1);
        skipBlanks();
    }
    entry.ours = programOf(s) == kModeProgram;
    return entry;
}

// The `programs:` resource the daemon uses, with its entries.
struct ProgramsValue {
    const LogicalLine* line = nullptr;
    std::size_t valueBegin = 0; // index of the first character after the colon
    std::string text;           // the unescaped logical line
    std::vector<Entry> entries;
};

std::optional<ProgramsValue> findPrograms(const std::vector<LogicalLine>& logical) {
    std::optional<ProgramsValue> found;
    for (const LogicalLine& line : logical) {
        std::string text;
        for (const Char& c : line.text)
            text.push_back(c.c);
        std::size_t start = 0;
        while (start < text.size() && isBlank(text[start]))
            ++start;
        if (start == text.size() || text[start] == '#' || text[start] == '!' || text[start] == ';')
            continue;
        const std::size_t colon = text.find(':', start);
        if (colon == std::string::npos) continue;
        if (!equalsIgnoringCase(std::string_view(text).substr(start, colon - start), "programs"))
            continue;
        ProgramsValue value{&line, colon + 1, text, {}};
        for (std::size_t i = value.valueBegin; i < text.size();) {
            while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n'))
                ++i;
            if (i == text.size()) break;
            const std::size_t stop = std::min(text.find('\n', i), text.size());
            value.entries.push_back(parseEntry(text, i, stop));
            i = stop + 1;
        }
        found = std::move(value); // a later one replaces it, as in the daemon
    }
    return found;
}

Listed listedIn(const std::optional<ProgramsValue>& programs) {
    Listed listed = Listed::no;
    if (!programs) return listed;
    for (const Entry& entry : programs->entries) {
        if (!entry.ours) continue;
        if (entry.disabled) return Listed::disabled;
        listed = Listed::enabled;
    }
    return listed;
}

// Whether the value, up to file offset `before`, ends inside an entry: its
// last non-blank character is not the newline that ends one.
bool entryOpen(const ProgramsValue& programs, std::size_t before) {
    for (std::size_t i = programs.line->text.size(); i > programs.valueBegin; --i) {
        const Char& c = programs.line->text[i - 1];
        if (c.begin >= before) continue;
        if (c.c == '\n') return false;
        if (c.c != ' ' && c.c != '\t' && c.c != '\r') return true;
    }
    return false;
}

constexpr std::string_view kProgramsKey =
    "programs:\t\t\t\t\t\t\t\t      \\\n"; // as the daemon aligns it

} // namespace

std::string minimalFile() {
    return "# XScreenSaver preferences, begun by vastreme-screensaver. The daemon adds\n"
           "# the system's display modes to this list; xscreensaver-settings edits it.\n\n" +
           std::string(kProgramsKey) + std::string(kModeLine) + "\n";
}

bool hasCrLf(std::string_view file) {
    return file.find("\r\n") != std::string_view::npos;
}

Edit addMode(const std::optional<std::string_view>& file) {
    if (!file) return {Listed::no, minimalFile()};
    const std::string_view f = *file;
    const std::vector<PhysicalLine> lines = physicalLines(f);
    const std::vector<LogicalLine> logical = logicalLines(f, lines);
    const std::optional<ProgramsValue> programs = findPrograms(logical);
    const Listed before = listedIn(programs);
    if (before != Listed::no) return {before, std::nullopt};

    std::string text(f);
    if (!programs) {
        // A file with no list: the resource goes at its end, on a line of its own.
        if (!text.empty() && text.back() != '\n') text += '\n';
        // A last line ending in a backslash would join the key to itself.
        if (text.ends_with("\\\n")) text += '\n';
        text += kProgramsKey;
        text += kModeLine;
        text += '\n';
        return {before, std::move(text)};
    }
    // After the last entry, so that no entry moves and the user's `selected:`
    // index still names the mode it named.
    const LogicalLine& line = *programs->line;
    const PhysicalLine& last = lines[line.lastLine];
    const std::string_view lastContent = f.substr(last.begin, last.contentEnd - last.begin);
    const bool valueOpen = entryOpen(*programs, f.size() + 1);
    std::size_t at = 0;
    std::string insert;
    if (!lastContent.empty() && lastContent.back() == '\\') {
        // The value continues past the end of the file: what follows joins it.
        at = last.end;
        if (!last.terminated()) insert += '\n';
        if (valueOpen) insert += "\\n\\\n";
        insert += kModeLine;
        insert += '\n';
    } else if (line.lastLine > line.firstLine &&
               lastContent.find_first_not_of(" \t") == std::string_view::npos &&
               !entryOpen(*programs, last.begin)) {
        // The daemon's own layout: each entry on a line ending in `\n\`, then
        // an empty line that ends the value. The entry goes before that line.
        at = last.begin;
        insert = kModeLine;
    } else {
        // The value ends on a line with text: continue that line onto ours,
        // which then continues onto the empty line the old newline now ends.
        at = last.contentEnd;
        if (valueOpen) insert += "\\n";
        insert += "\\\n";
        insert += kModeLine;
        if (!last.terminated()) insert += '\n';
    }
    text.insert(at, insert);
    return {before, std::move(text)};
}

Edit removeMode(const std::optional<std::string_view>& file) {
    if (!file) return {Listed::no, std::nullopt};
    const std::string_view f = *file;
    const std::vector<PhysicalLine> lines = physicalLines(f);
    const std::vector<LogicalLine> logical = logicalLines(f, lines);
    const std::optional<ProgramsValue> programs = findPrograms(logical);
    const Listed before = listedIn(programs);
    if (before == Listed::no) return {before, std::nullopt};

    const LogicalLine& line = *programs->line;
    const std::size_t keyLineEnd = lines[line.firstLine].end;
    std::string text(f);
    // Back to front, so that the offsets of the cuts still to make hold.
    for (auto entry = programs->entries.rbegin(); entry != programs->entries.rend(); ++entry) {
        if (!entry->ours) continue;
        std::size_t from = line.text[entry->first].begin;
        // A line that holds nothing but the entry goes whole.
        std::size_t lineStart = from;
        while (lineStart > 0 && (f[lineStart - 1] == ' ' || f[lineStart - 1] == '\t'))
            --lineStart;
        if ((lineStart == 0 || f[lineStart - 1] == '\n') && lineStart >= keyLineEnd)
            from = lineStart;
        const std::size_t to = entry->stop < line.text.size() ? line.text[entry->stop].end
                                                              : lines[line.lastLine].contentEnd;
        text.erase(from, to - from);
    }
    return {before, std::move(text)};
}

} // namespace saver
