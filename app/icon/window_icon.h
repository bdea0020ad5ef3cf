// The window icon: the launcher's 64x64 picture (app/icon/64.png) as straight
// RGBA bytes, rows top first, as SDL reads them. The bytes live in
// app/icon/64.rgba, which tools/make-icon writes; the build turns that file
// into the definition of kRgba.
#pragma once

namespace platform::window_icon {
inline constexpr int kSize = 64;
extern const unsigned char kRgba[kSize * kSize * 4];
} // namespace platform::window_icon
