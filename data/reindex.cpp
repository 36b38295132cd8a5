#include "data/reindex.h"

#include <cstring>

#include "base/records/file_header.h"
#include "base/records/index_page.h"
#include "base/records/master_record.h"
#include "base/records/participant_record.h"
#include "base/version.h"
#include "data/keys.h"
#include "platform/forwarding_system.h"

namespace data {

namespace {

using base::TParticipantRecord;

constexpr std::array<std::string_view, 4> index_names = {"tlndat.ix1", "tlndat.ix2", "tlndat.ix3", "tlndat.ix4"};
constexpr std::array<std::uint8_t, 4> index_key_lengths = {25, 5, 33, 8};
constexpr std::array<bool, 4> index_allow_equal = {true, false, true, true};
constexpr std::uint32_t read_block = 64;  // records read per call

std::string n(std::int64_t v) { return std::to_string(v); }

// The engine knows only that a write fell short; the system's own code
// (112 for a full disk) is what the user must read, as unpack and convert
// give it.
class WriteCodes : public platform::ForwardingSystem {
public:
    using ForwardingSystem::ForwardingSystem;
    platform::Result write(platform::FileHandle f, const void* buffer, std::uint32_t count, std::uint32_t& done) override {
        const platform::Result r = ForwardingSystem::write(f, buffer, count, done);
        if (r != platform::code::ok && first_ == platform::code::ok) first_ = r;
        return r;
    }
    platform::Result first_failure() const { return first_; }

private:
    platform::Result first_ = platform::code::ok;
};

class Rebuild {
public:
    Rebuild(platform::System& system, std::string_view folder, EngineOptions options)
        : writes_(system), system_(writes_), folder_(folder), engine_(writes_, EngineHooks{}, options) {}

    ReindexResult run();

private:
    std::string path(std::string_view name) const {
        return folder_.empty() ? std::string(name) : folder_ + "\\" + std::string(name);
    }
    bool master_is_current();
    bool open_data_file();
    bool build();
    bool flush(const std::string& name, std::uint32_t record_size);
    void left_out(std::int32_t number, const TParticipantRecord& rec) {
        result_.left_out_of_ix2.push_back({number, std::string(rec.ix2_field().view())});
    }
    void remove_temporaries() {
        for (std::string_view t : reindex_temporary_names) system_.delete_file(path(t));
    }
    ReindexResult& refuse(std::string text, std::int32_t code = 0) {
        result_.outcome = ReindexOutcome::refused;
        result_.message = std::move(text);
        result_.failure_code = code;
        return result_;
    }
    ReindexResult& fail(std::string text, std::int32_t code) {
        result_.outcome = ReindexOutcome::failed;
        result_.message = std::move(text);
        result_.failure_code = code;
        return result_;
    }

