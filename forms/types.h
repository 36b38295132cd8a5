// Small value types of the window model: colours, rectangles, fonts, keys,
// modal results. Texts of the model are code page 1252 byte strings.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/short_string.h"

namespace forms {

struct Color {
    std::uint8_t r = 0, g = 0, b = 0;
    constexpr bool operator==(const Color&) const = default;
};

namespace colors {
inline constexpr Color black{0, 0, 0};
inline constexpr Color white{255, 255, 255};
inline constexpr Color navy{0, 0, 128};
inline constexpr Color red{255, 0, 0};
inline constexpr Color yellow{255, 255, 0};
inline constexpr Color sky_blue{166, 202, 240};
inline constexpr Color maroon{128, 0, 0};
inline constexpr Color green{0, 128, 0};
inline constexpr Color money_green{192, 220, 192};
inline constexpr Color silver{192, 192, 192};
inline constexpr Color gray{128, 128, 128};
// The system colours as a classic Windows scheme shows them.
inline constexpr Color button_face{212, 208, 200};
inline constexpr Color window{255, 255, 255};
inline constexpr Color window_text{0, 0, 0};
inline constexpr Color highlight{10, 36, 106};
inline constexpr Color highlight_text{255, 255, 255};
}  // namespace colors

struct Rect {
    int left = 0, top = 0, width = 0, height = 0;
    int right() const { return left + width; }
    int bottom() const { return top + height; }
    bool contains(int x, int y) const { return x >= left && x < right() && y >= top && y < bottom(); }
    bool operator==(const Rect&) const = default;
};

struct Font {
    std::string name = "MS Sans Serif";  // code page 1252
    int height = 11;                     // pixels (cell height of the characters)
    bool bold = false;
    bool italic = false;
    bool strike_out = false;
    Color color = colors::window_text;
    bool operator==(const Font&) const = default;
};

// Texts are code page 1252 bytes. A source literal with umlauts must go
// through base::utf8_literal (or ShortString::from_utf8) first.
struct TextArg {
    std::string_view v;
    TextArg(std::string_view s) : v(s) {}  // NOLINT: implicit by design
    TextArg(const char* s) : v(s) {}       // NOLINT
    TextArg(const std::string& s) : v(s) {}  // NOLINT
    template <std::size_t N>
    TextArg(const base::ShortString<N>& s) : v(s.view()) {}  // NOLINT
};

// Modal results, numbered as the toolkit the windows were designed with.
using ModalResult = int;
namespace mr {
inline constexpr ModalResult none = 0;
inline constexpr ModalResult ok = 1;
inline constexpr ModalResult cancel = 2;
inline constexpr ModalResult abort = 3;
inline constexpr ModalResult retry = 4;
inline constexpr ModalResult ignore = 5;
inline constexpr ModalResult yes = 6;
inline constexpr ModalResult no = 7;
}  // namespace mr
// "ok", "cancel", ... or the number for the transcript.
std::string modal_result_name(ModalResult r);

// Virtual key codes (the Windows values).
namespace vk {
inline constexpr std::uint16_t back = 0x08;
inline constexpr std::uint16_t tab = 0x09;
inline constexpr std::uint16_t enter = 0x0D;
inline constexpr std::uint16_t shift = 0x10;
inline constexpr std::uint16_t escape = 0x1B;
inline constexpr std::uint16_t space = 0x20;
inline constexpr std::uint16_t prior = 0x21;
inline constexpr std::uint16_t next = 0x22;
inline constexpr std::uint16_t end = 0x23;
inline constexpr std::uint16_t home = 0x24;
inline constexpr std::uint16_t left = 0x25;
inline constexpr std::uint16_t up = 0x26;
inline constexpr std::uint16_t right = 0x27;
inline constexpr std::uint16_t down = 0x28;
inline constexpr std::uint16_t del = 0x2E;
inline constexpr std::uint16_t f1 = 0x70;
}  // namespace vk

// A key event handed to OnKeyDown / OnKeyUp handlers. Setting `key` to 0
// consumes it: neither the controls nor the keyboard rules see it then.
struct KeyEvent {
    std::uint16_t key = 0;
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    bool up = false;  // true for the key-up event
};

enum class Alignment { left, center, right };
enum class VAlignment { top, center, bottom };

}  // namespace forms
