#ifdef _WIN32

#include "forms/win32/draw.h"

#include <algorithm>
#include <vector>

#include "base/cp1252.h"
#include "forms/win32/win32_backend.h"

namespace forms::win32 {

std::wstring wide(std::string_view cp1252) {
    std::u16string u = base::cp1252_to_utf16(cp1252);
    return std::wstring(u.begin(), u.end());
}

COLORREF colorref(Color c) { return RGB(c.r, c.g, c.b); }

namespace {

// GDI objects chosen for one drawing and given back afterwards.
struct Tools {
    HDC dc;
    HGDIOBJ old_pen, old_brush, old_font;
    HPEN pen;
    HBRUSH br;
    HFONT font = nullptr;
    Tools(HDC d, Color line, Color fill, int width = 1)
        : dc(d),
          pen(CreatePen(PS_SOLID, width, colorref(line))),
          br(CreateSolidBrush(colorref(fill))) {
        old_pen = SelectObject(dc, pen);
        old_brush = SelectObject(dc, br);
        old_font = nullptr;
    }
    void text(const RECT& r, std::wstring_view t, int height, Color color, bool bold = true) {
        if (!font) {
            font = CreateFontW(-height, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                               OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH,
                               L"Arial");
            old_font = SelectObject(dc, font);
        }
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, colorref(color));
        RECT rr = r;
        DrawTextW(dc, t.data(), static_cast<int>(t.size()), &rr, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    ~Tools() {
        SelectObject(dc, old_pen);
        SelectObject(dc, old_brush);
        if (font) {
            SelectObject(dc, old_font);
            DeleteObject(font);
        }
        DeleteObject(pen);
        DeleteObject(br);
    }
};

RECT inset(const RECT& r, int d) { return {r.left + d, r.top + d, r.right - d, r.bottom - d}; }

}  // namespace

void draw_image(HDC dc, const RECT& area, const Image& img, bool proportional) {
    if (img.kind == ImageKind::none) return;
    RECT r = area;
    int w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0) return;
    if (proportional && img.kind != ImageKind::banner && img.kind != ImageKind::tree) {
        int s = std::min(w, h);
        r.left += (w - s) / 2;
        r.top += (h - s) / 2;
        r.right = r.left + s;
        r.bottom = r.top + s;
        w = h = s;
    }
    int s = std::min(w, h);
    std::wstring letters = wide(img.letters);
    switch (img.kind) {
        case ImageKind::emblem: {
            Tools t(dc, img.fore, img.back, std::max(1, s / 24));
            RECT c = inset(r, std::max(1, s / 16));
            Ellipse(dc, c.left, c.top, c.right, c.bottom);
            t.text(c, letters, std::max(6, s * 2 / (letters.size() > 2 ? 7 : 5)), img.fore);
            break;
        }
        case ImageKind::question:
        case ImageKind::info: {
            Tools t(dc, Color{0, 0, 128}, Color{40, 90, 200}, std::max(1, s / 24));
            RECT c = inset(r, std::max(2, s / 8));
            Ellipse(dc, c.left, c.top, c.right, c.bottom);
            t.text(c, img.kind == ImageKind::question ? L"?" : L"i", std::max(8, s * 3 / 5), colors::white);
            break;
        }
        case ImageKind::error: {
            Tools t(dc, Color{128, 0, 0}, Color{255, 210, 0}, std::max(1, s / 24));
            RECT c = inset(r, std::max(2, s / 8));
            POINT p[3] = {{(c.left + c.right) / 2, c.top}, {c.right, c.bottom}, {c.left, c.bottom}};
            Polygon(dc, p, 3);
            RECT lower{c.left, c.top + (c.bottom - c.top) / 4, c.right, c.bottom};
            t.text(lower, L"!", std::max(8, s / 2), colors::black);
            break;
        }
        case ImageKind::help: {
            Tools t(dc, Color{0, 80, 0}, Color{60, 150, 60}, std::max(1, s / 24));
            RECT c = inset(r, std::max(2, s / 8));
            RoundRect(dc, c.left, c.top, c.right, c.bottom, s / 5, s / 5);
            MoveToEx(dc, (c.left + c.right) / 2, c.top, nullptr);
            LineTo(dc, (c.left + c.right) / 2, c.bottom);
            t.text(c, L"?", std::max(8, s / 2), colors::white);
            break;
        }
        case ImageKind::tree: {
            // A folder with its five subfolders, above the caption band.
            Tools t(dc, img.back, img.fore);
            const int band = letters.empty() ? 0 : h / 5;
            const int bw = std::max(8, w / 3);
            const int x0 = r.left + w / 10, y0 = r.top + h / 12;
            const int step = std::max(4, static_cast<int>(r.bottom - band - y0) / 6);
            const int bh = std::max(3, std::min(h / 9, step - 4));
            Rectangle(dc, x0, y0, x0 + bw, y0 + bh);
            const int xl = x0 + bw / 4;
            int last = y0;
            for (int i = 1; i <= 5; ++i) {
                const int y = y0 + i * step;
                if (y + bh > r.bottom - band) break;
                MoveToEx(dc, xl, y + bh / 2, nullptr);
                LineTo(dc, xl + bw / 2, y + bh / 2);
                Rectangle(dc, xl + bw / 2, y, xl + bw / 2 + bw, y + bh);
                last = y;
            }
            if (last > y0) {
                MoveToEx(dc, xl, y0 + bh, nullptr);
                LineTo(dc, xl, last + bh / 2);
            }
            if (!letters.empty()) {
                RECT lr{r.left, r.bottom - band, r.right, r.bottom};
                t.text(lr, letters, std::max(8, h / 10), img.back);
            }
            break;
        }
        case ImageKind::banner: {
            Tools t(dc, img.back, img.back);
            Rectangle(dc, r.left, r.top, r.right, r.bottom);
            t.text(r, letters, std::max(8, h * 2 / 3), img.fore);
            break;
        }
        case ImageKind::drive: {
            Tools t(dc, colors::black, colors::silver);
            RECT c = inset(r, std::max(1, s / 8));
            int mid = (c.top + c.bottom) / 2;
            Rectangle(dc, c.left, c.top + (c.bottom - c.top) / 4, c.right, c.bottom - (c.bottom - c.top) / 4);
            MoveToEx(dc, c.left + s / 8, mid, nullptr);
            LineTo(dc, c.right - s / 3, mid);
            break;
        }
        case ImageKind::check: {
            Tools t(dc, Color{0, 128, 0}, Color{0, 128, 0}, std::max(2, s / 8));
            MoveToEx(dc, r.left + s / 6, r.top + s / 2, nullptr);
            LineTo(dc, r.left + s * 2 / 5, r.top + s * 3 / 4);
            LineTo(dc, r.left + s * 5 / 6, r.top + s / 4);
            break;
        }
        case ImageKind::cross: {
            Tools t(dc, Color{192, 0, 0}, Color{192, 0, 0}, std::max(2, s / 8));
            MoveToEx(dc, r.left + s / 4, r.top + s / 4, nullptr);
            LineTo(dc, r.left + s * 3 / 4, r.top + s * 3 / 4);
            MoveToEx(dc, r.left + s * 3 / 4, r.top + s / 4, nullptr);
            LineTo(dc, r.left + s / 4, r.top + s * 3 / 4);
            break;
        }
        case ImageKind::stop: {
            // A ring with a bar: "no".
            Tools t(dc, Color{192, 0, 0}, Color{192, 0, 0}, std::max(2, s / 8));
            SelectObject(dc, GetStockObject(NULL_BRUSH));
            RECT c = inset(r, std::max(1, s / 8));
            Ellipse(dc, c.left, c.top, c.right, c.bottom);
            MoveToEx(dc, c.left + (c.right - c.left) / 6, c.top + (c.bottom - c.top) / 6, nullptr);
            LineTo(dc, c.right - (c.right - c.left) / 6, c.bottom - (c.bottom - c.top) / 6);
            SelectObject(dc, t.br);
            break;
        }
        case ImageKind::door: {
            // A door frame with the door swung open: "close".
            Tools t(dc, Color{0, 0, 128}, Color{120, 80, 40}, std::max(1, s / 12));
            RECT c = inset(r, std::max(1, s / 8));
            const int w3 = (c.right - c.left) / 3;
            SelectObject(dc, GetStockObject(NULL_BRUSH));
            Rectangle(dc, c.left, c.top, c.right - w3, c.bottom);
            SelectObject(dc, t.br);
            POINT leaf[4] = {{c.right - w3, c.top}, {c.right, c.top + (c.bottom - c.top) / 6}, {c.right, c.bottom},
                             {c.right - w3, c.bottom}};
            Polygon(dc, leaf, 4);
            break;
        }
        case ImageKind::none:
            break;
    }
}

void draw_button(const DRAWITEMSTRUCT& d, const Button& b, HFONT font) {
    HDC dc = d.hDC;
    RECT r = d.rcItem;
    const bool pushed = (d.itemState & ODS_SELECTED) != 0;
    const bool focused = (d.itemState & ODS_FOCUS) != 0;
    const bool enabled = b.enabled() && (d.itemState & ODS_DISABLED) == 0;
    HBRUSH face = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
    FillRect(dc, &r, face);
    DeleteObject(face);
    // The default or focused button carries the dark outer frame, as push buttons do.
    if (b.is_default() || focused) {
        HBRUSH black = CreateSolidBrush(RGB(0, 0, 0));
        FrameRect(dc, &r, black);
        DeleteObject(black);
        r = inset(r, 1);
    }
    DrawFrameControl(dc, &r, DFC_BUTTON, DFCS_BUTTONPUSH | (pushed ? DFCS_PUSHED : 0));

    // Picture and caption side by side, centred together; pressed, both move by a pixel.
    const std::wstring caption = wide(b.caption());
    HGDIOBJ old_font = SelectObject(dc, font);
    RECT tr{0, 0, 0, 0};
    DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &tr, DT_CALCRECT | DT_SINGLELINE);
    const int height = r.bottom - r.top;
    const int g = std::max(8, std::min(18, height - 10));
    const Image glyph = b.shown_glyph();
    const int gap = glyph.kind == ImageKind::none || caption.empty() ? 0 : 6;
    const int gw = glyph.kind == ImageKind::none ? 0 : g;
    const int total = gw + gap + (tr.right - tr.left);
    const int shift = pushed ? 1 : 0;
    int x = r.left + ((r.right - r.left) - total) / 2 + shift;
    const int cy = r.top + height / 2 + shift;
    if (gw) {
        RECT gr{x, cy - g / 2, x + g, cy - g / 2 + g};
        if (enabled) {
            draw_image(dc, gr, glyph, true);
        } else {
            // A disabled button shows its picture as a grey silhouette, etched
            // like its caption: drawn aside on the face colour, then every
            // pixel that is not face is put down in grey (white one pixel lower right).
            const COLORREF face = GetSysColor(COLOR_BTNFACE);
            HDC mem = CreateCompatibleDC(dc);
            HBITMAP bmp = CreateCompatibleBitmap(dc, g, g);
            HGDIOBJ old_bmp = SelectObject(mem, bmp);
            RECT all{0, 0, g, g};
            HBRUSH face_brush = CreateSolidBrush(face);
            FillRect(mem, &all, face_brush);
            DeleteObject(face_brush);
            draw_image(mem, all, glyph, true);
            const COLORREF lit = GetSysColor(COLOR_BTNHIGHLIGHT), grey = GetSysColor(COLOR_GRAYTEXT);
            for (int pass = 0; pass < 2; ++pass)
                for (int py = 0; py < g; ++py)
                    for (int px = 0; px < g; ++px)
                        if (GetPixel(mem, px, py) != face)
                            SetPixel(dc, gr.left + px + (pass == 0 ? 1 : 0), gr.top + py + (pass == 0 ? 1 : 0),
                                     pass == 0 ? lit : grey);
            SelectObject(mem, old_bmp);
            DeleteObject(bmp);
            DeleteDC(mem);
        }
        x += gw + gap;
    }
    SetBkMode(dc, TRANSPARENT);
    RECT text{x, r.top + shift, x + (tr.right - tr.left) + 1, r.bottom + shift};
    if (!enabled) {
        RECT lit = text;
        OffsetRect(&lit, 1, 1);
        SetTextColor(dc, GetSysColor(COLOR_BTNHIGHLIGHT));
        DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &lit, DT_SINGLELINE | DT_VCENTER);
        SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    } else {
        SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    }
    DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &text, DT_SINGLELINE | DT_VCENTER);
    SelectObject(dc, old_font);
    if (focused && enabled) {
        RECT fr = inset(r, 3);
        DrawFocusRect(dc, &fr);
    }
}

void GdiCanvas::fill_rect(const Rect& r) {
    RECT rr{r.left, r.top, r.right(), r.bottom()};
    FillRect(dc_, &rr, backend_.brush(brush));
}

void GdiCanvas::text_out(int x, int y, std::string_view text) {
    HGDIOBJ old = SelectObject(dc_, backend_.font(font));
    SetBkMode(dc_, TRANSPARENT);
    SetTextColor(dc_, colorref(font.color));
    std::wstring w = wide(text);
    TextOutW(dc_, x, y, w.c_str(), static_cast<int>(w.size()));
    SelectObject(dc_, old);
}

}  // namespace forms::win32

#endif
