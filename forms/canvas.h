// What an owner-drawn cell paints on. The win32 backend draws with GDI;
// RecordingCanvas keeps the calls so that drawing code can be checked
// without a screen.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "forms/types.h"

namespace forms {

class Canvas {
public:
    virtual ~Canvas() = default;
    // Current tools: the font (with its text colour) and the brush colour.
    Font font;
    Color brush = colors::window;
    // The grid cell being painted (-1 outside a grid's cell painting).
    int cell_col = -1, cell_row = -1;

    // Fills `r` with the brush colour.
    virtual void fill_rect(const Rect& r) = 0;
    // Draws code page 1252 text with the current font, top-left at (x, y),
    // on a transparent background (cells fill their rectangle first).
    virtual void text_out(int x, int y, std::string_view text) = 0;
};

// A canvas that only records. Useful for tests of drawing handlers and
// for the headless backend, which "paints" grids through it.
class RecordingCanvas : public Canvas {
public:
    struct Op {
        enum Kind { fill, draw_text } kind = fill;
        Rect rect;            // fill: the rectangle
        int x = 0, y = 0;     // text: the origin
        std::string text;     // text: code page 1252
        Color brush;          // the brush when the call was made
        Font font;            // the font when the call was made
        int col = -1, row = -1;  // the grid cell being painted, if any
    };
    std::vector<Op> ops;

    void fill_rect(const Rect& r) override { ops.push_back({Op::fill, r, 0, 0, {}, brush, font, cell_col, cell_row}); }
    void text_out(int x, int y, std::string_view t) override {
        ops.push_back({Op::draw_text, {}, x, y, std::string(t), brush, font, cell_col, cell_row});
    }
};

}  // namespace forms
