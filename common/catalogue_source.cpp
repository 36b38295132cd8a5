#include "common/catalogue_source.h"

#include <array>
#include <map>
#include <utility>

#include "base/cp1252.h"

namespace common {
namespace {

int group_position(char letter) {
    auto p = catalogue_groups_order.find(letter);
    return p == std::string_view::npos ? -1 : static_cast<int>(p);
}

std::string visible_letter(std::string_view s) {
    // Show the offending first character as the author wrote it (may be UTF-8).
    std::size_t n = 1;
    if (!s.empty()) {
        auto c = static_cast<unsigned char>(s[0]);
        n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    }
    return std::string(s.substr(0, n));
}

}  // namespace

std::string describe(const CatalogueFault& fault) {
    if (fault.line <= 0) return fault.message;
    return "Zeile " + std::to_string(fault.line) + ": " + fault.message;
}

CatalogueBuild compile_catalogue_source(std::string_view src) {
    CatalogueBuild out;
    if (src.size() >= 3 && src.substr(0, 3) == "\xEF\xBB\xBF") src.remove_prefix(3);

    std::array<std::vector<base::TTextRecord>, 7> groups;
    std::map<std::pair<char, std::uint16_t>, int> first_line;
    auto fault = [&](int line, std::string msg) { out.faults.push_back({line, std::move(msg)}); };

    int line_no = 0;
    std::size_t at = 0;
    while (at < src.size()) {
        std::size_t end = src.find('\n', at);
        if (end == std::string_view::npos) end = src.size();
        std::string_view line = src.substr(at, end - at);
        at = end + 1;
        ++line_no;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

        std::size_t first = line.find_first_not_of(" \t");
        if (first == std::string_view::npos || line[first] == '#') continue;
        if (first != 0) {
            fault(line_no, "die Zeile muss mit dem Gruppenbuchstaben beginnen");
            continue;
        }
        const char letter = line[0];
        if (group_position(letter) < 0) {
            fault(line_no, "unbekannter Gruppenbuchstabe '" + visible_letter(line) +
                               "' (erlaubt sind E, F, H, I, K, T und U)");
            continue;
        }
        if (line.size() < 2 || line[1] != ' ') {
            fault(line_no, "nach dem Gruppenbuchstaben muss genau ein Leerzeichen und die Nummer folgen");
            continue;
        }
        std::size_t p = 2;
        std::uint32_t number = 0;
        std::size_t digits = 0;
        while (p < line.size() && line[p] >= '0' && line[p] <= '9') {
            number = number * 10 + static_cast<std::uint32_t>(line[p] - '0');
            if (number > 65535) break;
            ++p;
            ++digits;
        }
        if (digits == 0 || number > 65535 || (p < line.size() && line[p] != ' ')) {
            fault(line_no, "die Nummer muss eine ganze Zahl von 0 bis 65535 sein");
            continue;
        }
        std::string_view text_utf8 = p < line.size() ? line.substr(p + 1) : std::string_view{};

        std::string text;
        if (!base::utf8_to_cp1252(text_utf8, text)) {
            fault(line_no, "der Text enthält ein Zeichen außerhalb der Codepage 1252 (oder ungültiges UTF-8)");
            continue;
        }
        bool control = false;
        for (unsigned char c : text) control |= c < 0x20 || c == 0x7F;
        if (control) {
            fault(line_no, "der Text enthält ein Steuerzeichen (z. B. einen Tabulator)");
            continue;
        }
        if (text.size() > 90) {
            fault(line_no, "der Text ist " + std::to_string(text.size()) +
                               " Zeichen lang; erlaubt sind höchstens 90");
            continue;
        }
        const auto key = std::make_pair(letter, static_cast<std::uint16_t>(number));
        auto [it, fresh] = first_line.emplace(key, line_no);
        if (!fresh) {
            fault(line_no, std::string(1, letter) + " " + std::to_string(number) +
                               " ist doppelt (schon in Zeile " + std::to_string(it->second) + ")");
            continue;
        }
        base::TTextRecord r;
        r.group = letter;
        r.number = static_cast<std::uint16_t>(number);
        r.text.assign(text);
        groups[static_cast<std::size_t>(group_position(letter))].push_back(r);
    }

    std::size_t total = 0;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        total += groups[g].size();
        if (groups[g].empty()) {
            fault(0, std::string("die Gruppe ") + catalogue_groups_order[g] +
                         " fehlt; das Programm nimmt nur einen Katalog mit allen sieben Gruppen E, F, H, I, K, T, U an");
        }
    }
    if (total > catalogue_capacity) {
        fault(0, std::to_string(total) + " Texte; das Programm nimmt höchstens " +
                     std::to_string(catalogue_capacity) + " an");
    }
    if (out.faults.empty()) {
        for (auto& g : groups) out.records.insert(out.records.end(), g.begin(), g.end());
    }
    return out;
}

std::string catalogue_image(const std::vector<base::TTextRecord>& records) {
    std::string image(records.size() * base::TTextRecord::size, '\0');
    for (std::size_t i = 0; i < records.size(); ++i) {
        records[i].encode(reinterpret_cast<std::uint8_t*>(image.data()) + i * base::TTextRecord::size);
    }
    return image;
}

std::string dump_catalogue(std::string_view image, std::vector<CatalogueFault>& faults) {
    constexpr std::size_t rs = base::TTextRecord::size;
    std::string out;
    const std::size_t whole = image.size() / rs;
    int last_group = -1;
    auto fault = [&](std::size_t record, std::string msg) {
        faults.push_back({0, "Satz " + std::to_string(record) + ": " + std::move(msg)});
    };
    for (std::size_t i = 0; i < whole; ++i) {
        const auto* raw = reinterpret_cast<const std::uint8_t*>(image.data()) + i * rs;
        const auto r = base::TTextRecord::decode(raw);
        if (raw[base::TTextRecord::off_text] > 90) {
            fault(i, "Längenbyte " + std::to_string(raw[base::TTextRecord::off_text]) + " ist größer als 90");
        }
        const int pos = group_position(r.group);
        if (pos < 0) {
            fault(i, "unbekannter Gruppenbuchstabe (Byte " + std::to_string(static_cast<unsigned char>(r.group)) + ")");
        } else if (pos < last_group) {
            fault(i, std::string("Gruppe ") + r.group + " steht nach einer späteren Gruppe");
        }
        if (pos > last_group) last_group = pos;

        std::string text;
        for (unsigned char c : r.text.view()) {
            if (c < 0x20 || c == 0x7F) {
                static const char hex[] = "0123456789ABCDEF";
                text += "\\x";
                text += hex[c >> 4];
                text += hex[c & 15];
                fault(i, "Steuerzeichen im Text");
            } else {
                text += base::cp1252_to_utf8(std::string_view(reinterpret_cast<const char*>(&c), 1));
            }
        }
        const unsigned char g = static_cast<unsigned char>(r.group);
        out += (g >= 0x21 && g < 0x7F) ? std::string(1, r.group) : std::string("?");
        out += ' ';
        out += std::to_string(r.number);
        if (!text.empty()) {
            out += ' ';
            out += text;
        }
        out += '\n';
    }
    if (image.size() % rs != 0) {
        faults.push_back({0, "die Datei endet mit " + std::to_string(image.size() % rs) +
                                 " Bytes, die keinen ganzen Satz von 94 Bytes bilden"});
    }
    return out;
}

}  // namespace common
