// The pictures bitmap buttons show, and the text selection a field gets when
// the program hands it the focus after putting a text there.
#include <gtest/gtest.h>

#include <string>

#include "forms/forms.h"
#include "forms/headless/headless.h"

namespace {

using forms::headless::Session;

// The setup window's pattern: the field has the focus from the start, the
// activation puts a found letter into it and focuses it again.
struct ProposingForm : forms::Form {
    explicit ProposingForm(forms::Application& app) : Form(app, "Tpropose") {
        Edit1.set_text("C");
        Edit1.set_char_case(forms::CharCase::upper);
        Edit1.set_tab_order(0);
        ok.set_kind(forms::ButtonKind::ok);
        ok.on_click = [this] { seen = Edit1.text(); };
        on_activate = [this] {
            Edit1.set_text(proposal);
            if (refocus) Edit1.set_focus();
        };
    }
    forms::Edit Edit1{*this, "Edit1"};
    forms::Button ok{*this, "ok"};
    std::string proposal = "E";
    bool refocus = true;
    std::string seen;
};

TEST(EditFocus, ProposedTextIsReplacedByTheFirstKey) {
    Session s;
    ProposingForm f(s.app);
    s.user().type("Edit1", "d").enter();
    EXPECT_EQ(s.app.show_modal(f), forms::mr::ok);
    EXPECT_EQ(f.seen, "D");
    EXPECT_EQ(f.Edit1.sel_length(), 0u);
}

TEST(EditFocus, WithoutTheProgramsFocusCallTheCaretStaysAtTheStart) {
    // Only the program's own focus call selects: a text set alone keeps the
    // caret at its start, as a native field does.
    Session s;
    ProposingForm f(s.app);
    f.refocus = false;
    s.user().type("Edit1", "d").enter();
    EXPECT_EQ(s.app.show_modal(f), forms::mr::ok);
    EXPECT_EQ(f.seen, "DE");
}

TEST(ButtonGlyph, EveryBitmapKindHasItsPictureAndAnOwnGlyphWins) {
    struct Case {
        forms::ButtonKind kind;
        forms::ImageKind picture;
    };
    const Case cases[] = {
        {forms::ButtonKind::ok, forms::ImageKind::check},  {forms::ButtonKind::cancel, forms::ImageKind::cross},
        {forms::ButtonKind::no, forms::ImageKind::stop},   {forms::ButtonKind::help, forms::ImageKind::question},
        {forms::ButtonKind::close, forms::ImageKind::door}, {forms::ButtonKind::plain, forms::ImageKind::none},
    };
    Session s;
    forms::Form f(s.app, "Tbuttons");
    for (const auto& c : cases) {
        forms::Button b(f, "b");
        b.set_kind(c.kind);
        EXPECT_EQ(b.shown_glyph().kind, c.picture) << forms::image_kind_name(c.picture);
        b.set_glyph({forms::ImageKind::emblem, "K", forms::colors::white, forms::colors::navy});
        EXPECT_EQ(b.shown_glyph().kind, forms::ImageKind::emblem);
    }
}

}  // namespace