    WriteCodes writes_;
    platform::System& system_;
    std::string folder_;
    Engine engine_;
    std::array<TIndexFile, 4> indexes_;
    platform::FileHandle data_;
    ReindexResult result_;
};

bool Rebuild::master_is_current() {
    platform::FileHandle f;
    platform::Result r = system_.open_file(path("stamm.dat"), platform::OpenMode::read_only,
                                           base::TMasterRecord::size, f);
    if (r != platform::code::ok) {
        refuse("stamm.dat lässt sich nicht öffnen (Fehler " + n(r) + "); ohne die Datenversion wird nichts neu aufgebaut.",
               r);
        return false;
    }
    base::TMasterRecord master;
    std::uint32_t done = 0;
    r = system_.read(f, master.data(), 1, done);
    system_.close(f);
    if (r != platform::code::ok || done != 1) {
        refuse("stamm.dat ist kürzer als ein Stammsatz; ohne die Datenversion wird nichts neu aufgebaut.", r);
        return false;
    }
    const auto version = master.data_version();
    if (version.view() != base::current_data_version) {
        std::string text = "Die Daten haben die Version \"" + version.utf8() + "\", nicht 3.52. ";
        text += base::version_before(version.view(), base::current_data_version)
                    ? "Erst die Umsetzung (korvelt-tool data convert) baut Teilnehmerdatei und Indexdateien für 3.52 auf."
                    : "Indexdateien einer neueren Version baut dieses Programm nicht.";
        refuse(text);
        return false;
    }
    return true;
}

bool Rebuild::open_data_file() {
    platform::Result r =
        system_.open_file(path("tlndat.dat"), platform::OpenMode::read_only, TParticipantRecord::size, data_);
    if (r != platform::code::ok) {
        refuse("tlndat.dat lässt sich nicht öffnen (Fehler " + n(r) + ").", r);
        return false;
    }
    TParticipantRecord header;
    std::uint32_t done = 0;
    r = system_.read(data_, header.data(), 1, done);
    const std::uint16_t size = base::TFileHeader::decode(header.data()).record_size;
    if (done != 1 || size != TParticipantRecord::size) {
        system_.close(data_);
        data_ = {};
        refuse(done != 1 ? std::string("tlndat.dat hat keinen vollständigen Kopfsatz.")
                         : "tlndat.dat nennt Sätze zu " + n(size) + " Bytes statt 1529; das ist keine Teilnehmerdatei "
                                                                    "der Version 3.52.");
        return false;
    }
    // A damaged data file gives no true index: the old index files may be
    // the last list of what it lost, so they stay.
    std::uint64_t bytes = 0;
    r = system_.file_bytes(data_, bytes);
    std::string damage;
    const std::int64_t records = static_cast<std::int64_t>(bytes / TParticipantRecord::size) - 1;
    const base::TFileHeader h = base::TFileHeader::decode(header.data());
    if (r != platform::code::ok)
        damage = "Die Länge von tlndat.dat lässt sich nicht lesen (Fehler " + n(r) + ").";
    else if (bytes % TParticipantRecord::size != 0)
        damage = "tlndat.dat ist " + n(static_cast<std::int64_t>(bytes)) + " Bytes lang, kein Vielfaches von 1529: die Datei ist abgeschnitten "
                 "oder beschädigt.";
    else if (h.first_free != -1 && (h.first_free < 1 || h.first_free > records))
        damage = "Der Kopfsatz von tlndat.dat nennt als ersten freien Satz " + n(h.first_free) + ", die Datei hat " +
                 n(records) + " Sätze.";
    else if (h.free_count < 0 || h.free_count > records || (h.first_free == -1) != (h.free_count == 0))
        damage = "Der Kopfsatz von tlndat.dat nennt " + n(h.free_count) + " freie Sätze bei erstem freiem Satz " +
                 n(h.first_free) + ".";
    else if (h.root != 0)
        damage = "Der Kopfsatz von tlndat.dat hat im Wurzelfeld " + n(h.root) + " statt 0.";
    if (!damage.empty()) {
        system_.close(data_);
        data_ = {};
        refuse(damage + " Nichts wurde neu aufgebaut; die bisherigen Indexdateien bleiben unverändert. Die Daten "
                        "sollten aus einer Datensicherung zurückgeholt werden (korvelt-tool backup unpack).");
        return false;
    }
    return true;
}

// Every live record of the data file with its four keys, in file order,
// under its own record number: what the conversion enters for each record.
bool Rebuild::build() {
    for (std::size_t i = 0; i < indexes_.size(); ++i) {
        engine_.make_index(indexes_[i], IndexKey(path(reindex_temporary_names[i])), index_key_lengths[i], 0,
                           index_allow_equal[i]);
    }
    std::vector<std::uint8_t> block(std::size_t{read_block} * TParticipantRecord::size);
    TParticipantRecord rec;
    std::int32_t number = 1;
    platform::Result r = system_.seek(data_, 1);
    for (;;) {
        std::uint32_t done = 0;
        if (r == platform::code::ok) r = system_.read(data_, block.data(), read_block, done);
        if (r != platform::code::ok && r != platform::code::read_past_end) break;
        for (std::uint32_t i = 0; i < done; ++i, ++number) {
            std::memcpy(rec.data(), block.data() + std::size_t{i} * TParticipantRecord::size, TParticipantRecord::size);
            ++result_.records;
            if (rec.free_link() != 0) {
                ++result_.deleted_records;
                continue;
            }
            ++result_.live_records;
            std::array<IndexKey, 4> keys = {IndexKey(rec.ix1_field()), IndexKey(rec.ix2_field()),
                                            IndexKey(build_key3(rec)), IndexKey(build_key4(rec))};
            for (std::size_t k = 0; k < 4; ++k) {
                std::int32_t ref = number;
                engine_.add_key(indexes_[k], ref, keys[k], 0);
                // A refused equal key, not a failed write.
                if (engine_.engine_ok == 0 && k == 1 && engine_.first_failure() == 0) left_out(number, rec);
            }
        }
        if (r == platform::code::read_past_end || done < read_block) {
            r = platform::code::ok;
            break;
        }
    }
    for (auto& index : indexes_) engine_.close_index(index, 0);
    if (r != platform::code::ok) {
        fail("tlndat.dat lässt sich nicht zu Ende lesen (Fehler " + n(r) + ").", r);
        return false;
    }
    if (engine_.first_failure() != 0) {
        const std::int32_t code = engine_.first_failure() == engine_code::no_write && writes_.first_failure() != 0
                                      ? writes_.first_failure()
                                      : engine_.first_failure();
        fail("Die neuen Indexdateien lassen sich nicht schreiben (Fehler " + n(code) + ").", code);
        return false;
    }
    for (std::size_t i = 0; i < indexes_.size(); ++i) {
        const auto size = static_cast<std::uint32_t>(base::TIndexPage::record_size(index_key_lengths[i]));
        if (!flush(path(reindex_temporary_names[i]), size)) {
            fail("Die neuen Indexdateien lassen sich nicht sichern.", platform::code::short_write);
            return false;
        }
    }
    return true;
}

bool Rebuild::flush(const std::string& name, std::uint32_t record_size) {
    platform::FileHandle f;
    if (system_.open_file(name, platform::OpenMode::read_write, record_size, f) != platform::code::ok) return false;
    const bool ok = system_.flush(f) == platform::code::ok;
    return system_.close(f) == platform::code::ok && ok;
}

ReindexResult Rebuild::run() {
    // The engine cuts names at 80 characters; a longer path would name another file.
    if (folder_.size() + 1 + reindex_temporary_names[0].size() > file_name_max) {
        return refuse("Der Pfad des Datenordners ist zu lang; nichts wurde verändert.");
    }
    if (!master_is_current() || !open_data_file()) return result_;
    engine_.init_engine_memory(0);
    if (!engine_.memory_ready()) {
        system_.close(data_);
        return refuse("Zu wenig Arbeitsspeicher; nichts wurde verändert.", engine_code::no_memory);
    }
    // What an earlier run left half-made goes first.
    remove_temporaries();
    const bool built = build();
    system_.close(data_);
    if (!built) {
        remove_temporaries();
        result_.message += " Die bisherigen Indexdateien bleiben unverändert.";
        return result_;
    }
    // All four are complete and on the medium: now they take the places of the old ones.
    for (std::size_t i = 0; i < indexes_.size(); ++i) {
        const platform::Result r = system_.rename_file(path(reindex_temporary_names[i]), path(index_names[i]));
        if (r != platform::code::ok) {
            remove_temporaries();
            result_.outcome = ReindexOutcome::incomplete;
            result_.failure_code = r;
            result_.message = std::string(index_names[i]) + " lässt sich nicht ersetzen (Fehler " + n(r) + ")" +
                              (i > 0 ? "; die Indexdateien davor sind schon neu" : "") +
                              ". Bitte den Befehl wiederholen, sobald die Datei frei ist.";
            return result_;
        }
    }
    result_.outcome = ReindexOutcome::rebuilt;
    return result_;
}

}  // namespace

ReindexResult rebuild_participant_indexes(platform::System& system, std::string_view folder,
                                          EngineOptions engine_options) {
    Rebuild rebuild(system, folder, engine_options);
    return rebuild.run();
}

}  // namespace data
