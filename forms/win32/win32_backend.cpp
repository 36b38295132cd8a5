#ifdef _WIN32

#include "forms/win32/win32_backend.h"

#include <commctrl.h>

#include <algorithm>

#include "base/cp1252.h"
#include "forms/win32/draw.h"

namespace forms::win32 {

namespace {

const wchar_t* const form_class = L"KorveltForm";
const wchar_t* const form_class_property = L"KorveltFormClass";
const wchar_t* const control_class = L"KorveltControl";
const wchar_t* const timer_class = L"KorveltTimers";

Win32Backend* g_backend = nullptr;  // the window procedures' way back; one screen per process

template <class T>
T* user_data(HWND h) {
    return reinterpret_cast<T*>(GetWindowLongPtrW(h, GWLP_USERDATA));
}

HWND hwnd_of(const void* peer) { return static_cast<HWND>(const_cast<void*>(peer)); }

DWORD form_style(const Form& f, bool is_main) {
    DWORD s = WS_CAPTION | WS_CLIPCHILDREN;
    if (f.border_style() == BorderStyle::single) s |= WS_SYSMENU | (is_main ? WS_MINIMIZEBOX : 0);
    return s;
}
// Buttons with a picture are drawn by the program; the others are plain push buttons.
DWORD button_type(const Button& b) {
    if (b.shown_glyph().kind != ImageKind::none) return BS_OWNERDRAW;
    return b.is_default() ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
}

DWORD form_ex_style(bool is_main) { return WS_EX_WINDOWEDGE | WS_EX_DLGMODALFRAME | (is_main ? WS_EX_APPWINDOW : 0); }

std::string narrow(const std::wstring& w) {
    std::string out;
    std::u16string u(w.begin(), w.end());
    if (!base::utf16_to_cp1252(u, out)) {
        // A character the program cannot keep becomes '?', as the ANSI calls would make it.
        out.clear();
        for (wchar_t ch : w) {
            std::string one;
            std::u16string s(1, static_cast<char16_t>(ch));
            out += base::utf16_to_cp1252(s, one) ? one : std::string("?");
        }
    }
    return out;
}

std::wstring window_text(HWND h) {
    int n = GetWindowTextLengthW(h);
    std::wstring w(static_cast<std::size_t>(n) + 1, L'\0');
    GetWindowTextW(h, w.data(), n + 1);
    w.resize(static_cast<std::size_t>(n));
    return w;
}

// Lone carriage returns end lines too, as the program writes help texts.
std::wstring line_breaks(std::wstring w) {
    std::wstring out;
    for (std::size_t i = 0; i < w.size(); ++i) {
        out += w[i];
        if (w[i] == L'\r' && (i + 1 >= w.size() || w[i + 1] != L'\n')) out += L'\n';
    }
    return out;
}

void draw_text_in(HDC dc, HFONT font, const Rect& b, const std::string& text, Color color, Alignment a, VAlignment v,
                  bool wrap, bool auto_size) {
    HGDIOBJ old = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, colorref(color));
    std::wstring w = line_breaks(wide(text));
    UINT flags = DT_NOPREFIX | DT_EXPANDTABS;
    flags |= a == Alignment::center ? DT_CENTER : a == Alignment::right ? DT_RIGHT : DT_LEFT;
    RECT r{b.left, b.top, b.right(), b.bottom()};
    if (auto_size) {
        RECT m{0, 0, 0, 0};
        DrawTextW(dc, w.c_str(), static_cast<int>(w.size()), &m, flags | DT_CALCRECT);
        r.right = r.left + m.right;
        r.bottom = r.top + m.bottom;
        flags |= DT_NOCLIP;
    } else if (wrap) {
        flags |= DT_WORDBREAK;
        if (v != VAlignment::top) {
            RECT m = r;
            DrawTextW(dc, w.c_str(), static_cast<int>(w.size()), &m, flags | DT_CALCRECT);
            int room = (r.bottom - r.top) - (m.bottom - m.top);
            if (room > 0) r.top += v == VAlignment::center ? room / 2 : room;
        }
    } else {
        bool multi = w.find(L'\n') != std::wstring::npos;
        if (!multi) {
            flags |= DT_SINGLELINE;
            if (v == VAlignment::center) flags |= DT_VCENTER;
            if (v == VAlignment::bottom) flags |= DT_BOTTOM;
        }
    }
    DrawTextW(dc, w.c_str(), static_cast<int>(w.size()), &r, flags);
    SelectObject(dc, old);
}

void paint_form(HDC dc, const RECT& all, Form& f, Win32Backend& b) {
    FillRect(dc, &all, b.brush(f.color()));
    for (Control* c : f.controls()) {
        if (!c->visible()) continue;
        const Rect& r = c->bounds();
        Color text_color = c->enabled() ? c->font().color : colors::gray;
        switch (c->kind()) {
            case ControlKind::label: {
                auto* l = static_cast<Label*>(c);
                if (!l->transparent()) {
                    RECT rr{r.left, r.top, r.right(), r.bottom()};
                    FillRect(dc, &rr, b.brush(l->has_color() ? l->color() : f.color()));
                }
                draw_text_in(dc, b.font(l->font()), r, l->text(), text_color, l->alignment(), l->layout(),
                             l->word_wrap(), l->auto_size());
                break;
            }
            case ControlKind::static_text: {
                auto* t = static_cast<StaticText*>(c);
                if (t->has_color()) {
                    RECT rr{r.left, r.top, r.right(), r.bottom()};
                    FillRect(dc, &rr, b.brush(t->color()));
                }
                draw_text_in(dc, b.font(t->font()), r, t->text(), text_color, t->alignment(), VAlignment::top, true,
                             false);
                break;
            }
            case ControlKind::picture: {
                auto* p = static_cast<Picture*>(c);
                RECT rr{r.left, r.top, r.right(), r.bottom()};
                if (!p->transparent() && p->has_color()) FillRect(dc, &rr, b.brush(p->color()));
                draw_image(dc, rr, p->image(), p->scaling() != Scaling::stretch);
                break;
            }
            default:
                break;
        }
    }
}

// The grid's scroll bars as the model asks for them, with its rows and its
// sideways position.
void update_grid_scroll(HWND h, const StringGrid& g) {
    const bool want_v = g.scroll_bars() == ScrollBars::vertical || g.scroll_bars() == ScrollBars::both;
    const bool want_h = g.scroll_bars() == ScrollBars::horizontal || g.scroll_bars() == ScrollBars::both;
    const LONG_PTR style = GetWindowLongPtrW(h, GWL_STYLE);
    if (((style & WS_VSCROLL) != 0) != want_v) ShowScrollBar(h, SB_VERT, want_v);
    if (((style & WS_HSCROLL) != 0) != want_h) ShowScrollBar(h, SB_HORZ, want_h);
    if (want_v) {
        SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL};
        si.nMin = g.fixed_rows();
        si.nMax = std::max(g.fixed_rows(), g.row_count() - 1);
        si.nPage = static_cast<UINT>(std::max(1, g.visible_row_count()));
        si.nPos = g.top_row();
        SetScrollInfo(h, SB_VERT, &si, TRUE);
    }
    if (want_h) {
        SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL};
        si.nMin = 0;
        si.nMax = std::max(0, g.total_width() - 1);
        si.nPage = static_cast<UINT>(std::max(1, g.client_width()));
        si.nPos = g.scroll_x();
        SetScrollInfo(h, SB_HORZ, &si, TRUE);
    }
}

