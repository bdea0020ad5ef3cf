// The window's font and its two hidden controls, as plain objects: they are
// never shown, so they need no native widgets, only their state and actions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A font as a window or control describes it.
struct TFont {
    std::string Name;
    int Charset = 0;         // character set number, e.g. GB2312 = 134
    int Height = 0;          // pixels; negative means character height
    std::uint32_t Color = 0; // 0x00BBGGRR
};

// Lines of UTF-16 text.
using TStrings = std::vector<std::u16string>;

struct TControlGeometry {
    int Left = 0, Top = 0, Width = 0, Height = 0;
};

// A Unicode memo: lines of text with its own font and a vertical scroll bar.
struct TTntMemo {
    TStrings Lines;
    TFont Font;
    TControlGeometry Bounds;
    bool VerticalScrollBar = false;
    bool Visible = false;
    int TabOrder = 0;
    // A hidden memo has nothing to redraw.
    void Repaint() const {}
};

// A push button whose click runs a handler of its owner.
template <class Owner> struct TButton {
    std::string Caption;
    TControlGeometry Bounds;
    bool Visible = false;
    int TabOrder = 0;
    void (Owner::*OnClick)() = nullptr;
    void Click(Owner& owner) const {
        if (OnClick) (owner.*OnClick)();
    }
};
