#include "data/check.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <unordered_set>

#include "base/records/file_header.h"
#include "base/records/index_page.h"
#include "base/records/participant_record.h"
#include "base/short_string.h"
#include "data/keys.h"
#include "data/tlndb.h"

namespace data {

namespace {

using base::TParticipantRecord;

constexpr std::array<std::string_view, 4> index_names = {"tlndat.ix1", "tlndat.ix2", "tlndat.ix3", "tlndat.ix4"};
constexpr std::array<std::size_t, 4> key_lengths = {25, 5, 33, 8};
constexpr std::array<bool, 4> allow_equal = {true, false, true, true};
constexpr std::size_t min_items = 7;

std::string path_of(std::string_view folder, std::string_view name) {
    return folder.empty() ? std::string(name) : std::string(folder) + "\\" + std::string(name);
}

std::string n(std::int64_t v) { return std::to_string(v); }

std::string shown_key(const std::string& key) { return "\"" + base::cp1252_to_utf8(key) + "\""; }

// Reads a whole file of fixed-size records; false when it cannot be opened or read.
bool read_file(platform::System& system, const std::string& path, std::vector<std::uint8_t>& bytes,
               std::string& fault) {
    platform::FileHandle f;
    platform::Result r = system.open_file(path, platform::OpenMode::read_only, 1, f);
    if (r != platform::code::ok) {
        fault = "lässt sich nicht öffnen (Fehler " + n(r) + ")";
        return false;
    }
    std::uint64_t size = 0;
    r = system.file_bytes(f, size);
    if (r == platform::code::ok) {
        bytes.resize(static_cast<std::size_t>(size));
        std::uint32_t done = 0;
        if (size > 0) r = system.read(f, bytes.data(), static_cast<std::uint32_t>(size), done);
        if (r == platform::code::ok && done != size) r = platform::code::read_past_end;
    }
    system.close(f);
    if (r != platform::code::ok) {
        fault = "lässt sich nicht lesen (Fehler " + n(r) + ")";
        return false;
    }
    return true;
}

// Walks a free chain; marks its records in `in_chain`.
void check_free_chain(const std::string& name, const base::TFileHeader& header, std::int64_t records,
                      const std::function<std::int32_t(std::int64_t)>& link_of, std::vector<std::uint8_t>& in_chain,
                      std::vector<std::string>& faults) {
    std::int64_t count = 0;
    std::int32_t cur = header.first_free;
    while (cur != -1) {
        if (cur < 1 || cur >= records) {
            faults.push_back(name + ": die Freikette zeigt auf Satz " + n(cur) + " außerhalb der Datei");
            break;
        }
        if (in_chain[static_cast<std::size_t>(cur)]) {
            faults.push_back(name + ": die Freikette kehrt zu Satz " + n(cur) + " zurück");
            break;
        }
        in_chain[static_cast<std::size_t>(cur)] = 1;
        ++count;
        const std::int32_t next = link_of(cur);
        if (next == 0) {
            faults.push_back(name + ": Satz " + n(cur) + " steht in der Freikette, ist aber nicht gelöscht");
            break;
        }
        cur = next;
    }
    if (count != header.free_count) {
        faults.push_back(name + ": der Kopfsatz nennt " + n(header.free_count) + " freie Sätze, die Freikette hat " +
                         n(count));
    }
}

struct LiveRecord {
    std::array<std::string, 4> keys;
};

void check_index(platform::System& system, std::string_view folder, std::size_t ix, std::int64_t data_records,
                 const std::vector<std::unique_ptr<LiveRecord>>& live, CheckResult& result) {
    const std::string name(index_names[ix]);
    const std::size_t k = key_lengths[ix];
    const std::size_t rs = base::TIndexPage::record_size(k);
    auto& faults = result.faults;
    std::vector<std::uint8_t> bytes;
    std::string why;
    if (!read_file(system, path_of(folder, name), bytes, why)) {
        faults.push_back(name + " " + why);
        return;
    }
    if (bytes.size() % rs != 0) faults.push_back(name + ": die Dateilänge ist kein Vielfaches von " + n(rs));
    const std::int64_t pages = static_cast<std::int64_t>(bytes.size() / rs);
    if (pages == 0) {
        faults.push_back(name + ": der Kopfsatz fehlt");
        return;
    }
    const base::TFileHeader header = base::TFileHeader::decode(bytes.data());
    if (header.record_size != rs) {
        faults.push_back(name + ": der Kopfsatz nennt die Satzlänge " + n(header.record_size) + " statt " + n(rs));
    }
    IndexShape& shape = result.shapes[ix];
    shape.pages = static_cast<std::int32_t>(pages - 1);
    shape.root = header.root;
    std::vector<std::uint8_t> in_chain(static_cast<std::size_t>(pages), 0);
    check_free_chain(
        name, header, pages,
        [&](std::int64_t p) { return base::get_i32le(bytes.data() + static_cast<std::size_t>(p) * rs); }, in_chain,
        faults);

    std::vector<std::uint8_t> seen(static_cast<std::size_t>(data_records + 1), 0);
    std::vector<std::uint8_t> visited(static_cast<std::size_t>(pages), 0);
    auto& entries = result.entries[ix];
    const bool allow = allow_equal[ix];

    if (header.root < 0 || header.root >= pages) {
        faults.push_back(name + ": die Wurzel " + n(header.root) + " liegt außerhalb der Datei");
    } else if (header.root != 0) {
        std::int32_t leaf_depth = -1;
        const IndexEntry* prev = nullptr;
        IndexEntry prev_copy;
        IndexWalkHooks hooks;

        hooks.outside = [&](std::int32_t parent, std::int32_t p) {
            faults.push_back(name + ": Seite " + n(parent) + " verweist auf Seite " + n(p) + " außerhalb der Datei");
        };
        hooks.again = [&](std::int32_t p) { faults.push_back(name + ": Seite " + n(p) + " wird mehrfach verwiesen"); };
        hooks.page = [&](std::int32_t p, const base::TIndexPage& decoded, std::int32_t depth) {
            if (in_chain[static_cast<std::size_t>(p)]) {
                faults.push_back(name + ": Seite " + n(p) + " steht im Baum und in der Freikette");
            }
            const std::uint8_t* rec = bytes.data() + static_cast<std::size_t>(p) * rs;
            std::size_t count = decoded.count;
            if (count > base::TIndexPage::max_items) {
                faults.push_back(name + ": Seite " + n(p) + " nennt " + n(count) + " Einträge (höchstens 14)");
                count = base::TIndexPage::max_items;
            }
            if (count == 0 || (p != header.root && count < min_items)) {
                faults.push_back(name + ": Seite " + n(p) + " hat " + n(count) + " Einträge (mindestens " +
                                 n(p == header.root ? 1 : min_items) + ")");
            }
            for (std::size_t i = 1; i <= count; ++i) {
                if (base::TIndexPage::raw_key_length(rec, i, k) > k) {
                    faults.push_back(name + ": Seite " + n(p) + " Eintrag " + n(i) + " hat eine Schlüssellänge über " +
                                     n(k));
                }
            }
            const bool leaf = decoded.left_child == 0;
            for (std::size_t i = 1; i <= count; ++i) {
                if ((decoded.items[i - 1].right_child == 0) != leaf) {
                    faults.push_back(name + ": Seite " + n(p) + " mischt Blatt- und Zweigverweise");
                    break;
                }
            }
            if (leaf) {
                if (leaf_depth < 0) leaf_depth = depth;
                if (depth != leaf_depth) {
                    faults.push_back(name + ": das Blatt " + n(p) + " liegt auf Ebene " + n(depth) + ", andere auf " +
                                     n(leaf_depth));
                }
            }
            return !leaf;  // a leaf's links are not followed, whatever they hold
        };
        hooks.item = [&](std::int32_t page, std::size_t i, const base::TIndexItem& item) {
            IndexEntry e{item.key.str(), item.record};
            if (prev != nullptr) {
                const int c = compare_keys(IndexKey(prev->key), prev->record, IndexKey(e.key), e.record, allow);
                if (c >= 0) {
                    faults.push_back(name + ": Seite " + n(page) + " Eintrag " + n(i) + ": " + shown_key(e.key) +
                                     " (Satz " + n(e.record) + ") steht nicht hinter " + shown_key(prev->key) +
                                     " (Satz " + n(prev->record) + ")");
                }
            }
            if (e.record < 1 || e.record > data_records || !live[static_cast<std::size_t>(e.record)]) {
                faults.push_back(name + ": Seite " + n(page) + " Eintrag " + n(i) + " verweist auf Satz " +
                                 n(e.record) + ", der nicht besteht oder gelöscht ist");
            } else {
                const auto idx = static_cast<std::size_t>(e.record);
                if (seen[idx]) faults.push_back(name + ": Satz " + n(e.record) + " steht mehrfach im Index");
                seen[idx] = 1;
                const std::string& expected = live[idx]->keys[ix];
                if (expected != e.key) {
                    faults.push_back(name + ": Satz " + n(e.record) + " steht unter " + shown_key(e.key) +
                                     " statt unter " + shown_key(expected));
                }
            }
            entries.push_back(std::move(e));
            prev_copy = entries.back();
            prev = &prev_copy;
        };

        visited = walk_index_tree(bytes, k, header.root, hooks);
        shape.depth = std::max(leaf_depth, 0);
    }

    for (std::int64_t p = 1; p < pages; ++p) {
        if (!visited[static_cast<std::size_t>(p)] && !in_chain[static_cast<std::size_t>(p)]) {
            faults.push_back(name + ": Seite " + n(p) + " ist vom Baum aus nicht erreichbar");
        }
    }

    // Index 2 refuses equal keys: a later record with a key already filed stays out.
    std::unordered_set<std::string> filed;
    if (!allow) {
        for (std::int64_t r = 1; r <= data_records; ++r) {
            if (live[static_cast<std::size_t>(r)] && seen[static_cast<std::size_t>(r)]) {
                filed.insert(live[static_cast<std::size_t>(r)]->keys[ix]);
            }
        }
    }
    for (std::int64_t r = 1; r <= data_records; ++r) {
        const auto idx = static_cast<std::size_t>(r);
        if (!live[idx] || seen[idx]) continue;
        if (!allow && filed.count(live[idx]->keys[ix]) != 0) continue;
        faults.push_back(name + ": Satz " + n(r) + " mit dem Schlüssel " + shown_key(live[idx]->keys[ix]) +
                         " fehlt im Index");
    }
}

}  // namespace

std::vector<std::uint8_t> walk_index_tree(std::span<const std::uint8_t> file, std::size_t key_length,
                                          std::int32_t root, const IndexWalkHooks& hooks) {
    const std::size_t rs = base::TIndexPage::record_size(key_length);
    const std::size_t pages = file.size() / rs;
    std::vector<std::uint8_t> met(pages, 0);
    struct Frame {
        std::int32_t page;
        base::TIndexPage decoded;
        std::size_t count;  // items taken, at most 14
        std::size_t next;   // next child to descend into: 0 = left child, i = right child of item i
        std::int32_t depth;
        bool descend;
    };
    std::vector<Frame> stack;

    auto enter = [&](std::int32_t p, std::int32_t depth, std::int32_t parent) {
        if (p < 1 || static_cast<std::size_t>(p) >= pages) {
            if (hooks.outside) hooks.outside(parent, p);
            return;
        }
        if (met[static_cast<std::size_t>(p)]) {
            if (hooks.again) hooks.again(p);
            return;
        }
        met[static_cast<std::size_t>(p)] = 1;
        Frame f{p, base::TIndexPage::decode(file.data() + static_cast<std::size_t>(p) * rs, key_length), 0, 0, depth,
                true};
        f.count = std::min<std::size_t>(f.decoded.count, base::TIndexPage::max_items);
        if (hooks.page) f.descend = hooks.page(p, f.decoded, depth);
        stack.push_back(std::move(f));
    };

    enter(root, 1, 0);
    while (!stack.empty()) {
        Frame& f = stack.back();
        if (f.next > f.count) {
            stack.pop_back();
            continue;
        }
        const std::size_t i = f.next++;
        if (i > 0 && hooks.item) hooks.item(f.page, i, f.decoded.items[i - 1]);
        if (f.descend) {
            const std::int32_t child = i == 0 ? f.decoded.left_child : f.decoded.items[i - 1].right_child;
            if (child != 0) {
                const std::int32_t page = f.page;
                const std::int32_t depth = f.depth + 1;
                enter(child, depth, page);  // may reallocate the stack: f is not used after this
            }
        }
    }
    return met;
}

std::array<std::string, 4> participant_keys(const std::uint8_t* record) {
    TParticipantRecord rec;
    std::memcpy(rec.data(), record, TParticipantRecord::size);
    return {rec.ix1_field().str(), rec.ix2_field().str(), build_key3(rec).str(), build_key4(rec).str()};
}

CheckResult check_participant_files(platform::System& system, std::string_view folder) {
    CheckResult result;
    auto& faults = result.faults;
    const std::string name = "tlndat.dat";
    constexpr std::size_t rs = TParticipantRecord::size;

    platform::FileHandle f;
    platform::Result r = system.open_file(path_of(folder, name), platform::OpenMode::read_only, rs, f);
    if (r != platform::code::ok) {
        faults.push_back(name + " lässt sich nicht öffnen (Fehler " + n(r) + ")");
        return result;
    }
    std::uint64_t bytes = 0;
    system.file_bytes(f, bytes);
    if (bytes % rs != 0) faults.push_back(name + ": die Dateilänge ist kein Vielfaches von " + n(rs));
    const std::int64_t records = static_cast<std::int64_t>(bytes / rs);
    if (records == 0) {
        faults.push_back(name + ": der Kopfsatz fehlt");
        system.close(f);
        return result;
    }
    result.records = records - 1;

    // One pass: the free links of every record and the keys of the live ones.
    std::vector<std::int32_t> links(static_cast<std::size_t>(records), 0);
    std::vector<std::unique_ptr<LiveRecord>> live(static_cast<std::size_t>(records));
    base::TFileHeader header;
    constexpr std::uint32_t block = 64;
    std::vector<std::uint8_t> buffer(block * rs);
    std::int64_t at = 0;
    system.seek(f, 0);
    while (at < records) {
        std::uint32_t done = 0;
        r = system.read(f, buffer.data(), block, done);
        for (std::uint32_t i = 0; i < done && at < records; ++i, ++at) {
            const std::uint8_t* rec = buffer.data() + std::size_t{i} * rs;
            if (at == 0) {
                header = base::TFileHeader::decode(rec);
                continue;
            }
            links[static_cast<std::size_t>(at)] = base::get_i32le(rec);
            if (links[static_cast<std::size_t>(at)] == 0) {
                live[static_cast<std::size_t>(at)] = std::make_unique<LiveRecord>(LiveRecord{participant_keys(rec)});
                ++result.live_records;
            } else {
                ++result.deleted_records;
            }
        }
        if (r != platform::code::ok && r != platform::code::read_past_end) {
            faults.push_back(name + " lässt sich nicht lesen (Fehler " + n(r) + ")");
            break;
        }
        if (done < block) break;
    }
    system.close(f);

    if (header.record_size != rs) {
        faults.push_back(name + ": der Kopfsatz nennt die Satzlänge " + n(header.record_size) + " statt " + n(rs));
    }
    if (header.root != 0) faults.push_back(name + ": das Wurzelfeld des Kopfsatzes ist " + n(header.root) + " statt 0");
    std::vector<std::uint8_t> in_chain(static_cast<std::size_t>(records), 0);
    check_free_chain(
        name, header, records, [&](std::int64_t p) { return links[static_cast<std::size_t>(p)]; }, in_chain, faults);
    for (std::int64_t p = 1; p < records; ++p) {
        if (links[static_cast<std::size_t>(p)] != 0 && !in_chain[static_cast<std::size_t>(p)]) {
            faults.push_back(name + ": der gelöschte Satz " + n(p) + " fehlt in der Freikette");
        }
    }

    for (std::size_t ix = 0; ix < 4; ++ix) check_index(system, folder, ix, records - 1, live, result);
    return result;
}

}  // namespace data
