// The typeface in the browser: there is no font lookup, only the one face the
// site ships (AR PL SungtiL GB), which the page fetches and writes into the
// module's files. The request names that file; a name that is no file falls
// back to face.ttf in the current folder, where the page writes it.
#include "glyphs/typeface.h"

#include <system_error>

namespace glyphs {

Typeface findTypeface(const FontRequest& request) {
    std::error_code unknown;
    const std::filesystem::path file =
        std::filesystem::is_regular_file(request.name, unknown) ? request.name : "face.ttf";
    if (!std::filesystem::is_regular_file(file, unknown))
        throw TypefaceMissing("The page has no typeface: its face file, " + file.string() +
                              ", did not load");
    return Typeface{file, 0, "AR PL SungtiL GB"};
}

} // namespace glyphs