void paint_grid(HDC dc, const RECT& cr, StringGrid& g, Win32Backend& b) {
    FillRect(dc, &cr, b.brush(g.color()));
    GdiCanvas canvas(dc, b);
    g.paint(canvas);
    if (g.grid_lines()) {
        HPEN pen = CreatePen(PS_SOLID, 1, colorref(colors::silver));
        HGDIOBJ old = SelectObject(dc, pen);
        for (int row = 0; row < g.row_count(); ++row)
            for (int col = 0; col < g.col_count(); ++col) {
                Rect r = g.cell_rect(col, row);
                if (r.width <= 0) continue;
                MoveToEx(dc, r.right(), r.top, nullptr);
                LineTo(dc, r.right(), r.bottom());
                LineTo(dc, r.left - 1, r.bottom());
            }
        SelectObject(dc, old);
        DeleteObject(pen);
    }
}

void paint_radio(HDC dc, const RECT& cr, RadioGroup& g, Win32Backend& b, bool has_focus) {
    Color back = g.has_color() ? g.color() : g.form().color();
    FillRect(dc, &cr, b.brush(back));
    HGDIOBJ old = SelectObject(dc, b.font(g.font()));
    TEXTMETRICW tm;
    GetTextMetricsW(dc, &tm);
    RECT frame{0, tm.tmHeight / 2, cr.right, cr.bottom};
    DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, colorref(back));
    SetTextColor(dc, colorref(g.enabled() ? g.font().color : colors::gray));
    std::wstring cap = wide(g.caption());
    if (!cap.empty()) TextOutW(dc, 8, 0, cap.c_str(), static_cast<int>(cap.size()));
    SetBkMode(dc, TRANSPARENT);
    for (int i = 0; i < static_cast<int>(g.items().size()); ++i) {
        Rect ir = g.item_rect(i);
        ir.left -= g.left();
        ir.top -= g.top();
        int box = std::min(13, ir.height);
        RECT br{ir.left, ir.top + (ir.height - box) / 2, ir.left + box, ir.top + (ir.height - box) / 2 + box};
        UINT state = DFCS_BUTTONRADIO | (i == g.item_index() ? DFCS_CHECKED : 0) | (g.enabled() ? 0 : DFCS_INACTIVE);
        DrawFrameControl(dc, &br, DFC_BUTTON, state);
        std::wstring t = wide(g.items()[static_cast<std::size_t>(i)]);
        RECT tr{ir.left + box + 4, ir.top, ir.right(), ir.bottom()};
        DrawTextW(dc, t.c_str(), static_cast<int>(t.size()), &tr, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        bool focus_here = has_focus && (i == g.item_index() || (g.item_index() < 0 && i == 0));
        if (focus_here) {
            RECT fr{tr.left - 1, tr.top + 2, tr.right, tr.bottom - 2};
            DrawFocusRect(dc, &fr);
        }
    }
    SelectObject(dc, old);
}

