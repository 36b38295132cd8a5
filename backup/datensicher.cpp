#include "backup/datensicher.h"

#include <algorithm>

#include "backup/set_choice.h"
#include "base/cp1252.h"
#include "common/catalogue.h"
#include "common/dialogs.h"
#include "common/format.h"
#include "common/keep_alive.h"
#include "common/patience.h"

namespace backup {

namespace {

using platform::Result;
namespace code = platform::code;

// Between two rounds of message handling while the percentage stands still.
constexpr std::uint32_t message_interval_ms = 50;

bool same_path(std::string_view a, std::string_view b) { return base::cp1252_upper(a) == base::cp1252_upper(b); }

// Counts a progress unit per record written and sends the master file to
// its pending name.
class RestoreProgress : public UnpackObserver {
public:
    explicit RestoreProgress(Tdatensicherfrm& window) : window_(window) {}
    void record_written(std::size_t, std::uint32_t, std::span<const std::uint8_t>) override { window_.show_progress(false); }
    std::string target_path(std::size_t, const base::TBackupCatalogueEntry& entry, std::string path) override {
        if (same_path(entry.path.view(), master_file)) return std::string(master_file_pending);
        return path;
    }

private:
    Tdatensicherfrm& window_;
};

void read_counter(common::RunContext& ctx, RestoreState& st) {
    platform::System& sys = ctx.system;
    platform::FileHandle f;
    Result r = sys.open_file(std::string(counter_file), platform::OpenMode::read_only, base::TBackupCounter::size, f);
    if (r == code::ok) {
        std::array<std::uint8_t, base::TBackupCounter::size> raw{};
        std::uint32_t done = 0;
        r = sys.read(f, raw.data(), 1, done);
        if (r == code::ok && done != 1) r = code::read_past_end;
        sys.close(f);
        if (r == code::ok) {
            st.backup_counter = base::TBackupCounter::decode(raw.data());
            return;
        }
    }
    // Missing or unreadable: a fresh counter of six zeros.
    st.backup_counter = {};
    if (sys.create_file(std::string(counter_file), base::TBackupCounter::size, f) == code::ok) {
        std::array<std::uint8_t, base::TBackupCounter::size> raw{};
        st.backup_counter.encode(raw.data());
        std::uint32_t done = 0;
        sys.write(f, raw.data(), 1, done);
        sys.close(f);
    }
    ctx.state.io_status = 0;
}

// Closes the set's data file as a step of its own (a destructor must not
// be the place where a file operation can fail).
void close_set(RestoreState& st) {
    if (!st.set_reader) return;
    st.set_reader->close();
    st.set_reader.reset();
}

// Codes that mean "there was nothing to remove".
bool gone(Result r) { return r == code::ok || r == code::file_not_found || r == code::path_not_found; }

// The rebuild of every file of the chosen set. io_status holds the failing
// code; a damaged set fails before anything is written.
bool rebuild(common::RunContext& ctx, RestoreState& st, Tdatensicherfrm& window) {
    platform::System& sys = ctx.system;
    SetReader& reader = *st.set_reader;
    // The whole set is read through before the first record is written; on
    // a slow drive that takes a while, so the window says so, is painted
    // first and stays alive meanwhile.
    window.Label2.set_text(base::utf8_literal("Die Datensicherung wird geprüft ..."));
    common::KeepAlive keep_alive(ctx);
    keep_alive.now();
    reader.set_read_progress([&keep_alive] { keep_alive(); });
    std::vector<SetFault> faults;
    ReadResult checked = reader.check(faults);
    reader.set_read_progress({});
    if (!checked.ok()) {
        ctx.state.io_status = checked.io;
        return false;
    }
    // The same judgement as the support tool's verify: a set that
    // contradicts itself is damaged, whatever it would write.
    if (!reader.verdict().ok()) {
        ctx.state.io_status = 0;
        return false;
    }
    for (std::size_t i = 0; i < st.backup_catalogue.count; ++i) {
        // The pending name must stay the restore's own.
        if (same_path(st.backup_catalogue.entries[i].path.view(), master_file_pending)) return false;
    }
    // A set whose catalogue says 0 progress units per percent: the units the
    // set really holds, as the writer counts them.
    if (st.records_per_percent <= 0) {
        std::uint64_t units = 0;
        for (auto n : reader.entry_records()) units += std::max<std::uint32_t>(n, 1);
        st.records_per_percent = static_cast<std::int32_t>(std::max<std::uint64_t>(units / 100, 1));
    }

    // Leftovers of an interrupted run go first; the master file steps aside
    // until the set is complete (it is put back when the set has none).
    // Each replacement waits out a file held for a moment (a virus scanner).
    const common::Wait wait = common::windows_alive_wait(ctx);
    Result r = common::with_patience([&] { return sys.delete_file(std::string(master_file_pending)); }, wait);
    if (!gone(r)) {
        ctx.state.io_status = r;
        return false;
    }
    if (sys.file_exists(std::string(master_file))) {
        r = common::with_patience(
            [&] { return sys.rename_file(std::string(master_file), std::string(master_file_pending)); }, wait);
        if (r != code::ok) {
            ctx.state.io_status = r;
            return false;
        }
    }

    RestoreProgress progress(window);
    reader.set_flush_files(true);
    // Fewer, larger writes; the files, the percentages and the messages stay the same.
    reader.set_gather_bytes(64 * 1024);
    const ReadResult unpacked = reader.unpack("", &progress);
    if (!unpacked.ok()) {
        ctx.state.io_status = unpacked.io;
        return false;
    }
    if (sys.file_exists(std::string(master_file_pending))) {
        r = common::with_patience(
            [&] { return sys.rename_file(std::string(master_file_pending), std::string(master_file)); }, wait);
        if (r != code::ok) {
            ctx.state.io_status = r;
            return false;
        }
    }
    ctx.state.io_status = 0;
    return true;
}

}  // namespace

Tdatensicherfrm::Tdatensicherfrm(common::RunContext& ctx, RestoreState& st, forms::Form* owner)
    : Form(ctx.app, "Tdatensicherfrm", owner), ctx_(ctx), st_(st) {
    set_client_size(549, 231);
    set_border_style(forms::BorderStyle::single_no_buttons);
    set_font_face("Arial", 13);
    set_caption("");

    Label1.set_bounds(14, 40, 520, 25);
    Label1.set_font_face("Arial", 15);
    Label1.set_font_color(forms::colors::navy);

    ProgressBar1.set_bounds(14, 80, 520, 33);
    ProgressBar1.set_range(0, 100);

    Label2.set_bounds(14, 128, 520, 25);
    Label2.set_font_face("Arial", 15);
    Label2.set_font_color(forms::colors::navy);
    // Every percentage shown goes into a headless transcript.
    Label2.set_status_line(true);

    Timer1.set_interval(10);
    Timer1.set_enabled(false);
    Timer1.on_timer = [this] { Timer1Timer(); };

    on_activate = [this] { FormActivate(); };
    // No close button; the window closes only after the final message.
    on_close = [this](forms::CloseAction& action) {
        if (!finished_ && !ctx_.app.terminate_requested()) action = forms::CloseAction::none;
    };
    FormCreate();
}

void Tdatensicherfrm::FormCreate() { set_centered(true); }

void Tdatensicherfrm::FormActivate() {
    if (activated_) return;  // the run starts once
    activated_ = true;
    set_caption(ctx_.state.backup_window_title);
    ctx_.state.io_status = 0;
    Timer1.set_enabled(true);
}

void Tdatensicherfrm::Timer1Timer() {
    Timer1.set_enabled(false);
    Label1.set_text(common::ui_text(ctx_, 9601));
    restore_backup(ctx_, st_, *this);
    finished_ = true;
    set_modal_result(forms::mr::cancel);
    close();
}

void Tdatensicherfrm::show_progress(bool final) {
    ++st_.records_done;
    if (final) {
        st_.progress_percent = 100;
        ctx_.app.wait_ms(1000);
    } else {
        // A catalogue without a figure (a damaged set) counts one unit a percent.
        st_.progress_percent = st_.records_per_percent > 0 ? st_.records_done / st_.records_per_percent : st_.records_done;
    }
    if (st_.progress_percent > 100) st_.progress_percent = 100;
    if (st_.progress_percent < 0) st_.progress_percent = 0;
    // The bar and label are drawn when the figure changes; messages are
    // still handled often enough to keep the window painted and movable.
    const std::uint32_t now = ctx_.app.tick_count();
    if (st_.progress_percent == shown_percent_ && !final && now - last_messages_ < message_interval_ms) return;
    if (st_.progress_percent != shown_percent_ || final) {
        shown_percent_ = st_.progress_percent;
        ProgressBar1.set_position(st_.progress_percent);
        Label2.set_text(common::number_text(st_.progress_percent, 4).str() + " % eingelesen");
    }
    ctx_.app.wait_ms(0);
    last_messages_ = ctx_.app.tick_count();
}

void restore_backup(common::RunContext& ctx, RestoreState& st, Tdatensicherfrm& window) {
    st.records_per_percent = 0;
    st.records_done = 0;
    ctx.state.run_ok = 0;
    ctx.state.io_status = 0;

    read_counter(ctx, st);

    bool cancelled = false;
    choose_backup_set(ctx, st);
    if (ctx.state.answer_key == 27) {
        cancelled = true;
    } else {
        ctx.app.begin_busy();
        st.records_per_percent = st.backup_catalogue.records_per_percent;
        if (rebuild(ctx, st, window)) ctx.state.run_ok = 1;
        close_set(st);
        ctx.app.end_busy();
    }

    if (ctx.state.run_ok == 1) {
        window.show_progress(true);
        ctx.state.info_insert.assign(common::number_text(st.set_number, 0).str() + " von Laufwerk " +
                                     std::string(1, st.backup_drive_letter));
        common::show_info(ctx, 9415, 0, false);
    } else if (cancelled) {
        close_set(st);
        common::show_info(ctx, 9408, 0, false);
    } else {
        // Nothing half-restored may pass for complete: the master file goes
        // before the message, so no later step can find it.
        const std::int32_t failed = ctx.state.io_status;
        ctx.system.delete_file(std::string(master_file_pending));
        ctx.system.delete_file(std::string(master_file));
        ctx.state.io_status = failed;
        common::show_info(ctx, 9409, 942, false);
    }
}

void open_backup_window(common::RunContext& ctx, std::uint16_t title_number, char drive_letter) {
    RestoreState st;
    ctx.state.backup_window_title = common::title_text(ctx, title_number);
    st.backup_drive_letter = drive_letter;
    Tdatensicherfrm window(ctx, st, common::dialog_owner(ctx));
    ctx.app.show_modal(window);
}

}  // namespace backup
