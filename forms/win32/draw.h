// Drawing helpers of the win32 backend: the program's own pictures and the
// canvas that owner-drawn grid cells paint on.
#pragma once

#ifdef _WIN32

#include <windows.h>

#include <string>
#include <string_view>

#include "forms/canvas.h"
#include "forms/controls.h"
#include "forms/picture.h"

namespace forms::win32 {

class Win32Backend;

std::wstring wide(std::string_view cp1252);
COLORREF colorref(Color c);

// Draws `img` into `r` (`proportional`: keeps its shape, centred).
void draw_image(HDC dc, const RECT& r, const Image& img, bool proportional);
// An owner-drawn bitmap button: face, picture of its kind and caption with its access key.
void draw_button(const DRAWITEMSTRUCT& d, const Button& b, HFONT font);

class GdiCanvas : public Canvas {
public:
    GdiCanvas(HDC dc, Win32Backend& backend) : dc_(dc), backend_(backend) {}
    void fill_rect(const Rect& r) override;
    void text_out(int x, int y, std::string_view text) override;

private:
    HDC dc_;
    Win32Backend& backend_;
};

}  // namespace forms::win32

#endif
