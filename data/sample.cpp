#include "data/sample.h"

#include <array>
#include <cstring>
#include <cstdio>
#include <vector>

#include "base/records/file_header.h"
#include "base/records/master_record.h"
#include "base/records/participant_record.h"
#include "base/short_string.h"
#include "data/keys.h"
#include "data/tlndb.h"
#include "data/umsetzrout_run.h"

namespace data {

namespace {

namespace pr = base::participant;

// splitmix64: the same sequence on every platform and standard library.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    std::uint32_t below(std::uint32_t n) { return n == 0 ? 0 : static_cast<std::uint32_t>(next() % n); }
    bool percent(int p) { return below(100) < static_cast<std::uint32_t>(p); }
    template <std::size_t N>
    std::string_view pick(const std::array<std::string_view, N>& list) {
        return list[below(N)];
    }

private:
    std::uint64_t state_;
};

constexpr std::array<std::string_view, 32> surnames = {
    "Müller",   "Schmidt",  "Schneider", "Fischer",    "Weber", "Meyer",   "Wagner",  "Becker",
    "Schulz",   "Hoffmann", "Schäfer",   "Koch",       "Bauer", "Richter", "Klein",   "Wolf",
    "Schröder", "Neumann",  "Schwarz",   "Zimmermann", "Braun", "Krüger",  "Hofmann", "Hartmann",
    "Lange",    "Schmitt",  "Werner",    "Krause",     "Meier", "Lehmann", "Schmid",  "Groß"};
constexpr std::array<std::string_view, 8> prefixes = {"Ötztaler",   "Überall",    "Äbersold", "Straßburger",
                                                      "Großkreutz", "Ölschläger", "Übelhör",  "Änderle"};
constexpr std::array<std::string_view, 24> first_names = {
    "Jürgen",  "Jörg",   "Ursula", "Björn",  "Hans",    "Grete", "Klaus",    "Sören",
    "Ännchen", "Özlem",  "Ülkü",   "Käthe",  "Günther", "Anna",  "Peter",    "Sabine",
    "Thomas",  "Monika", "Stefan", "Andrea", "Michael", "Petra", "Wolfgang", "Heiße"};
constexpr std::array<std::string_view, 12> towns = {"München",  "Köln",    "Düsseldorf", "Würzburg",
                                                    "Nürnberg", "Lübeck",  "Göttingen",  "Saarbrücken",
                                                    "Berlin",   "Hamburg", "Gießen",     "Straßburg"};
constexpr std::array<std::string_view, 12> town_codes = {"M",  "K",  "D", "WÜ", "N",  "HL",
                                                         "GÖ", "SB", "B", "HH", "GI", "ÖHR"};
constexpr std::array<std::string_view, 10> streets = {"Hauptstraße",  "Bahnhofstraße",    "Schulstraße", "Gartenweg",
                                                      "Lindenallee",  "Mühlweg",          "Königsplatz", "Am Brückle",
                                                      "Ölbergstraße", "Überlinger Straße"};

template <std::size_t N>
base::ShortString<N> text(std::string_view utf8) {
    return base::ShortString<N>::from_utf8(utf8);
}

std::string digits(Random& rnd, int count) {
    std::string s;
    for (int i = 0; i < count; ++i) s += static_cast<char>('0' + rnd.below(10));
    return s;
}

// One participant in the fields both layouts share; `Layout` is either record type.
template <typename Layout>
void fill_participant(Layout& rec, Random& rnd, std::int64_t number, const std::string& ix2) {
    rec.clear();
    std::string surname(rnd.percent(10) ? rnd.pick(prefixes) : rnd.pick(surnames));
    if (rnd.percent(15)) surname += std::string("-") + std::string(rnd.pick(surnames));
    rec.set_ix2_field(base::ShortString<5>(ix2));
    rec.set_ix1_field(text<25>(surname));
    rec.set_ix3_field(text<20>(rnd.pick(first_names)));
    const std::size_t town = rnd.below(towns.size());
    rec.set_text(pr::off_text57, text<30>(std::string(rnd.pick(streets)) + " " + std::to_string(1 + rnd.below(120))));
    rec.set_ix4_prefix(text<3>(rnd.percent(10) ? std::string_view{} : town_codes[town]));
    rec.set_ix4_suffix(base::ShortString<5>(digits(rnd, 1 + static_cast<int>(rnd.below(5)))));
    rec.set_text(pr::off_text98, text<25>(towns[town]));
    rec.set_text(pr::off_text124, text<36>("teilnehmer" + std::to_string(number) + "@beispiel.de"));
    rec.set_text(pr::off_text161, text<60>(rnd.percent(30) ? "Vegetarisches Essen, Anreise am Vortag" : ""));
    rec.set_text(pr::off_text222, text<18>("0" + digits(rnd, 4) + "/" + digits(rnd, 6)));
    rec.set_text(pr::off_text241, text<18>(rnd.percent(50) ? "0171/" + digits(rnd, 7) : ""));
    rec.set_text(pr::off_text260, text<80>(rnd.percent(20) ? "Rechnung an den Arbeitgeber, z. Hd. Frau Größe" : ""));
    rec.set_text(pr::off_text341, text<105>(rnd.percent(10) ? "Bemerkung: Zimmer im Erdgeschoss, Hund erlaubt" : ""));
    rec.data()[pr::off_value447] = static_cast<std::uint8_t>(rnd.below(4));
    base::put_u32le(rec.data() + pr::off_value448, static_cast<std::uint32_t>(rnd.next()));
    rec.set_text(pr::off_text452, text<80>(rnd.percent(25) ? "Seminar Führung Ü3" : ""));
    rec.set_text(pr::off_text533, text<80>(rnd.percent(25) ? "Zahlung erhalten" : ""));
    const auto count = static_cast<std::uint8_t>(rnd.below(71));
    rec.set_code_count(count);
    for (std::size_t i = 1; i <= count; ++i) {
        rec.set_code(i, base::ShortString<4>(std::string(1, static_cast<char>('A' + rnd.below(26))) + digits(rnd, 2)));
    }
    rec.data()[Layout::off_tail_value1] = static_cast<std::uint8_t>(rnd.below(2));
    rec.data()[Layout::off_tail_value2] = static_cast<std::uint8_t>(rnd.below(3));
    rec.data()[Layout::off_tail_value3] = static_cast<std::uint8_t>(rnd.below(5));
    rec.set_text(Layout::off_tail_text,
                 base::ShortString<10>(digits(rnd, 2) + "." + digits(rnd, 2) + ".20" + digits(rnd, 2)));
    if constexpr (Layout::size == base::TParticipantRecord351::size) {
        // What the old layout holds beyond the fields that move on.
        base::put_u32le(rec.data() + base::off351_dropped, static_cast<std::uint32_t>(rnd.next()));
        for (std::size_t i = Layout::off_rest; i < Layout::size; i += 8) {
            const std::uint64_t v = rnd.next();
            for (std::size_t b = 0; b < 8 && i + b < Layout::size; ++b)
                rec.data()[i + b] = static_cast<std::uint8_t>(v >> (8 * b));
        }
    }
}

std::string path_of(std::string_view folder, std::string_view name) {
    return folder.empty() ? std::string(name) : std::string(folder) + "\\" + std::string(name);
}

bool write_records(platform::System& system, const std::string& path, std::uint32_t record_size,
                   const std::vector<std::uint8_t>& bytes, std::string& error) {
    platform::FileHandle f;
    platform::Result r = system.create_file(path, record_size, f);
    if (r != platform::code::ok) {
        error = path + " lässt sich nicht anlegen (Fehler " + std::to_string(r) + ")";
        return false;
    }
    std::uint32_t done = 0;
    const auto count = static_cast<std::uint32_t>(bytes.size() / record_size);
    r = count == 0 ? platform::code::ok : system.write(f, bytes.data(), count, done);
    const platform::Result rc = system.close(f);
    if (r != platform::code::ok || done != count || rc != platform::code::ok) {
        error = path + " lässt sich nicht schreiben (Fehler " + std::to_string(r != 0 ? r : rc) + ")";
        return false;
    }
    return true;
}

template <typename Layout>
bool write_participants(platform::System& system, std::string_view folder, const SampleOptions& options, Random& rnd,
                        std::vector<std::int32_t>& live_numbers, std::vector<std::uint8_t>& image, std::string& error) {
    const std::int64_t live = options.participants;
    const std::int64_t deleted =
        live * options.deleted_percent / 100 + (live > 0 && options.deleted_percent > 0 ? 1 : 0);
    const std::int64_t total = live + deleted;
    // Which records are deleted: spread over the file.
    std::vector<std::uint8_t> is_deleted(static_cast<std::size_t>(total + 1), 0);
    for (std::int64_t d = 0; d < deleted;) {
        const auto at = static_cast<std::size_t>(1 + rnd.below(static_cast<std::uint32_t>(total)));
        if (!is_deleted[at]) {
            is_deleted[at] = 1;
            ++d;
        }
    }
    image.assign(static_cast<std::size_t>(total + 1) * Layout::size, 0);
    std::vector<std::string> numbers;
    Layout rec;
    std::int32_t chain = -1;  // deleted records are chained last-deleted first
    std::int64_t person = 0;
    for (std::int64_t n = 1; n <= total; ++n) {
        std::string ix2;
        if (!numbers.empty() && rnd.percent(options.equal_ix2_percent)) {
            ix2 = numbers[rnd.below(static_cast<std::uint32_t>(numbers.size()))];
        } else {
            // 90000 five-digit numbers, then a letter and four digits.
            if (person < 90000) {
                ix2 = std::to_string(10000 + (person * 7919 + 13) % 90000);
            } else {
                const std::int64_t beyond = person - 90000;
                char buf[8];
                std::snprintf(buf, sizeof buf, "%c%04d", static_cast<char>('A' + (beyond / 10000) % 26),
                              static_cast<int>(beyond % 10000));
                ix2 = buf;
            }
            numbers.push_back(ix2);
        }
        ++person;
        fill_participant(rec, rnd, n, ix2);
        if (is_deleted[static_cast<std::size_t>(n)]) {
            rec.set_free_link(chain);
            chain = static_cast<std::int32_t>(n);
        } else {
            rec.set_free_link(0);
            live_numbers.push_back(static_cast<std::int32_t>(n));
        }
        std::memcpy(image.data() + static_cast<std::size_t>(n) * Layout::size, rec.data(), Layout::size);
    }
    base::TFileHeader header;
    header.first_free = chain;
    header.free_count = static_cast<std::int32_t>(deleted);
    header.record_size = static_cast<std::uint16_t>(Layout::size);
    header.encode(image.data());
    return write_records(system, path_of(folder, "tlndat.dat"), Layout::size, image, error);
}

// The four index files over the live records of `image`, as the conversion
// builds them; a 3.51 record is filed under the keys its converted form has.
template <typename Layout>
bool write_indexes(platform::System& system, std::string_view folder, const std::vector<std::int32_t>& live,
                   const std::vector<std::uint8_t>& image, std::string& error) {
    std::int32_t failed_place = 0;
    Engine engine(system, EngineHooks{[&](std::int32_t place, std::uint16_t, std::uint8_t, std::int32_t) {
                                          if (failed_place == 0) failed_place = place;
                                      },
                                      {}});
    engine.init_engine_memory(1);
    constexpr std::array<std::string_view, 4> names = {"tlndat.ix1", "tlndat.ix2", "tlndat.ix3", "tlndat.ix4"};
    constexpr std::array<std::uint8_t, 4> lengths = {25, 5, 33, 8};
    std::array<TIndexFile, 4> indexes;
    for (std::size_t i = 0; i < 4; ++i) {
        engine.make_index(indexes[i], IndexKey(path_of(folder, names[i])), lengths[i],
                          static_cast<std::int32_t>(10 + i), i != 1);
    }
    Layout stored;
    base::TParticipantRecord rec;
    for (std::int32_t n : live) {
        std::memcpy(stored.data(), image.data() + static_cast<std::size_t>(n) * Layout::size, Layout::size);
        if constexpr (Layout::size == base::TParticipantRecord::size) {
            rec = stored;
        } else {
            rec.clear();
            copy_participant(stored, rec);
        }
        std::array<IndexKey, 4> keys = {IndexKey(rec.ix1_field()), IndexKey(rec.ix2_field()), IndexKey(build_key3(rec)),
                                        IndexKey(build_key4(rec))};
        for (std::size_t i = 0; i < 4; ++i) {
            std::int32_t r = n;
            engine.add_key(indexes[i], r, keys[i], 20);
        }
    }
    for (auto& index : indexes) engine.close_index(index, 30);
    if (failed_place != 0 || engine.first_failure() != 0) {
        error = "die Indexdateien lassen sich nicht schreiben (Fehler " + std::to_string(engine.first_failure()) + ")";
        return false;
    }
    return true;
}

// The application's other data files, which this system only saves and
// restores: keyed files of a few records each with empty indexes, and the
// plain print settings.
enum class FileKind { data, index, plain };
struct OtherFile {
    std::string_view name;
    std::uint16_t record_size;
    FileKind kind;
};
constexpr std::array<OtherFile, 15> other_files = {{
    {"semdat.dat", 14458, FileKind::data},
    {"semdat.ix1", 187, FileKind::index},
    {"semdat.ix2", 187, FileKind::index},
    {"semdat.ix3", 243, FileKind::index},
    {"refdat.dat", 456, FileKind::data},
    {"refdat.ix1", 125, FileKind::index},
    {"refdat.ix2", 345, FileKind::index},
    {"refdat.ix3", 425, FileKind::index},
    {"pp.dat", 1198, FileKind::plain},
    {"vtitdat.dat", 292, FileKind::data},
    {"vtitdat.ix1", 135, FileKind::index},
    {"vtitdat.ix2", 185, FileKind::index},
    {"ortdat.dat", 378, FileKind::data},
    {"ortdat.ix1", 135, FileKind::index},
    {"ortdat.ix2", 395, FileKind::index},
}};

constexpr std::array<std::string_view, 8> seminar_titles = {
    "Führung im Wandel",  "Zeitmanagement für Büroberufe", "Grundlagen der Buchführung", "Rhetorik Übungstag",
    "Arbeitsschutz 2024", "Gesprächsführung am Telefon",   "Präsentieren mit Überzeugung", "Einführung Qualitätssicherung"};
constexpr std::array<std::string_view, 6> title_texts = {"Dipl.-Ing.", "Dr.", "Prof. Dr.", "Dipl.-Kfm.", "M. A.", "Staatl. gepr."};

// Bytes of the live data records of one keyed file: free_link 0, a short
// number, a text, a second text; the rest of the record stays zero.
std::vector<std::uint8_t> other_records(std::string_view name, std::size_t size, Random& rnd) {
    std::vector<std::string> first;
    std::vector<std::string> second;
    if (name == "semdat.dat") {
        for (std::size_t i = 0; i < 3; ++i) {
            first.emplace_back(rnd.pick(seminar_titles));
            second.emplace_back(rnd.pick(towns));
        }
    } else if (name == "refdat.dat") {
        for (std::size_t i = 0; i < 5; ++i) {
            first.emplace_back(rnd.pick(surnames));
            second.emplace_back(rnd.pick(first_names));
        }
    } else if (name == "vtitdat.dat") {
        for (std::string_view t : title_texts) {
            first.emplace_back(t);
            second.emplace_back();
        }
    } else {
        for (std::size_t i = 0; i < towns.size(); ++i) {
            first.emplace_back(towns[i]);
            second.emplace_back(town_codes[i]);
        }
    }
    std::vector<std::uint8_t> bytes((first.size() + 1) * size, 0);
    for (std::size_t i = 0; i < first.size(); ++i) {
        std::uint8_t* rec = bytes.data() + (i + 1) * size;
        base::ShortString<5>(std::to_string(100 + i * 7 + rnd.below(7))).encode(rec + 4);
        text<40>(first[i]).encode(rec + 10);
        text<30>(second[i]).encode(rec + 51);
    }
    return bytes;
}

bool write_other_files(platform::System& system, std::string_view folder, std::uint64_t seed, std::string& error) {
    // A stream of its own, so the participant data stay what they were.
    Random rnd(seed ^ 0x5EED0F0E11E5ULL);
    for (const OtherFile& f : other_files) {
        std::vector<std::uint8_t> bytes;
        if (f.kind == FileKind::plain) {
            bytes.assign(f.record_size, 0);
            text<40>("Standarddrucker").encode(bytes.data());
            bytes[41] = static_cast<std::uint8_t>(1 + rnd.below(2));  // copies
            bytes[42] = 9;                                            // paper: A4
        } else {
            if (f.kind == FileKind::data) bytes = other_records(f.name, f.record_size, rnd);
            else bytes.assign(f.record_size, 0);  // an empty index: header only, root 0
            base::TFileHeader header;
            header.record_size = f.record_size;
            header.encode(bytes.data());
        }
        if (!write_records(system, path_of(folder, f.name), f.record_size, bytes, error)) return false;
    }
    return true;
}

}  // namespace

