#include "data/umsetzrout_run.h"

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "base/version.h"
#include "common/copy_file.h"

namespace data {

namespace {

using base::TParticipantRecord;
using base::TParticipantRecord351;
namespace pr = base::participant;

constexpr std::string_view master_name = "stamm.dat";
constexpr std::string_view data_name = "tlndat.dat";
constexpr std::string_view copy_name = "htlndat.dat";
// Earlier versions let the working copy grow under this name.
constexpr std::string_view partial_copy_name = "htlndat.$$$";
constexpr std::array<std::string_view, 4> index_names = {"tlndat.ix1", "tlndat.ix2", "tlndat.ix3", "tlndat.ix4"};
constexpr std::array<std::uint8_t, 4> index_key_lengths = {25, 5, 33, 8};
constexpr std::array<bool, 4> index_allow_equal = {true, false, true, true};
constexpr std::uint32_t read_block = 64;  // old records read per call

// Texts are copied as length and characters, cut to the field; values as bytes.
struct CopyField {
    std::size_t from;
    std::size_t to;
    std::size_t max_or_bytes;
    bool text;
};
constexpr std::array<CopyField, 21> copy_table = {{
    {pr::off_ix2_field, pr::off_ix2_field, 5, true},
    {pr::off_ix1_field, pr::off_ix1_field, 25, true},
    {pr::off_ix3_field, pr::off_ix3_field, 20, true},
    {pr::off_text57, pr::off_text57, 30, true},
    {pr::off_ix4_prefix, pr::off_ix4_prefix, 3, true},
    {pr::off_ix4_suffix, pr::off_ix4_suffix, 5, true},
    {pr::off_text98, pr::off_text98, 25, true},
    {pr::off_text124, pr::off_text124, 36, true},
    {pr::off_text161, pr::off_text161, 60, true},
    {pr::off_text222, pr::off_text222, 18, true},
    {pr::off_text241, pr::off_text241, 18, true},
    {pr::off_text260, pr::off_text260, 80, true},
    {pr::off_text341, pr::off_text341, 105, true},
    {pr::off_value447, pr::off_value447, 1, false},
    {pr::off_value448, pr::off_value448, 4, false},
    {pr::off_text452, pr::off_text452, 80, true},
    {pr::off_text533, pr::off_text533, 80, true},
    {TParticipantRecord351::off_tail_value1, TParticipantRecord::off_tail_value1, 1, false},
    {TParticipantRecord351::off_tail_value2, TParticipantRecord::off_tail_value2, 1, false},
    {TParticipantRecord351::off_tail_value3, TParticipantRecord::off_tail_value3, 1, false},
    {TParticipantRecord351::off_tail_text, TParticipantRecord::off_tail_text, 10, true},
}};

void copy_text(const std::uint8_t* from, std::uint8_t* to, std::size_t max) {
    const std::size_t len = std::min<std::size_t>(from[0], max);
    to[0] = static_cast<std::uint8_t>(len);
    std::memcpy(to + 1, from + 1, len);
    std::memset(to + 1 + len, 0, max - len);
}

// A text whose bytes are in place already, made what copy_text makes of it:
// the length cut to the field, the bytes after the text zero.
void settle_text(std::uint8_t* text, std::size_t max) {
    const std::size_t len = text[0];
    if (len >= max) {
        text[0] = static_cast<std::uint8_t>(max);
    } else {
        std::memset(text + 1 + len, 0, max - len);
    }
}

// The fields up to the code count lie back to back at the same places in
// both layouts: they are copied in one go and each text settled after.
constexpr std::size_t same_place_end = pr::off_code_count;
constexpr bool in_same_place(const CopyField& f) { return f.from == f.to && f.to + f.max_or_bytes <= same_place_end; }
static_assert(TParticipantRecord351::code_entries * pr::code_field_size ==
              TParticipantRecord351::off_tail_value1 - pr::off_codes);

std::string number(std::int32_t v) { return std::to_string(v); }

}  // namespace

bool copy_participant(const TParticipantRecord351& from, TParticipantRecord& to) {
    const std::uint8_t* src = from.data();
    std::uint8_t* dst = to.data();
    std::memcpy(dst + pr::off_ix2_field, src + pr::off_ix2_field, same_place_end - pr::off_ix2_field);
    for (const CopyField& f : copy_table) {
        if (in_same_place(f)) {
            if (f.text) settle_text(dst + f.to, f.max_or_bytes);
        } else if (f.text) {
            copy_text(src + f.from, dst + f.to, f.max_or_bytes);
        } else {
            std::memcpy(dst + f.to, src + f.from, f.max_or_bytes);
        }
    }
    // The old layout has room for 70 codes; a larger count cannot be true,
    // so the entries that exist are taken and the count says so.
    const std::uint8_t count = from.code_count();
    const bool cut = count > TParticipantRecord351::code_entries;
    const auto taken = static_cast<std::uint8_t>(cut ? TParticipantRecord351::code_entries : count);
    to.set_code_count(taken);
    // The codes too stand at the same places: all entries cleared, the taken
    // ones copied together and settled one by one.
    std::memset(dst + pr::off_codes, 0, TParticipantRecord::code_entries * pr::code_field_size);
    std::memcpy(dst + pr::off_codes, src + pr::off_codes, std::size_t{taken} * pr::code_field_size);
    for (std::size_t i = 1; i <= taken; ++i) settle_text(dst + TParticipantRecord::code_offset(i), 4);
    return cut;
}

ParticipantConversion::ParticipantConversion(platform::System& system, common::RunState& state, ConversionHooks hooks,
                                             std::string_view data_folder, EngineOptions engine_options)
    : system_(system),
      state_(state),
      hooks_(std::move(hooks)),
      folder_(data_folder),
      engine_(system, EngineHooks{hooks_.report_file_stop, hooks_.reserve_memory}, engine_options) {}

base::String255 ParticipantConversion::path(std::string_view name) const {
    if (folder_.empty()) return base::String255(name);
    return folder_ + "\\" + name;
}

bool ParticipantConversion::paths_fit() const {
    // The engine cuts names at 80 characters; a longer path would silently
    // name another file.
    return folder_.size() + 1 + partial_copy_name.size() <= file_name_max;
}

void ParticipantConversion::reset_participant_engine() {
    engine_.engine_ok = 1;
    engine_.engine_status = 0;
    engine_.init_engine_memory(2710);
    participant_files_open = 0;
}

void ParticipantConversion::create_participant_files() {
    create_failed_ = false;
    engine_.make_file(participant_file_, data_file_.empty() ? path(data_name) : data_file_, TParticipantRecord::size,
                      93001);
    if (engine_.engine_ok == 0) {
        engine_.report_engine_failure(93002);
        create_failed_ = true;
    }
    if (engine_.engine_status != 0) create_failed_ = true;
    for (std::size_t i = 0; i < index_files_.size(); ++i) {
        const auto create_place = static_cast<std::int32_t>(93003 + 2 * i);
        engine_.make_index(index_files_[i], path(index_names[i]), index_key_lengths[i], create_place,
                           index_allow_equal[i]);
        if (engine_.engine_ok == 0) {
            engine_.report_engine_failure(create_place + 1);
            create_failed_ = true;
        }
        if (engine_.engine_status != 0) create_failed_ = true;
    }
    participant_files_open = 1;
}

void ParticipantConversion::add_participant(std::int32_t record_place, std::int32_t place1, std::int32_t place2,
                                            std::int32_t place3, std::int32_t place4) {
    engine_.engine_ok = 1;
    engine_.add_rec(participant_file_, participant_ref, participant_record.data(), record_place);

    IndexKey key(participant_record.ix1_field());
    engine_.add_key(index_files_[0], participant_ref, key, place1);
    if (engine_.engine_ok == 0) engine_.report_engine_failure(place1);

    key = IndexKey(participant_record.ix2_field());
    engine_.add_key(index_files_[1], participant_ref, key, place2);
    if (engine_.engine_ok == 0) {
        ++stats_.refused_ix2;
        engine_.report_engine_failure(place2);
    }

    key3_text = build_key3(participant_record);
    key = IndexKey(key3_text);
    engine_.add_key(index_files_[2], participant_ref, key, place3);
    if (engine_.engine_ok == 0) engine_.report_engine_failure(place3);

    key4_text = build_key4(participant_record);
    key = IndexKey(key4_text);
    engine_.add_key(index_files_[3], participant_ref, key, place4);
    if (engine_.engine_ok == 0) engine_.report_engine_failure(place4);
}

void ParticipantConversion::close_participant_files() {
    if (participant_files_open == 0) return;
    engine_.close_file(participant_file_, 0);
    for (auto& index : index_files_) engine_.close_index(index, 0);
    participant_files_open = 0;
}

void ParticipantConversion::message(std::string_view utf8_text, std::int32_t code) {
    std::string text(utf8_text);
    if (code >= 0) text += " (Fehler " + number(code) + ")";
    base::String255 shown;
    if (!shown.assign_utf8(text)) shown = base::String255(text);
    if (hooks_.plain_message) hooks_.plain_message(shown);
}

void remove_spare_working_copies(platform::System& system, std::string_view data_folder) {
    const std::string folder = data_folder.empty() ? std::string() : std::string(data_folder) + "\\";
    for (std::string_view name : {copy_name, partial_copy_name})
        common::delete_file_patiently(system, folder + std::string(name));
}

bool ParticipantConversion::old_file_intact(const base::String255& name) {
    platform::FileHandle f;
    if (system_.open_file(name.str(), platform::OpenMode::read_only, TParticipantRecord351::size, f) !=
        platform::code::ok) {
        return false;
    }
    std::vector<std::uint8_t> header(TParticipantRecord351::size);
    std::uint32_t done = 0;
    const platform::Result r = system_.read(f, header.data(), 1, done);
    system_.close(f);
    return r == platform::code::ok && done == 1 &&
           base::TFileHeader::decode(header.data()).record_size == TParticipantRecord351::size;
}

bool ParticipantConversion::flush_file(const base::String255& name, std::uint32_t record_size) {
    platform::FileHandle f;
    if (system_.open_file(name.str(), platform::OpenMode::read_write, record_size, f) != platform::code::ok) {
        return false;
    }
    const bool ok = system_.flush(f) == platform::code::ok;
    return system_.close(f) == platform::code::ok && ok;
}

std::string ParticipantConversion::spelt_on_disk(std::string_view name) {
    std::vector<platform::DirEntry> found;
    if (system_.find_files(path(name).str(), platform::attr::hidden | platform::attr::system, found) !=
            platform::code::ok ||
        found.size() != 1 || found[0].name.size() != name.size()) {
        return {};
    }
    return found[0].name;
}

base::String255 ParticipantConversion::data_file_as_spelt() {
    // The new file takes the old one's spelling: a restored set writes its
    // names in capitals, and the index files, created over the old ones,
    // keep theirs. A run cut off right after the rename left no data file;
    // the old index files show the spelling then.
    if (const std::string name = spelt_on_disk(data_name); !name.empty()) return path(name);
    if (const std::string index = spelt_on_disk(index_names[0]); !index.empty()) {
        const bool capitals = index[7] >= 'A' && index[7] <= 'Z';
        return path(index.substr(0, 7) + (capitals ? "DAT" : "dat"));
    }
    return path(data_name);
}

platform::Result ParticipantConversion::room_for_the_new_files(const base::String255& data_path) {
    // The new files take more room than the old one, which stays until they
    // are complete: a run starts only where a copy of the old file would fit.
    platform::FileHandle old;
    platform::Result r = system_.open_file(data_path.str(), platform::OpenMode::read_only, 1, old);
    if (r != platform::code::ok) return r;
    r = common::room_for_copy(system_, old);
    system_.close(old);
    return r;
}

ConversionOutcome ParticipantConversion::not_started(platform::FileHandle master, std::string_view utf8_text,
                                                     std::int32_t code) {
    if (master.valid()) system_.close(master);
    state_.run_ok = 0;
    stats_.failure_code = code;
    message(utf8_text, code);
    return ConversionOutcome::not_started;
}

ConversionOutcome ParticipantConversion::stopped(platform::FileHandle master, platform::FileHandle copy,
                                                 std::int32_t code) {
    close_participant_files();
    if (copy.valid()) system_.close(copy);
    if (master.valid()) system_.close(master);
    state_.run_ok = 0;
    stats_.failure_code = code;
    message(
        "Die Umsetzung wurde abgebrochen. Die alten Teilnehmerdaten bleiben in htlndat.dat erhalten; "
        "bitte starten Sie das Setup erneut.",
        code);
    return ConversionOutcome::stopped;
}

ConversionOutcome ParticipantConversion::run() {
    stats_ = ConversionStats{};
    state_.run_ok = 1;
    platform::FileHandle master;
    state_.io_status =
        system_.open_file(path(master_name).str(), platform::OpenMode::read_write, master_record_size, master);
    if (state_.io_status != platform::code::ok) {
        const std::int32_t code = state_.io_status;
        state_.io_status = 0;
        if (hooks_.check_io_failed) hooks_.check_io_failed(1, code);
        state_.run_ok = 0;
        stats_.failure_code = code;
        return ConversionOutcome::not_started;
    }
    {
        std::uint32_t done = 0;
        if (system_.seek(master, 0) == platform::code::ok) {
            system_.read(master, state_.master_record.data(), 1, done);
        }
        state_.io_status = 0;
    }
    const auto version = state_.master_record.data_version();
    if (!base::version_before(version.view(), base::current_data_version)) {
        // Current (or newer) data. A working copy left behind by a run that
        // was cut off after the master record had been written is now spare.
        system_.close(master);
        remove_spare_working_copies(system_, folder_.view());
        return ConversionOutcome::already_current;
    }
    if (base::version_before(version.view(), base::oldest_convertible_version)) {
        state_.run_ok = 0;
        message("UPDATE auf Version 3.51 fehlt, bitte zuerst einspielen");
        system_.close(master);
        return ConversionOutcome::too_old;
    }
    return convert(master);
}

ConversionOutcome ParticipantConversion::convert(platform::FileHandle master) {
    if (!paths_fit()) {
        return not_started(
            master, "Umsetzung nicht möglich: der Pfad des Datenordners ist zu lang. Die Daten bleiben unverändert.",
            -1);
    }
    const base::String255 data_path = path(data_name);
    const base::String255 copy_path = path(copy_name);
    const base::String255 partial_path = path(partial_copy_name);

    // The buffers first: without them nothing may be touched.
    reset_participant_engine();
    if (!engine_.memory_ready()) {
        return not_started(master, "Umsetzung nicht möglich: zu wenig Arbeitsspeicher. Die Daten bleiben unverändert.",
                           engine_code::no_memory);
    }

    // A working copy is the source only when "tlndat.dat" is no longer the
    // whole old file; while that is still intact it is, whatever an earlier
    // run left beside it.
    stats_.resumed = system_.file_exists(copy_path.str());
    if (stats_.resumed && old_file_intact(data_path)) {
        system_.delete_file(copy_path.str());
        stats_.resumed = false;
    }
    data_file_ = data_file_as_spelt();
    if (!stats_.resumed) {
        // A partial copy an older version of this program left behind.
        system_.delete_file(partial_path.str());
        platform::Result r = room_for_the_new_files(data_path);
        if (r != platform::code::ok) {
            return not_started(master,
                               "Umsetzung nicht möglich: die Arbeitskopie der Teilnehmerdaten (htlndat.dat) "
                               "konnte nicht angelegt werden. Die Daten bleiben unverändert.",
                               r);
        }
        // The old file itself becomes the working copy: renamed, it keeps
        // every byte it had, and nothing has to be copied or flushed.
        r = common::with_patience([&] { return system_.rename_file(data_path.str(), copy_path.str()); },
                                  hooks_.wait);
        if (r != platform::code::ok) {
            return not_started(master,
                               "Umsetzung nicht möglich: die Arbeitskopie der Teilnehmerdaten konnte nicht "
                               "angelegt werden. Die Daten bleiben unverändert.",
                               r);
        }
    }

    // Before "tlndat.dat" is created anew, a failure puts the old file back
    // under its own name and leaves everything as it was; a copy of a run
    // that was cut off stays, it is the only whole data.
    auto refuse = [&](platform::FileHandle copy, std::string_view text, std::int32_t code) {
        if (copy.valid()) system_.close(copy);
        if (!stats_.resumed &&
            common::with_patience([&] { return system_.rename_file(copy_path.str(), data_file_.str()); },
                                  hooks_.wait) != platform::code::ok) {
            return stopped(master, platform::FileHandle{}, code);
        }
        return not_started(master, text, code);
    };

    platform::FileHandle copy;
    platform::Result r =
        system_.open_file(copy_path.str(), platform::OpenMode::read_only, TParticipantRecord351::size, copy);
    if (r != platform::code::ok) {
        return refuse(platform::FileHandle{},
                      "Umsetzung nicht möglich: die Arbeitskopie htlndat.dat lässt sich nicht öffnen. "
                      "Die Daten bleiben unverändert.",
                      r);
    }
    std::vector<std::uint8_t> block(static_cast<std::size_t>(read_block) * TParticipantRecord351::size);
    std::uint32_t done = 0;
    r = system_.read(copy, block.data(), read_block, done);
    if (r != platform::code::ok && r != platform::code::read_past_end) {
        return refuse(copy,
                      "Umsetzung nicht möglich: die Arbeitskopie htlndat.dat lässt sich nicht lesen. "
                      "Die Daten bleiben unverändert.",
                      r);
    }
    if (done > 0 && base::TFileHeader::decode(block.data()).record_size == TParticipantRecord::size) {
        return refuse(copy,
                      "Umsetzung nicht möglich: tlndat.dat hat bereits das Format der Version 3.52, "
                      "die Stammdaten nennen aber eine ältere Version. Die Daten bleiben unverändert.",
                      -1);
    }

    create_participant_files();
    if (create_failed_) return stopped(master, copy, engine_.first_failure());

    bool header = true;
    for (;;) {
        for (std::uint32_t i = 0; i < done; ++i) {
            std::memcpy(old_participant_record.data(), block.data() + std::size_t{i} * TParticipantRecord351::size,
                        TParticipantRecord351::size);
            // Record 0 is the header whatever its first bytes say.
            if (header) {
                header = false;
                continue;
            }
            ++stats_.old_records;
            if (old_participant_record.free_link() != 0) {
                ++stats_.deleted_records;
                continue;
            }
            if (copy_participant(old_participant_record, participant_record)) ++stats_.codes_cut;
            add_participant(0, 0, 0, 0, 0);
            ++stats_.live_records;
        }
        if (r == platform::code::read_past_end || done < read_block) break;
        r = system_.read(copy, block.data(), read_block, done);
        if (r != platform::code::ok && r != platform::code::read_past_end) return stopped(master, copy, r);
    }

    close_participant_files();
    if (engine_.first_failure() != 0) return stopped(master, copy, engine_.first_failure());
    // The new files must be on the medium before the master record says so.
    if (!flush_file(data_path, TParticipantRecord::size)) return stopped(master, copy, platform::code::short_write);
    for (std::size_t i = 0; i < index_files_.size(); ++i) {
        if (!flush_file(path(index_names[i]),
                        static_cast<std::uint32_t>(base::TIndexPage::record_size(index_key_lengths[i])))) {
            return stopped(master, copy, platform::code::short_write);
        }
    }

    const auto old_version = state_.master_record.data_version();
    state_.master_record.set_data_version(base::ShortString<5>(base::current_data_version));
    r = system_.seek(master, 0);
    std::uint32_t written = 0;
    if (r == platform::code::ok) r = system_.write(master, state_.master_record.data(), 1, written);
    if (r == platform::code::ok && written == 1) r = system_.flush(master);
    if (r != platform::code::ok || written != 1) {
        state_.master_record.set_data_version(old_version);
        // The record may have reached the file before the flush failed: it
        // must say the old version again, as the message does, so that the
        // next run takes up the working copy.
        if (written == 1 && system_.seek(master, 0) == platform::code::ok) {
            std::uint32_t back = 0;
            system_.write(master, state_.master_record.data(), 1, back);
        }
        return stopped(master, copy, r != platform::code::ok ? r : platform::code::short_write);
    }
    system_.close(copy);
    system_.close(master);
    remove_spare_working_copies(system_, folder_.view());
    return ConversionOutcome::converted;
}

}  // namespace data
