// The table view (Tbtabfrm): the current table level in a string grid,
// sized to the screen's work area and to the table. In chooser mode Enter
// or a double click hands a row back.
#pragma once

#include <cstdint>

#include "common/run_context.h"
#include "forms/forms.h"

namespace common {

class Tbtabfrm : public forms::Form {
public:
    // The settings are those of show_table; the window is filled and sized
    // at once (FormCreate).
    Tbtabfrm(RunContext& ctx, bool chooser_mode, bool print_enabled, bool grid_lines, forms::Form* owner = nullptr);

    forms::Button button_ende{*this, "button_ende"};
    forms::Button button_druck{*this, "button_druck"};
    forms::Button button_hilfe{*this, "button_hilfe"};
    forms::StringGrid tab{*this, "tab"};
    forms::Button button_db{*this, "button_db"};
    forms::Button button_mail{*this, "button_mail"};
    forms::Button button_extra{*this, "button_extra"};

    // Grid lines, heading included, that the window is sized for.
    std::uint16_t visible_rows = 0;
    // The grid's width is fitted when the last column is first drawn.
    bool width_pending = false;

    void FormCreate();
    void FormActivate();
    void FormKeyDown(forms::KeyEvent& e);
    void FormKeyPress(char& key);
    void button_endeClick();
    void button_hilfeClick();
    void tabDrawCell(int col, int row, const forms::Rect& rect, forms::DrawState state);
    void tabDblClick();
    void tabMouseWheelDown(bool& handled);
    void tabMouseWheelUp(bool& handled);

    bool chooser_mode() const { return chooser_mode_; }
    // The record of the row chosen (valid when answer_key is 13).
    const base::TTableRow& chosen_row() const { return chosen_row_; }

private:
    // The record number (1-based) hidden in the first five characters of column 0.
    std::int64_t row_record(int grid_row) const;
    void choose_current_row(std::int32_t seek_place, std::int32_t read_place);

    RunContext& ctx_;
    bool chooser_mode_;
    bool print_enabled_;
    bool grid_lines_;
    base::TTableRow chosen_row_;
};

// Opens the view on the current table; returns row_chosen. With no rows it
// shows "Keine Information vorhanden" and opens nothing. Afterwards
// answer_key is 13 (a row chosen: the descriptor's current row is it and
// table_row holds its record) or 27.
std::uint8_t show_table(RunContext& ctx, std::uint16_t help, std::uint8_t chooser, std::uint8_t print, std::uint8_t grid);

}  // namespace common
