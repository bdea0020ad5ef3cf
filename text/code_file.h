// Making a glyph code file from UTF-8 text as it is read: each piece's codes
// go to a temporary file at once, so memory stays the same whatever the
// text's length, and the file takes the target's place only when the whole
// text converted. Messages are the command's (text/main.cpp); this reports
// what happened and why.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "commands/target.h"
#include "glyphs/glyph_code_format.h"
#include "text/text_codes.h"

namespace text {

// A file written whole or not at all. Nothing is created before the first
// write: then the folder to make (if any, as mkdir -p), and the target is
// looked at (commands/target.h): a link is followed to where its chain ends.
// A new or regular file gets a temporary file beside it, which commit()
// renames over it, so a link stays a link. A FIFO, a device or a socket, and
// standard output, get an unnamed temporary file in $TMPDIR, which commit()
// copies into it as it is. Without a commit, the temporary file and every
// folder made for it go, and nothing reaches the target. A folder takes no
// write.
class PendingFile {
public:
    // `path` is the target; empty means standard output. `folder`, when
    // given, is made on the first write (the target's own folder).
    explicit PendingFile(std::string path, std::optional<std::string> folder = std::nullopt);
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // Appends. After the first failure it writes nothing more; error() tells.
    void write(std::span<const std::uint8_t> bytes);

    // On disk, then renamed over the target (or copied into it, or to
    // standard output). Returns true, or false with error() set.
    bool commit();

    // The first failure's errno (0: none), and what it was about.
    int error() const { return error_; }
    enum class Failed { Nothing, Folder, TemporaryFile, Target, StandardOutput };
    Failed failed() const { return failed_; }
    // The folder that could not be made, or where the temporary file was tried.
    const std::string& failedFolder() const { return failedFolder_; }
    // Where the target's links led, once it was looked at (the first write
    // or the commit): the file written, or that was to be. target().links is
    // 0 when it is the target itself.
    const commands::Target& target() const { return target_; }

private:
    bool open();
    // Keeps where the target's links lead (each system looks it up its own
    // way); false, failed, when that is a folder or cannot be known.
    bool takeTarget(commands::Target found);
    void fail(Failed what, int error);
    // The unnamed file's bytes copied into `fd`: standard output, or a
    // target that is written to as it is. A failed write is `failed`.
    bool copyTemporaryTo(int fd, Failed failed);
    bool copyToStandardOutput();
    // The commit when the target is a FIFO, a device or a socket: opened as
    // it is (never made, never truncated) and given the unnamed file's bytes.
    bool writeDirectly();

    std::string path_;
    commands::Target target_;
    std::optional<std::string> folder_;
    std::vector<std::string> madeFolders_; // outermost first
    std::string temporary_;                // its name; empty for an unnamed one
    int fd_ = -1;
    bool committed_ = false;
    int error_ = 0;
    Failed failed_ = Failed::Nothing;
    std::string failedFolder_;
};

// Where the codes go as they are made. False when it can take no more (no
// memory for them), which ends the reading.
using CodeSink = std::function<bool(std::span<const std::uint8_t>)>;

// What came of the text read to its end, or to where it stopped.
struct Made {
    std::size_t characters = 0;          // codes made
    std::optional<TextPosition> invalid; // start of the first invalid UTF-8 sequence
    bool tooManyCharacters = false;      // more than the limit read
    bool sinkFull = false;               // the sink took no more
    int readError = 0;                   // errno of a failed read
    bool written = false;                // committed: the file holds the codes
};

// Reads UTF-8 text from `input` until its end, converting each piece as it
// comes and handing its codes to `codes`; characters left out are handed to
// `leftOut` as they are found. The codes are whole only when the result has
// no invalid, tooManyCharacters, sinkFull or readError; `written` stays false.
// Memory stays that of one piece whatever the text's length.
Made convertText(int input, const CodeSink& codes,
                 const std::function<void(const std::vector<LeftOut>&)>& leftOut,
                 std::size_t maxCharacters = glyphs::kMaxGlyphCodes);

// convertText into `output`, committed only when the text was read whole,
// was valid, had at most `maxCharacters` characters and at least one code,
// and every write succeeded; otherwise nothing is written. A failed write
// does not stop the reading, so a bad text is still said to be bad first.
Made makeCodeFile(int input, PendingFile& output,
                  const std::function<void(const std::vector<LeftOut>&)>& leftOut,
                  std::size_t maxCharacters = glyphs::kMaxGlyphCodes);

// What came of converting a named text into a named glyph code file.
struct FileConversion {
    bool written = false;
    std::size_t characters = 0; // codes written
    // Where the output's links led, when it was a link: the file written,
    // or that was to be; empty otherwise.
    std::string linkedTo;
    // Why nothing was written: one sentence naming the file and the cause,
    // lower-case, for a command's "NAME: ..." line or a dialog.
    std::string failure;
};

// The whole conversion a user asks for: the text at `input` ("" for
// standard input, named `inputName` in messages) into `outputPath` ("" for
// standard output), making `folder` first when given. Characters left out
// are handed to `leftOut` as they are found. Nothing is written unless the
// whole text converted.
FileConversion convertTextFile(const std::string& input, const std::string& inputName,
                               const std::string& outputPath, std::optional<std::string> folder,
                               const std::function<void(const std::vector<LeftOut>&)>& leftOut);

} // namespace text
