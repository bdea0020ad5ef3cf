// The read-convert-write loop that fills a glyph code file piece by piece,
// and the appending to it. Making, committing and removing the file written
// whole or not at all are the system's business (code_file_posix.cpp,
// code_file_win32.cpp).
#include "text/code_file.h"

#include <unistd.h> // read() and lseek(), which the C runtime has on Windows too

#include <cerrno>
#include <utility>

#include "commands/command.h"
#include "text/gb_encoder.h"
#include "text/system.h"

namespace text {

PendingFile::PendingFile(std::string path, std::optional<std::string> folder)
    : path_(std::move(path)), folder_(std::move(folder)) {}

void PendingFile::fail(Failed what, int error) {
    failed_ = what;
    error_ = error;
}

bool PendingFile::copyToStandardOutput() {
    std::vector<std::uint8_t> piece(std::size_t{1} << 16);
    if (::lseek(fd_, 0, SEEK_SET) != 0) {
        fail(Failed::TemporaryFile, errno);
        return false;
    }
    binaryStandardOutput();
    for (;;) {
        const auto got = ::read(fd_, piece.data(), piece.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            fail(Failed::TemporaryFile, errno);
            return false;
        }
        if (got == 0) break;
        if (!commands::writeAll(1, piece.data(), static_cast<std::size_t>(got))) {
            fail(Failed::StandardOutput, errno);
            return false;
        }
    }
    committed_ = true;
    return true;
}

void PendingFile::write(std::span<const std::uint8_t> bytes) {
    if (error_ != 0 || (fd_ < 0 && !open())) return;
    if (!commands::writeAll(fd_, bytes.data(), bytes.size()))
        fail(path_.empty() ? Failed::TemporaryFile : Failed::Target, errno);
}

Made convertText(int input, const CodeSink& codes,
                 const std::function<void(const std::vector<LeftOut>&)>& leftOut,
                 std::size_t maxCharacters) {
    Made made;
    GbEncoder encoder;
    TextConverter converter(encoder, maxCharacters);
    std::size_t bytes = 0;
    const auto hand = [&](const std::vector<std::uint8_t>& taken) {
        if (taken.empty()) return true;
        bytes += taken.size();
        return codes(taken);
    };
    std::vector<std::uint8_t> piece(std::size_t{1} << 16), codesMade;
    for (;;) {
        const ssize_t got = ::read(input, piece.data(), piece.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) made.readError = errno;
        if (got <= 0) break;
        const bool going = converter.feed({piece.data(), static_cast<std::size_t>(got)});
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
    if (made.characters > 0) made.written = output.commit();
    return made;
}

} // namespace text