// Painting through a memory bitmap, so that grids and radio groups do not flicker.
template <class Paint>
void buffered_paint(HWND h, Paint paint) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    RECT cr;
    GetClientRect(h, &cr);
    HDC mem = CreateCompatibleDC(dc);
    HBITMAP bmp = CreateCompatibleBitmap(dc, std::max(1L, cr.right), std::max(1L, cr.bottom));
    HGDIOBJ old = SelectObject(mem, bmp);
    paint(mem, cr);
    BitBlt(dc, 0, 0, cr.right, cr.bottom, mem, 0, 0, SRCCOPY);
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
    EndPaint(h, &ps);
}

LRESULT CALLBACK form_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
        SetWindowLongPtrW(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
        // Tools outside the process (korvelt-windows.exe of scripts/demo) name
        // a window by its form class: a global atom of the name, as a property.
        const auto* created = static_cast<const Form*>(cs->lpCreateParams);
        if (ATOM a = created ? GlobalAddAtomW(wide(created->class_name()).c_str()) : 0)
            SetPropW(h, form_class_property, reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(a)));
    } else if (msg == WM_NCDESTROY) {
        if (auto a = static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(RemovePropW(h, form_class_property))))
            GlobalDeleteAtom(a);
    }
    Form* f = user_data<Form>(h);
    if (!f || !g_backend) return DefWindowProcW(h, msg, wp, lp);
    switch (msg) {
        case WM_PAINT:
            buffered_paint(h, [&](HDC dc, const RECT& cr) { paint_form(dc, cr, *f, *g_backend); });
            return 0;
        case WM_ERASEBKGND:
            return 1;
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN: {
            HDC dc = reinterpret_cast<HDC>(wp);
            SetBkColor(dc, colorref(f->color()));
            return reinterpret_cast<LRESULT>(g_backend->brush(f->color()));
        }
        case WM_COMMAND:
            if (lp) g_backend->command(*f, reinterpret_cast<HWND>(lp), HIWORD(wp));
            return 0;
        case WM_DRAWITEM: {
            auto* d = reinterpret_cast<const DRAWITEMSTRUCT*>(lp);
            Control* c = d && d->CtlType == ODT_BUTTON ? user_data<Control>(d->hwndItem) : nullptr;
            if (!c || c->kind() != ControlKind::button) break;
            draw_button(*d, *static_cast<Button*>(c), g_backend->font(c->font()));
            return TRUE;
        }
        case WM_CLOSE:
            if (f->border_style() == BorderStyle::single) f->close();
            return 0;
        case WM_SYSCOMMAND:
            if ((wp & 0xFFF0) == SC_CLOSE && f->border_style() != BorderStyle::single) return 0;
            break;
        case WM_ACTIVATE:
            if (LOWORD(wp) != WA_INACTIVE) {
                // While a modal window is open, activating a window below it
                // (a click, or the X server's focus) hands the activation on.
                Form* top = g_backend->app().active_form();
                if (top && top != f && top->peer) {
                    HWND th = hwnd_of(top->peer);
                    SetWindowPos(th, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
                    SetActiveWindow(th);
                    return 0;
                }
                Control* c = f->active_control();
                if (c && c->peer && c->can_focus()) SetFocus(hwnd_of(c->peer));
                else SetFocus(h);
                return 0;
            }
            break;
        case WM_SETCURSOR:
            if (g_backend->busy()) {
                SetCursor(LoadCursorW(nullptr, IDC_WAIT));
                return TRUE;
            }
            break;
        default:
            break;
    }
    return DefWindowProcW(h, msg, wp, lp);
}