bool write_sample(platform::System& system, std::string_view folder, const SampleOptions& options, std::string& error) {
    if (options.version != "3.51" && options.version != "3.52") {
        error = "unbekannte Datenversion " + options.version + " (3.51 oder 3.52)";
        return false;
    }
    if (options.participants < 0 || options.participants > 2'000'000) {
        error = "die Teilnehmerzahl muss zwischen 0 und 2000000 liegen";
        return false;
    }
    Random rnd(options.seed);

    base::TMasterRecord master;
    master.set_data_version(base::ShortString<5>(options.version));
    master.set_signal_tones(1);
    std::vector<std::uint8_t> master_image(master.data(), master.data() + base::TMasterRecord::size);
    if (!write_records(system, path_of(folder, "stamm.dat"), base::TMasterRecord::size, master_image, error)) {
        return false;
    }

    std::vector<std::int32_t> live;
    std::vector<std::uint8_t> image;
    if (options.version == "3.51") {
        // Old data come with their indexes too; the conversion builds them anew.
        if (!write_participants<base::TParticipantRecord351>(system, folder, options, rnd, live, image, error) ||
            !write_indexes<base::TParticipantRecord351>(system, folder, live, image, error)) {
            return false;
        }
    } else if (!write_participants<base::TParticipantRecord>(system, folder, options, rnd, live, image, error) ||
               !write_indexes<base::TParticipantRecord>(system, folder, live, image, error)) {
        return false;
    }
    return write_other_files(system, folder, options.seed, error);
}

}  // namespace data
