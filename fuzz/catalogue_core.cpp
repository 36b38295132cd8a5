#include "fuzz/catalogue_core.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "base/records/text_record.h"
#include "common/catalogue.h"
#include "common/catalogue_source.h"
#include "common/run_context.h"
#include "forms/headless/headless.h"

namespace catalogue_fuzz {

namespace {

constexpr std::size_t rs = base::TTextRecord::size;
// Lookups per run: enough to reach every group, few enough to keep runs fast.
constexpr std::size_t max_lookups = 64;

// What a load of the bytes must give, worked out straight from the records.
struct Model {
    std::vector<base::TTextRecord> records;  // those the load reads into the index
    std::array<std::size_t, 8> first{};      // group position -> first record
    std::array<std::size_t, 8> count{};
    bool ok = false;

    explicit Model(std::span<const std::uint8_t> file) {
        const std::size_t whole = file.size() / rs;
        const bool too_long = whole > common::catalogue_capacity;
        const std::size_t read = std::min(whole, common::catalogue_capacity);
        for (std::size_t i = 0; i < read; ++i) records.push_back(base::TTextRecord::decode(file.data() + i * rs));
        unsigned char c = 'A';
        std::size_t g = 0;
        for (std::size_t i = 0; i < records.size(); ++i) {
            const auto letter = static_cast<unsigned char>(records[i].group);
            if (letter > c) {
                if (g >= 1 && g <= 7) count[g] = i - first[g];
                ++g;
                if (g <= 7) first[g] = i;
                c = letter;
            }
        }
        // The file ends after its last whole record: a partial one is never read.
        if (g >= 1 && g <= 7) count[g] = records.size() - first[g];
        ok = !too_long && g == 7;
    }

    // The text of (letter, number), or nothing.
    std::optional<std::string> find(char letter, std::uint16_t number) const {
        const auto p = common::catalogue_groups_order.find(letter);
        if (p == std::string_view::npos) return std::nullopt;
        const std::size_t g = p + 1;
        for (std::size_t i = first[g]; i < first[g] + count[g]; ++i) {
            if (records[i].number != number) continue;
            if (records[i].group != letter) return std::nullopt;
            return records[i].text.str();
        }
        return std::nullopt;
    }
};

std::string with_insert(const std::string& text, std::string_view insert) {
    std::string out = text;
    const auto p = text.find("$$$");
    if (p != std::string::npos) out = text.substr(0, p) + std::string(insert) + text.substr(p + 3, 99);
    return out.substr(0, 164);
}

bool same_records(const std::vector<base::TTextRecord>& a, const std::vector<base::TTextRecord>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
        return x.group == y.group && x.number == y.number && x.text == y.text;
    });
}

}  // namespace

struct CatalogueHarness::Screen {
    forms::headless::Session session;
};

CatalogueHarness::CatalogueHarness() : screen_(std::make_unique<Screen>()) {}
CatalogueHarness::~CatalogueHarness() = default;

RunOutcome CatalogueHarness::run(const std::uint8_t* data, std::size_t size) {
    RunOutcome o;
    const std::span<const std::uint8_t> bytes(data, size);
    drive_.clear("T");

    // The bytes as the compiled file.
    {
        drive_.put("T/text.txt", bytes);
        common::RunContext ctx(drive_.sys(), screen_->session.app);
        common::load_catalogue(ctx, base::ShortString<20>("C:\\T"));
        o.loaded = ctx.catalogue.catalogue_ok == 1;
        const Model model(bytes);
        if (o.loaded != model.ok) o.violation = o.loaded ? "a damaged file was loaded" : "a sound file was refused";
        // Every lookup, after a refused load too, agrees with the records.
        const std::size_t n = std::min(model.records.size(), max_lookups);
        for (std::size_t i = 0; i < n && o.violation.empty(); ++i) {
            const auto& r = model.records[i];
            for (char letter : std::string_view("EFHIKTUA\xC4")) {
                const auto want = model.find(letter, r.number);
                const auto got = common::find_catalogue_record(ctx, letter, r.number);
                if ((ctx.catalogue.catalogue_ok == 1) != want.has_value() || (want && got.view() != *want)) {
                    o.violation = std::string("lookup of ") + letter + " " + std::to_string(r.number) +
                                  " differs from the file";
                    break;
                }
                if (!want) continue;
                ++o.found;
                const auto text = common::get_text(ctx, letter, r.number, "<einsatz>");
                if (text.view() != with_insert(*want, "<einsatz>")) o.violation = "insert placed wrongly";
            }
        }
        // The tool's dump reads any bytes; what it reads without a fault is a
        // source that, when sound, compiles back to the same records.
        std::vector<common::CatalogueFault> faults;
        const std::string text = common::dump_catalogue(
            std::string_view(reinterpret_cast<const char*>(data), size), faults);
        if (faults.empty()) {
            const auto again = common::compile_catalogue_source(text);
            std::vector<base::TTextRecord> all;
            for (std::size_t i = 0; i < size / rs; ++i) all.push_back(base::TTextRecord::decode(data + i * rs));
            if (again.ok() && !same_records(again.records, all)) o.violation = "dump does not compile back";
        }
    }
    if (!o.violation.empty()) return o;

    // The bytes as the source.
    const auto build = common::compile_catalogue_source(std::string_view(reinterpret_cast<const char*>(data), size));
    o.compiled = build.ok();
    if (!build.ok()) {
        if (!build.records.empty()) o.violation = "records of a faulty source";
        for (const auto& f : build.faults)
            if (f.message.empty()) o.violation = "fault without a message";
        return o;
    }
    const std::string image = common::catalogue_image(build.records);
    if (image.size() != build.records.size() * rs) return o.violation = "image of the wrong size", o;
    drive_.put("T/text.txt", std::span(reinterpret_cast<const std::uint8_t*>(image.data()), image.size()));
    common::RunContext ctx(drive_.sys(), screen_->session.app);
    common::load_catalogue(ctx, base::ShortString<20>("C:\\T"));
    if (ctx.catalogue.catalogue_ok != 1) return o.violation = "a compiled catalogue does not load", o;
    for (std::size_t i = 0; i < std::min(build.records.size(), max_lookups); ++i) {
        const auto& r = build.records[i];
        if (common::find_catalogue_record(ctx, r.group, r.number) != r.text) {
            return o.violation = "a compiled text is not found", o;
        }
    }
    std::vector<common::CatalogueFault> faults;
    const std::string text = common::dump_catalogue(image, faults);
    if (!faults.empty()) return o.violation = "the dump finds fault with a compiled catalogue", o;
    const auto again = common::compile_catalogue_source(text);
    if (!again.ok() || !same_records(again.records, build.records)) o.violation = "dump and compile do not round-trip";
    return o;
}

}  // namespace catalogue_fuzz