LRESULT CALLBACK control_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
        SetWindowLongPtrW(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    }
    Control* c = user_data<Control>(h);
    if (!c || !g_backend) return DefWindowProcW(h, msg, wp, lp);
    auto* grid = c->kind() == ControlKind::string_grid ? static_cast<StringGrid*>(c) : nullptr;
    auto* radio = c->kind() == ControlKind::radio_group ? static_cast<RadioGroup*>(c) : nullptr;
    switch (msg) {
        case WM_PAINT:
            buffered_paint(h, [&](HDC dc, const RECT& cr) {
                if (grid) paint_grid(dc, cr, *grid, *g_backend);
                if (radio) paint_radio(dc, cr, *radio, *g_backend, GetFocus() == h);
            });
            return 0;
        case WM_ERASEBKGND:
            return 1;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            if (msg == WM_SETFOCUS && c->form().active_control() != c) c->form().set_active_control(c);
            InvalidateRect(h, nullptr, FALSE);
            return 0;
        case WM_LBUTTONDOWN: {
            if (!c->can_focus()) return 0;
            SetFocus(h);
            int x = static_cast<short>(LOWORD(lp)), y = static_cast<short>(HIWORD(lp));
            if (grid) {
                for (int row = 0; row < grid->row_count(); ++row)
                    for (int col = 0; col < grid->col_count(); ++col) {
                        Rect r = grid->cell_rect(col, row);
                        if (r.width > 0 && r.contains(x, y)) {
                            grid->user_click(col, row);
                            InvalidateRect(h, nullptr, FALSE);
                            return 0;
                        }
                    }
            }
            if (radio) {
                for (int i = 0; i < static_cast<int>(radio->items().size()); ++i)
                    if (radio->item_rect(i).contains(x + radio->left(), y + radio->top())) {
                        radio->pick(i);
                        InvalidateRect(h, nullptr, FALSE);
                        break;
                    }
            }
            return 0;
        }
        case WM_LBUTTONDBLCLK:
            if (grid && grid->can_focus()) grid->user_dbl_click();
            return 0;
        case WM_MOUSEWHEEL:
            if (grid && grid->can_focus()) {
                grid->user_wheel(GET_WHEEL_DELTA_WPARAM(wp) < 0);
                InvalidateRect(h, nullptr, FALSE);
            }
            return 0;
        case WM_VSCROLL:
            if (grid) {
                SCROLLINFO si{sizeof si, SIF_ALL};
                GetScrollInfo(h, SB_VERT, &si);
                int top = grid->top_row();
                switch (LOWORD(wp)) {
                    case SB_LINEUP: --top; break;
                    case SB_LINEDOWN: ++top; break;
                    case SB_PAGEUP: top -= std::max(1, grid->visible_row_count()); break;
                    case SB_PAGEDOWN: top += std::max(1, grid->visible_row_count()); break;
                    case SB_THUMBTRACK:
                    case SB_THUMBPOSITION: top = si.nTrackPos; break;
                    default: break;
                }
                int max_top = std::max(grid->fixed_rows(), grid->row_count() - grid->visible_row_count());
                grid->set_top_row(std::clamp(top, grid->fixed_rows(), max_top));
            }
            return 0;
        case WM_HSCROLL:
            if (grid) {
                SCROLLINFO si{sizeof si, SIF_ALL};
                GetScrollInfo(h, SB_HORZ, &si);
                int x = grid->scroll_x();
                const int page = std::max(1, grid->client_width());
                switch (LOWORD(wp)) {
                    case SB_LINELEFT: x -= 8; break;  // one character of the fixed-pitch font
                    case SB_LINERIGHT: x += 8; break;
                    case SB_PAGELEFT: x -= page; break;
                    case SB_PAGERIGHT: x += page; break;
                    case SB_LEFT: x = 0; break;
                    case SB_RIGHT: x = grid->max_scroll_x(); break;
                    case SB_THUMBTRACK:
                    case SB_THUMBPOSITION: x = si.nTrackPos; break;
                    default: break;
                }
                grid->set_scroll_x(x);
            }
            return 0;
        case WM_GETDLGCODE:
            return DLGC_WANTARROWS | DLGC_WANTCHARS;
        default:
            break;
    }
    return DefWindowProcW(h, msg, wp, lp);
}

LRESULT CALLBACK timer_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_TIMER && g_backend) {
        g_backend->fire_timer(wp);
        return 0;
    }
    return DefWindowProcW(h, msg, wp, lp);
}

}  // namespace

Win32Backend::Win32Backend() {
    g_backend = this;
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&icc);
    HINSTANCE inst = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.hInstance = inst;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpfnWndProc = form_proc;
    wc.lpszClassName = form_class;
    // The program's own icon (resource 1) where it has one, for the title
    // bar and the task bar; else Windows' plain one.
    HICON own = LoadIconW(inst, MAKEINTRESOURCEW(1));
    wc.hIcon = own ? own : LoadIconW(nullptr, IDI_APPLICATION);
    RegisterClassExW(&wc);
    wc.hIcon = nullptr;
    wc.lpfnWndProc = control_proc;
    wc.lpszClassName = control_class;
    wc.style = CS_DBLCLKS;
    RegisterClassExW(&wc);
    wc.style = 0;
    wc.lpfnWndProc = timer_proc;
    wc.lpszClassName = timer_class;
    RegisterClassExW(&wc);
    timer_window_ = CreateWindowExW(0, timer_class, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, inst, nullptr);
}

Win32Backend::~Win32Backend() {
    if (timer_window_) DestroyWindow(timer_window_);
    for (auto& [k, f] : fonts_) DeleteObject(f);
    for (auto& [k, b] : brushes_) DeleteObject(b);
    if (g_backend == this) g_backend = nullptr;
}

