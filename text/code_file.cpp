// The read-convert-write loop that fills a glyph code file piece by piece,
// and the appending to it. Making, committing and removing the file written
// whole or not at all are the system's business (code_file_posix.cpp,
// code_file_win32.cpp).
#include "text/code_file.h"

#include <unistd.h> // read() and lseek(), which the C runtime has on Windows too

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "commands/command.h"
#include "text/gb_encoder.h"
#include "text/system.h"

namespace text {

// Touches no file: the folder, the target and the temporary file wait for the first write or the
// commit. target_.path starts as the given path, so target() has a name to tell before any link is
// followed; it is read from path_ because `path` has been moved from by then.
PendingFile::PendingFile(std::string path, std::optional<std::string> folder)
    : path_(std::move(path)), folder_(std::move(folder)) {
    target_.path = path_;
}

// The target is kept before it is judged, so target() can still say where the links led after a
// refusal. A regular, new or special file passes; the callers tell those apart by kind.
bool PendingFile::takeTarget(commands::Target found) {
    target_ = std::move(found);
    if (target_.kind == commands::Target::Kind::Unknown) {
        fail(Failed::Target, target_.error);
        return false;
    }
    if (target_.kind == commands::Target::Kind::Folder) {
        fail(Failed::Target, EISDIR);
        return false;
    }
    return true;
}

// Overwrites whatever was there. That the first failure is the one told rests on write() and
// commit() doing nothing more once error_ is not 0.
void PendingFile::fail(Failed what, int error) {
    failed_ = what;
    error_ = error;
}

// committed_ has no file to keep here, the temporary one having no name, but it stops the
// destructor from removing the folders made.
bool PendingFile::copyToStandardOutput() {
    binaryStandardOutput();
    if (!copyTemporaryTo(1, Failed::StandardOutput)) return false;
    committed_ = true;
    return true;
}

bool PendingFile::copyTemporaryTo(int fd, Failed failed) {
    std::vector<std::uint8_t> piece(std::size_t{1} << 16);
    // The writes left the offset at the end of the file. Without going back to 0 the first read
    // would return 0, and an empty copy would pass for success.
    if (::lseek(fd_, 0, SEEK_SET) != 0) {
        fail(Failed::TemporaryFile, errno);
        return false;
    }
    for (;;) {
        const auto got = ::read(fd_, piece.data(), piece.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            fail(Failed::TemporaryFile, errno);
            return false;
        }
        if (got == 0) break;
        // The two sides fail under different names: a bad read is the temporary file's, a bad
        // write is what the caller passed as `failed`. `fd` stays open either way, for the caller
        // to close.
        if (!commands::writeAll(fd, piece.data(), static_cast<std::size_t>(got))) {
            fail(failed, errno);
            return false;
        }
    }
    return true;
}

void PendingFile::write(std::span<const std::uint8_t> bytes) {
    // open() has already recorded its own failure, so it is not told again here, and later calls
    // stop at error_.
    if (error_ != 0 || (fd_ < 0 && !open())) return;
    // A temporary file with no name is the program's own; one beside the
    // target is the target's, and what stops it (a full disk) stops the target.
    if (!commands::writeAll(fd_, bytes.data(), bytes.size()))
        fail(temporary_.empty() ? Failed::TemporaryFile : Failed::Target, errno);
}

Made convertText(int input, const CodeSink& codes,
                 const std::function<void(const std::vector<LeftOut>&)>& leftOut,
                 std::size_t maxCharacters) {
    Made made;
    GbEncoder encoder;
    TextConverter converter(encoder, maxCharacters);
    std::size_t bytes = 0;
    // Empty pieces never reach the sink, so a text that gives no codes opens no output. Bytes are
    // counted before the sink answers, so a refused piece is in the count too.
    const auto hand = [&](const std::vector<std::uint8_t>& taken) {
        if (taken.empty()) return true;
        bytes += taken.size();
        return codes(taken);
    };
    std::vector<std::uint8_t> piece(std::size_t{1} << 16), codesMade;
    for (;;) {
        const ssize_t got = ::read(input, piece.data(), piece.size());
        if (got < 0 && errno == EINTR) continue;
        // An error and the end of the text both leave the loop; readError tells them apart below,
        // where an error returns before finish() can treat the part read as the whole text.
        if (got < 0) made.readError = errno;
        if (got <= 0) break;
        const bool going = converter.feed({piece.data(), static_cast<std::size_t>(got)});
        // Handed on before `going` is looked at, so what was left out of the last piece is still
        // told when the text turns out bad.
        leftOut(converter.takeLeftOut());
        if (!going) break; // the codes will not be kept: the last ones need not be handed on
        converter.takeBytes(codesMade);
        if (!hand(codesMade)) {
            made.sinkFull = true;
            made.characters = bytes / 2;
            return made;
        }
    }
    if (made.readError != 0) return made;
    const TextCodes rest = converter.finish();
    leftOut(rest.leftOut);
    made.invalid = rest.invalid;
    made.tooManyCharacters = rest.tooManyCharacters;
    if (made.invalid || made.tooManyCharacters) return made;
    made.sinkFull = !hand(rest.bytes);
    // Each code is two bytes: 6 bytes handed on make 3 characters. It must follow the last hand(),
    // which adds to `bytes`.
    made.characters = bytes / 2;
    return made;
}

Made makeCodeFile(int input, PendingFile& output,
                  const std::function<void(const std::vector<LeftOut>&)>& leftOut,
                  std::size_t maxCharacters) {
    Made made = convertText(
        input,
        [&](std::span<const std::uint8_t> codes) {
            output.write(codes);
            return true; // a failed write is told at the commit
        },
        leftOut, maxCharacters);
    if (made.readError != 0 || made.invalid || made.tooManyCharacters) return made;
    // commit() would make an empty file if nothing had been written, so a text without codes must
    // not reach it. Uncommitted, `output` clears up after itself when it is destroyed.
    if (made.characters > 0) made.written = output.commit();
    return made;
}

FileConversion convertTextFile(const std::string& input, const std::string& inputName,
                               const std::string& outputPath, std::optional<std::string> folder,
                               const std::function<void(const std::vector<LeftOut>&)>& leftOut) {
    using commands::quoted;
    FileConversion result;
    const int inputFd = openInput(input);
    if (inputFd < 0) {
        result.failure = "cannot read " + quoted(inputName) + ": " + std::strerror(errno);
        return result;
    }
    // The codes go to a temporary file as they are made; it becomes the
    // output only once the whole text has converted.
    PendingFile output(outputPath, std::move(folder));
    const Made made = makeCodeFile(inputFd, output, leftOut);
    closeInput(inputFd);
    result.characters = made.characters;
    result.written = made.written;
    if (output.target().links > 0) result.linkedTo = output.target().path;
    // The text's faults are asked about before the output's, since both can be there: with a full
    // disk and a bad byte further on, the message is about the byte.
    if (made.readError != 0) {
        result.failure = "cannot read " + quoted(inputName) + ": " + std::strerror(made.readError);
    } else if (made.invalid) {
        const TextPosition& at = *made.invalid;
        result.failure = inputName + ":" + std::to_string(at.line) + ":" +
                         std::to_string(at.column) + ": invalid UTF-8 at byte offset " +
                         std::to_string(at.offset) + "; nothing written";
    } else if (made.tooManyCharacters) {
        result.failure = inputName + ": more than " + std::to_string(glyphs::kMaxGlyphCodes) +
                         " characters, too many for a glyph code file; nothing written";
    } else if (made.characters == 0) {
        result.failure = inputName + ": no character left to write; nothing written";
    } else if (!made.written) {
        const std::string reason = std::strerror(output.error());
        switch (output.failed()) {
        case PendingFile::Failed::Folder:
            result.failure =
                "cannot create folder " + quoted(output.failedFolder()) + ": " + reason;
            break;
        case PendingFile::Failed::TemporaryFile:
            result.failure =
                "cannot write a temporary file in " + quoted(output.failedFolder()) + ": " + reason;
            break;
        case PendingFile::Failed::StandardOutput:
            result.failure = "cannot write standard output: " + reason;
            break;
        // Failed::Target comes here. The link's end is named too, as in: cannot write "a" (a link
        // to "b"): reason.
        default:
            result.failure =
                "cannot write " + quoted(outputPath) +
                (result.linkedTo.empty() ? "" : " (a link to " + quoted(result.linkedTo) + ")") +
                ": " + reason;
        }
    }
    return result;
}

} // namespace text
