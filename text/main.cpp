// vastreme-text: makes the glyph code file from UTF-8 text. Arguments and
// messages live here; text/code_file.h reads, converts and writes.
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "commands/command.h"
#include "text/code_file.h"
#include "text/system.h"

namespace {

constexpr const char* kName = "vastreme-text";

// This is a printf format as well as the help text: main() fills its single %s with
// text::kDefaultFolderHelp, so a literal percent sign added here must be doubled.
constexpr const char* kHelp = R"(Usage: vastreme-text [-o PATH] [FILE]
Make the glyph code file of 3D Vastreme from UTF-8 text.

Reads FILE, or standard input when FILE is absent or -, and writes each
character as its two-byte code, high byte first: its GB2312 code, or its GBK
code where GB2312 has none. The file goes to UnicodeGB.txt in
%s, whose folder is created when missing.

  -o PATH    write to PATH instead (its folder must exist);
             -o - writes the codes to standard output
  --help     show this help and exit
  --version  show the version and exit

Line breaks (LF, CR LF, CR) and a byte-order mark at the start are dropped.
Printable ASCII becomes its full-width form and a space the ideographic space,
so that every character fills one cell. A character with no double-byte GBK
code (an emoji, a tab or other control character) is left out and reported as
FILE:LINE:COLUMN, where columns count characters from 1; a run of one such
character is one report.
The file is written whole or not at all. A link is followed, and the file it
leads to is replaced, the link kept; a FIFO or a device is written to as it is.

Exit status: 0 when the file was written; 1 when nothing was written (input
unreadable or not UTF-8, no character left, output unwritable); 2 for a bad
argument.
)";

using commands::quoted;

// Runs as convertTextFile()'s callback. It writes to standard error, because with "-o -" standard
// output carries the codes.
void reportLeftOut(const std::vector<text::LeftOut>& leftOut, const std::string& inputName) {
    for (const text::LeftOut& c : leftOut)
        std::fprintf(stderr, "%s: %s\n", kName, text::leftOutReport(inputName, c).c_str());
}

// The operands as given: a "-" is stored unchanged, and run() decides that it means a standard
// stream.
struct Arguments {
    std::optional<std::string> input;  // absent: standard input
    std::optional<std::string> output; // absent: the default file
};

// Settles where the text comes from and where the codes go, leaves the work to convertTextFile()
// and turns its result into the exit status.
int run(const Arguments& arguments) {
    const bool fromStdin = !arguments.input || *arguments.input == "-";
    const std::string inputName = fromStdin ? "standard input" : *arguments.input;
    const bool toStdout = arguments.output && *arguments.output == "-";
    // Set only for the default file, whose folder is created when missing; with -o it stays empty,
    // as that folder must already exist.
    std::optional<std::string> folder;
    std::string outputPath;
    if (arguments.output) {
        outputPath = *arguments.output;
    } else {
        folder = text::defaultFolder();
        if (!folder)
            return commands::failure(kName, std::string(text::kNoDefaultFolder) +
                                                ", so there is no default file; name one with -o");
        outputPath = *folder + text::kPathSeparator + glyphs::kGlyphCodeFileName;
    }

    // Empty strings stand for standard input and standard output here. main() refuses an empty -o
    // path, so an empty output path can only come from "-o -".
    const text::FileConversion converted =
        text::convertTextFile(fromStdin ? std::string() : *arguments.input, inputName,
                              toStdout ? std::string() : outputPath, folder,
                              [&](const auto& leftOut) { reportLeftOut(leftOut, inputName); });
    if (!converted.written) return commands::failure(kName, converted.failure);
    // With the codes on standard output, this message would end up among them, so it is left out.
    if (!toStdout)
        std::printf("%s: wrote %zu character%s to %s%s%s%s\n", kName, converted.characters,
                    converted.characters == 1 ? "" : "s", outputPath.c_str(),
                    converted.linkedTo.empty() ? "" : " (a link to ", converted.linkedTo.c_str(),
                    converted.linkedTo.empty() ? "" : ")");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args = text::utf8Arguments(argc, argv);
    Arguments arguments;
    // Set by the first "--": what follows is an operand even with a leading dash, so "-- -o" reads
    // a file named -o. A lone "-" still means standard input.
    bool optionsEnd = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& argument = args[i];
        if (!optionsEnd && argument == "--") {
            optionsEnd = true;
        } else if (!optionsEnd && argument == "--help") {
            // Acts as soon as it is reached: a bad argument before it ends in a usage error, and
            // arguments after it are not looked at.
            std::printf(kHelp, text::kDefaultFolderHelp);
            return 0;
        } else if (!optionsEnd && argument == "--version") {
            std::printf("%s %s\n", kName, VASTREME_VERSION);
            return 0;
        } else if (!optionsEnd && argument.starts_with("-o")) {
            // -o PATH or -oPATH, as getopt takes them.
            std::string path = argument.substr(2);
            // "-ocodes.txt" carries its path, while "-o codes.txt" takes the next argument, and
            // ++i keeps that from being read again as FILE. The next argument is taken whatever it
            // looks like, which lets "-o -" work.
            if (path.empty() && i + 1 < args.size()) path = args[++i];
            if (path.empty()) return commands::usageError(kName, "option '-o' needs a path");
            // A repeated -o replaces the earlier path.
            arguments.output = path;
        } else if (!optionsEnd && argument.size() > 1 && argument[0] == '-') {
            // The size test above lets a lone "-" pass on as an operand.
            return commands::usageError(kName, "unknown option " + quoted(argument));
        } else if (arguments.input) {
            return commands::usageError(kName, "extra operand " + quoted(argument) +
                                                   ": only one FILE is read");
        } else {
            arguments.input = argument;
        }
    }
    try {
        return run(arguments);
    } catch (const std::exception& error) {
        return commands::failure(kName, error.what());
    }
}