void Win32Backend::attach(Application& app) { Backend::attach(app); }

HFONT Win32Backend::font(const Font& f) {
    auto key = std::make_tuple(f.name, f.height, f.bold, f.italic, f.strike_out);
    auto it = fonts_.find(key);
    if (it != fonts_.end()) return it->second;
    // A face the machine lacks is replaced by GDI's own choice.
    // A fixed-pitch face (the listings' columns line up by characters) falls
    // back to another fixed-pitch font where the machine lacks it.
    const bool fixed = f.name == "Lucida Console" || f.name == "Courier New" || f.name == "Courier";
    HFONT h = CreateFontW(-f.height, 0, 0, 0, f.bold ? FW_BOLD : FW_NORMAL, f.italic, FALSE, f.strike_out,
                          DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                          fixed ? FIXED_PITCH | FF_MODERN : DEFAULT_PITCH | FF_DONTCARE, wide(f.name).c_str());
    fonts_[key] = h;
    return h;
}

HBRUSH Win32Backend::brush(Color c) {
    std::uint32_t key = (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b;
    auto it = brushes_.find(key);
    if (it != brushes_.end()) return it->second;
    HBRUSH b = CreateSolidBrush(colorref(c));
    brushes_[key] = b;
    return b;
}

std::pair<int, int> Win32Backend::frame_extra(BorderStyle b) const {
    DWORD s = WS_CAPTION | WS_CLIPCHILDREN | (b == BorderStyle::single ? WS_SYSMENU : 0);
    RECT r{0, 0, 100, 100};
    AdjustWindowRectEx(&r, s, FALSE, form_ex_style(false));
    return {(r.right - r.left) - 100, (r.bottom - r.top) - 100};
}

Rect Win32Backend::work_area() const {
    RECT r{0, 0, 800, 600};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &r, 0);
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

std::uint32_t Win32Backend::tick_count() const { return GetTickCount(); }

void Win32Backend::set_busy(bool on) {
    busy_ = on;
    SetCursor(LoadCursorW(nullptr, on ? IDC_WAIT : IDC_ARROW));
}

Form* Win32Backend::form_of(HWND h) const {
    while (h) {
        wchar_t cls[32];
        if (GetClassNameW(h, cls, 32) && wcscmp(cls, form_class) == 0) return user_data<Form>(h);
        h = GetParent(h);
    }
    return nullptr;
}

// ---- windows ----

void Win32Backend::place_form(Form& f) {
    HWND h = hwnd_of(f.peer);
    if (!h) return;
    bool is_main = app_->main_form() == &f;
    RECT r{0, 0, f.client_width(), f.client_height()};
    AdjustWindowRectEx(&r, form_style(f, is_main), FALSE, form_ex_style(is_main));
    SetWindowPos(h, nullptr, f.left(), f.top(), r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32Backend::create_window(Form& f) {
    bool is_main = app_->main_form() == &f;
    HWND owner = nullptr;
    if (Form* a = app_->modal_stack().size() >= 2 ? app_->modal_stack()[app_->modal_stack().size() - 2]
                                                  : app_->main_form();
        a && a != &f && a->peer)
        owner = hwnd_of(a->peer);
    if (f.owner() && f.owner()->peer) owner = hwnd_of(f.owner()->peer);
    RECT r{0, 0, f.client_width(), f.client_height()};
    AdjustWindowRectEx(&r, form_style(f, is_main), FALSE, form_ex_style(is_main));
    std::wstring caption = wide(f.caption());
    HWND h = CreateWindowExW(form_ex_style(is_main), form_class, caption.c_str(), form_style(f, is_main), f.left(),
                             f.top(), r.right - r.left, r.bottom - r.top, owner, nullptr, GetModuleHandleW(nullptr),
                             &f);
    f.peer = h;
    for (Control* c : f.controls()) create_control(f, *c);
}

void Win32Backend::create_control(Form& f, Control& c) {
    HWND parent = hwnd_of(f.peer);
    if (!parent) return;
    const Rect& r = c.bounds();
    HINSTANCE inst = GetModuleHandleW(nullptr);
    HWND h = nullptr;
    DWORD vis = c.visible() ? WS_VISIBLE : 0;
    switch (c.kind()) {
        case ControlKind::edit: {
            auto& e = static_cast<Edit&>(c);
            DWORD s = WS_CHILD | vis | WS_TABSTOP | ES_AUTOHSCROLL;
            if (e.char_case() == CharCase::upper) s |= ES_UPPERCASE;
            if (!e.hide_selection()) s |= ES_NOHIDESEL;
            h = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", wide(e.text()).c_str(), s, r.left, r.top, r.width, r.height,
                                parent, nullptr, inst, nullptr);
            if (e.max_length()) SendMessageW(h, EM_LIMITTEXT, e.max_length(), 0);
            break;
        }
        case ControlKind::button: {
            auto& b = static_cast<Button&>(c);
            DWORD s = WS_CHILD | vis | WS_TABSTOP | BS_NOTIFY | button_type(b);
            h = CreateWindowExW(0, L"BUTTON", wide(b.caption()).c_str(), s, r.left, r.top, r.width, r.height, parent,
                                nullptr, inst, nullptr);
            break;
        }
        case ControlKind::progress_bar: {
            auto& p = static_cast<ProgressBar&>(c);
            h = CreateWindowExW(0, PROGRESS_CLASSW, L"", WS_CHILD | vis, r.left, r.top, r.width, r.height, parent,
                                nullptr, inst, nullptr);
            SendMessageW(h, PBM_SETRANGE32, static_cast<WPARAM>(p.min()), p.max());
            SendMessageW(h, PBM_SETPOS, static_cast<WPARAM>(p.position()), 0);
            break;
        }
        case ControlKind::string_grid:
        case ControlKind::radio_group: {
            DWORD s = WS_CHILD | vis | WS_TABSTOP;
            DWORD ex = 0;
            if (c.kind() == ControlKind::string_grid) {
                auto& g = static_cast<StringGrid&>(c);
                ex = WS_EX_CLIENTEDGE;
                if (g.scroll_bars() == ScrollBars::vertical || g.scroll_bars() == ScrollBars::both) s |= WS_VSCROLL;
                if (g.scroll_bars() == ScrollBars::horizontal || g.scroll_bars() == ScrollBars::both) s |= WS_HSCROLL;
            }
            h = CreateWindowExW(ex, control_class, L"", s, r.left, r.top, r.width, r.height, parent, nullptr, inst, &c);
            break;
        }
        default:
            return;  // painted by the form
    }
    if (!h) return;
    SetWindowLongPtrW(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&c));
    SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(font(c.font())), FALSE);
    EnableWindow(h, c.enabled());
    c.peer = h;
    update_control(f, c, Change::layout);
}

void Win32Backend::show_form(Form& f, bool modal) {
    if (!f.peer) create_window(f);
    HWND h = hwnd_of(f.peer);
    if (modal) {
        std::vector<HWND> off;
        for (Form* o : app_->forms()) {
            if (o == &f || !o->peer) continue;
            HWND oh = hwnd_of(o->peer);
            if (IsWindowEnabled(oh)) {
                EnableWindow(oh, FALSE);
                off.push_back(oh);
            }
        }
        disabled_[&f] = std::move(off);
    }
    place_form(f);
    ShowWindow(h, f.window_state() == WindowState::maximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
    // On top of its owner and active, also when a key of the owner opened it.
    SetWindowPos(h, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetForegroundWindow(h);
    SetActiveWindow(h);
    RedrawWindow(h, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    focus_changed(f, f.active_control());
}

void Win32Backend::hide_form(Form& f, ModalResult) {
    HWND h = hwnd_of(f.peer);
    // The owner is enabled again before this window goes, so that it becomes
    // the active window instead of some other program's.
    if (auto it = disabled_.find(&f); it != disabled_.end()) {
        for (HWND o : it->second)
            if (IsWindow(o)) EnableWindow(o, TRUE);
        disabled_.erase(it);
    }
    if (h) {
        ShowWindow(h, SW_HIDE);
        for (Control* c : f.controls()) c->peer = nullptr;
        f.peer = nullptr;
        DestroyWindow(h);
    }
}

void Win32Backend::form_destroyed(Form& f) {
    disabled_.erase(&f);
    for (Control* c : f.controls())
        if (c->kind() == ControlKind::timer) update_timer(*static_cast<Timer*>(c));
    if (HWND h = hwnd_of(f.peer)) {
        for (Control* c : f.controls()) c->peer = nullptr;
        f.peer = nullptr;
        DestroyWindow(h);
    }
}

void Win32Backend::control_destroyed(Form&, Control& c) {
    if (c.kind() == ControlKind::timer) {
        auto it = timer_ids_.find(static_cast<Timer*>(&c));
        if (it != timer_ids_.end()) {
            KillTimer(timer_window_, it->second);
            timers_.erase(it->second);
            timer_ids_.erase(it);
        }
    }
    if (HWND h = hwnd_of(c.peer)) {
        c.peer = nullptr;
        DestroyWindow(h);
    }
}

void Win32Backend::update_timer(Timer& t) {
    bool alive = false;
    for (Form* f : app_->forms())
        for (Control* c : f->controls())
            if (c == &t) alive = true;
    auto it = timer_ids_.find(&t);
    bool run = alive && t.enabled() && t.interval() > 0;
    if (!run) {
        if (it != timer_ids_.end()) {
            KillTimer(timer_window_, it->second);
            timers_.erase(it->second);
            timer_ids_.erase(it);
        }
        return;
    }
    UINT_PTR id = it != timer_ids_.end() ? it->second : next_timer_id_++;
    timer_ids_[&t] = id;
    timers_[id] = &t;
    SetTimer(timer_window_, id, t.interval(), nullptr);  // starts the interval anew
}

void Win32Backend::fire_timer(UINT_PTR id) {
    auto it = timers_.find(id);
    if (it == timers_.end()) {
        KillTimer(timer_window_, id);
        return;
    }
    Timer* t = it->second;
    if (t->enabled()) t->fire();
}

void Win32Backend::control_changed(Form& f, Control& c, Change what) {
    if (c.kind() == ControlKind::timer) {
        if (what == Change::timer || what == Change::enabled) update_timer(static_cast<Timer&>(c));
        return;
    }
    if (!f.peer) return;
    update_control(f, c, what);
}

void Win32Backend::update_control(Form& f, Control& c, Change what) {
    HWND form_h = hwnd_of(f.peer);
    HWND h = hwnd_of(c.peer);
    const Rect& r = c.bounds();
    if (!h) {
        // Painted by the form: repaint its place (the whole form when it moved).
        RECT rr{r.left, r.top, r.right(), r.bottom()};
        InvalidateRect(form_h, what == Change::bounds || what == Change::visible ? nullptr : &rr, FALSE);
        if (what == Change::text && c.kind() == ControlKind::label && static_cast<Label&>(c).auto_size())
            InvalidateRect(form_h, nullptr, FALSE);
        return;
    }
    switch (what) {
        case Change::bounds:
            MoveWindow(h, r.left, r.top, r.width, r.height, TRUE);
            if (c.kind() == ControlKind::string_grid) update_grid_scroll(h, static_cast<StringGrid&>(c));
            break;
        case Change::enabled:
            EnableWindow(h, c.enabled());
            InvalidateRect(h, nullptr, FALSE);
            break;
        case Change::visible:
            ShowWindow(h, c.visible() ? SW_SHOWNA : SW_HIDE);
            break;
        case Change::font:
            SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(font(c.font())), TRUE);
            break;
        case Change::text:
            setting_text_ = true;
            if (c.kind() == ControlKind::edit) SetWindowTextW(h, wide(static_cast<Edit&>(c).text()).c_str());
            if (c.kind() == ControlKind::button) SetWindowTextW(h, wide(static_cast<Button&>(c).caption()).c_str());
            setting_text_ = false;
            InvalidateRect(h, nullptr, FALSE);
            break;
        case Change::value:
            if (c.kind() == ControlKind::progress_bar)
                SendMessageW(h, PBM_SETPOS, static_cast<WPARAM>(static_cast<ProgressBar&>(c).position()), 0);
            if (c.kind() == ControlKind::edit) {
                auto& e = static_cast<Edit&>(c);
                SendMessageW(h, EM_SETSEL, e.sel_start(), static_cast<LPARAM>(e.sel_start() + e.sel_length()));
            }
            [[fallthrough]];
        default:
            if (c.kind() == ControlKind::progress_bar) {
                auto& p = static_cast<ProgressBar&>(c);
                SendMessageW(h, PBM_SETRANGE32, static_cast<WPARAM>(p.min()), p.max());
                SendMessageW(h, PBM_SETPOS, static_cast<WPARAM>(p.position()), 0);
            }
            if (c.kind() == ControlKind::edit) {
                auto& e = static_cast<Edit&>(c);
                SendMessageW(h, EM_LIMITTEXT, e.max_length(), 0);
                SendMessageW(h, EM_SETSEL, e.sel_start(), static_cast<LPARAM>(e.sel_start() + e.sel_length()));
                LONG_PTR s = GetWindowLongPtrW(h, GWL_STYLE);
                s = e.char_case() == CharCase::upper ? (s | ES_UPPERCASE) : (s & ~static_cast<LONG_PTR>(ES_UPPERCASE));
                SetWindowLongPtrW(h, GWL_STYLE, s);
            }
            if (c.kind() == ControlKind::button) {
                auto& b = static_cast<Button&>(c);
                SendMessageW(h, BM_SETSTYLE, BS_NOTIFY | button_type(b), TRUE);
            }
            if (c.kind() == ControlKind::string_grid) update_grid_scroll(h, static_cast<StringGrid&>(c));
            InvalidateRect(h, nullptr, FALSE);
            break;
    }
}

void Win32Backend::form_changed(Form& f) {
    HWND h = hwnd_of(f.peer);
    if (!h) return;
    SetWindowTextW(h, wide(f.caption()).c_str());
    if (IsWindowVisible(h)) {
        if (f.window_state() == WindowState::maximized) {
            if (!IsZoomed(h)) ShowWindow(h, SW_MAXIMIZE);
        } else {
            if (IsZoomed(h)) ShowWindow(h, SW_RESTORE);
            place_form(f);
        }
    }
    InvalidateRect(h, nullptr, FALSE);
}

void Win32Backend::focus_changed(Form& f, Control* c) {
    HWND fh = hwnd_of(f.peer);
    if (!fh || !c || !c->peer) return;
    if (GetActiveWindow() == fh || GetForegroundWindow() == fh) SetFocus(hwnd_of(c->peer));
}

void Win32Backend::command(Form& f, HWND control, WORD code) {
    Control* c = user_data<Control>(control);
    if (!c || &c->form() != &f) return;
    switch (c->kind()) {
        case ControlKind::button:
            if (code == BN_CLICKED) {
                auto* b = static_cast<Button*>(c);
                if (b->can_focus()) b->press();
            } else if (code == BN_SETFOCUS && f.active_control() != c) {
                f.set_active_control(c);
            }
            break;
        case ControlKind::edit:
            if (code == EN_CHANGE && !setting_text_)
                static_cast<Edit*>(c)->text_from_user(narrow(window_text(control)));
            else if (code == EN_SETFOCUS && f.active_control() != c)
                f.set_active_control(c);
            break;
        default:
            break;
    }
}

// ---- messages ----

void Win32Backend::route(MSG& msg) {
    Form* active = app_->active_form();
    Form* target = form_of(msg.hwnd);
    bool keyboard = msg.message == WM_KEYDOWN || msg.message == WM_KEYUP || msg.message == WM_CHAR ||
                    msg.message == WM_SYSKEYDOWN || msg.message == WM_SYSCHAR;
    if (!keyboard || !target || target != active) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
        return;
    }
    Form& f = *target;
    Control* focus = f.active_control();
    bool native = focus && focus->peer && hwnd_of(focus->peer) == msg.hwnd &&
                  (focus->kind() == ControlKind::edit || focus->kind() == ControlKind::button);
    switch (msg.message) {
        case WM_KEYDOWN: {
            KeyEvent e;
            e.key = static_cast<std::uint16_t>(msg.wParam);
            e.shift = GetKeyState(VK_SHIFT) < 0;
            e.ctrl = GetKeyState(VK_CONTROL) < 0;
            KeyOutcome o = f.key_down(e);
            if (o == KeyOutcome::dialog_key) return;  // no character follows
            TranslateMessage(&msg);
            if (native) {
                DispatchMessageW(&msg);
            } else if (o == KeyOutcome::pass && focus && focus->can_focus()) {
                // Our own controls move by the keys the model gives them.
                if (focus->kind() == ControlKind::string_grid) static_cast<StringGrid*>(focus)->nav_key(e.key);
                if (focus->kind() == ControlKind::radio_group) {
                    auto* r = static_cast<RadioGroup*>(focus);
                    int n = static_cast<int>(r->items().size());
                    int step = (e.key == VK_DOWN || e.key == VK_RIGHT) ? 1 : (e.key == VK_UP || e.key == VK_LEFT) ? -1 : 0;
                    if (n > 0 && step) r->set_item_index(std::clamp(r->item_index() + step, 0, n - 1));
                }
                if (focus->peer) InvalidateRect(hwnd_of(focus->peer), nullptr, FALSE);
            }
            return;
        }
        case WM_KEYUP: {
            KeyEvent e;
            e.key = static_cast<std::uint16_t>(msg.wParam);
            e.shift = GetKeyState(VK_SHIFT) < 0;
            f.key_up(e);
            if (native) DispatchMessageW(&msg);
            return;
        }
        case WM_CHAR: {
            wchar_t w = static_cast<wchar_t>(msg.wParam);
            std::string one;
            std::u16string u(1, static_cast<char16_t>(w));
            if (!base::utf16_to_cp1252(u, one) || one.size() != 1) return;  // not a character the program keeps
            if (f.key_char(one[0])) return;
            // Enter, Esc and Tab never reach a field: they only beep there.
            if (w == L'\r' || w == 27 || w == L'\t' || w == L'\n') return;
            if (native && focus->kind() == ControlKind::edit) DispatchMessageW(&msg);
            return;
        }
        case WM_SYSCHAR: {
            wchar_t w = static_cast<wchar_t>(msg.wParam);
            std::string one;
            std::u16string u(1, static_cast<char16_t>(w));
            if (base::utf16_to_cp1252(u, one) && one.size() == 1 && f.access_key(one[0])) return;
            DispatchMessageW(&msg);
            return;
        }
        default:  // WM_SYSKEYDOWN: Alt combinations for the system
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
            return;
    }
}

void Win32Backend::wait_event(Form&) {
    MSG msg;
    BOOL r = GetMessageW(&msg, nullptr, 0, 0);
    if (r == 0 || r == -1) {
        app_->terminate();
        return;
    }
    route(msg);
}

void Win32Backend::process_messages() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            app_->terminate();
            return;
        }
        route(msg);
    }
}

void Win32Backend::message_box(std::string_view text, std::string_view caption, bool closed_at_once) {
    if (closed_at_once) return;  // the run is ending: the message closes at once
    Form* a = app_->active_form();
    HWND owner = a && a->peer ? hwnd_of(a->peer) : nullptr;
    MessageBoxW(owner, wide(text).c_str(), wide(caption).c_str(), MB_OK | (owner ? 0 : MB_TASKMODAL));
}

}  // namespace forms::win32

#endif
