#include <cctype>
#include <charconv>
#include <map>

#include "base/cp1252.h"
#include "forms/headless/headless.h"

namespace forms::headless {

namespace {

const std::map<std::string, std::uint16_t>& key_names() {
    static const std::map<std::string, std::uint16_t> names = {
        {"Enter", vk::enter}, {"Esc", vk::escape}, {"Tab", vk::tab},   {"F1", vk::f1},
        {"Up", vk::up},       {"Down", vk::down},  {"Left", vk::left}, {"Right", vk::right},
        {"Home", vk::home},   {"End", vk::end},    {"PgUp", vk::prior}, {"PgDn", vk::next},
        {"Back", vk::back},   {"Del", vk::del},    {"Space", vk::space},
    };
    return names;
}

std::string key_name(std::uint16_t key) {
    for (const auto& [name, code] : key_names())
        if (code == key) return name;
    if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')) return std::string(1, static_cast<char>(key));
    return "0x" + [&] {
        char buf[8];
        auto r = std::to_chars(buf, buf + sizeof buf, key, 16);
        return std::string(buf, r.ptr);
    }();
}

}  // namespace

std::string quote(std::string_view cp1252) {
    std::string out = "\"";
    for (char ch : cp1252) {
        unsigned char u = static_cast<unsigned char>(ch);
        if (u == '\r') out += "\\r";
        else if (u == '\n') out += "\\n";
        else if (u == '\t') out += "\\t";
        else if (u < 0x20) {
            static const char hex[] = "0123456789ABCDEF";
            out += "\\x";
            out += hex[u >> 4];
            out += hex[u & 15];
        } else {
            out += base::cp1252_to_utf8(std::string_view(&ch, 1));
        }
    }
    out += '"';
    return out;
}

std::string Action::describe() const {
    std::string s = form.empty() ? "" : form + ": ";
    switch (kind) {
        case Kind::type: s += "type " + control + " " + quote(text); break;
        case Kind::key: s += "key " + key_name(key) + (shift ? " shift" : ""); break;
        case Kind::click: s += "click " + control; break;
        case Kind::pick: s += "pick " + control + " " + std::to_string(index); break;
        case Kind::choose_row: s += "row " + control + " " + std::to_string(index) + (dbl_click ? " dbl" : ""); break;
        case Kind::wait: s += "wait"; break;
        case Kind::pause: s += "pause " + std::to_string(ms); break;
        case Kind::close: s += "close"; break;
        case Kind::select_row: s += "select " + control + " " + std::to_string(index); break;
        case Kind::wheel: s += "wheel " + control + (down ? " down" : " up"); break;
    }
    return s;
}

ScriptedUser& ScriptedUser::in(std::string form_class) {
    next_form_ = std::move(form_class);
    return *this;
}

ScriptedUser& ScriptedUser::add(Action a) {
    if (a.form.empty()) a.form = std::move(next_form_);
    next_form_.clear();
    actions_.push_back(std::move(a));
    return *this;
}

ScriptedUser& ScriptedUser::type(std::string control, std::string text_cp1252) {
    Action a;
    a.kind = Action::Kind::type;
    a.control = std::move(control);
    a.text = std::move(text_cp1252);
    return add(std::move(a));
}

ScriptedUser& ScriptedUser::key(std::uint16_t vk_code, bool shift) {
    Action a;
    a.kind = Action::Kind::key;
    a.key = vk_code;
    a.shift = shift;
    return add(std::move(a));
}

ScriptedUser& ScriptedUser::letter(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    bool upper = std::isupper(u) != 0;
    return key(static_cast<std::uint16_t>(std::toupper(u)), upper);
}

ScriptedUser& ScriptedUser::click(std::string control) {
    Action a;
    a.kind = Action::Kind::click;
    a.control = std::move(control);
    return add(std::move(a));
}

ScriptedUser& ScriptedUser::pick(std::string control, int item) {
    Action a;
    a.kind = Action::Kind::pick;
    a.control = std::move(control);
    a.index = item;
    return add(std::move(a));
}

ScriptedUser& ScriptedUser::choose_row(std::string control, int row, bool dbl_click) {
    Action a;
    a.kind = Action::Kind::choose_row;
    a.control = std::move(control);
    a.index = row;
    a.dbl_click = dbl_click;
    return add(std::move(a));
}

ScriptedUser& ScriptedUser::select_row(std::string control, int row) {
    Action a;
    a.kind = Action::Kind::select_row;
    a.control = std::move(control);
    a.index = row;
    return add(std::move(a));
}

ScriptedUser& ScriptedUser::wheel(std::string control, bool down) {
    Action a;
    a.kind = Action::Kind::wheel;
    a.control = std::move(control);
    a.down = down;
    return add(std::move(a));
}

ScriptedUser& ScriptedUser::wait() {
    Action a;
    a.kind = Action::Kind::wait;
    return add(std::move(a));
}

ScriptedUser& ScriptedUser::pause(std::uint32_t ms) {
    Action a;
    a.kind = Action::Kind::pause;
    a.ms = ms;
    return add(std::move(a));
}

ScriptedUser& ScriptedUser::close() {
    Action a;
    a.kind = Action::Kind::close;
    return add(std::move(a));
}

Action ScriptedUser::take() {
    Action a = std::move(actions_.front());
    actions_.pop_front();
    return a;
}

namespace {

std::vector<std::string> split_words(std::string_view line) {
    std::vector<std::string> w;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (i >= line.size()) break;
        std::size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != '\t') ++j;
        w.emplace_back(line.substr(i, j - i));
        i = j;
    }
    return w;
}

// A script line in a message: bytes that are no text (control characters,
// the C1 controls that the undefined bytes of code page 1252 become, a byte
// order mark) as \xHH or \uHHHH, so that nothing raw reaches the console.
std::string shown(std::string_view line) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(line[i]);
        const unsigned char next = i + 1 < line.size() ? static_cast<unsigned char>(line[i + 1]) : 0;
        if ((c < 0x20 && c != '\t') || c == 0x7F) {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else if (c == 0xC2 && next >= 0x80 && next <= 0x9F) {
            out += "\\x";
            out += hex[next >> 4];
            out += hex[next & 15];
            ++i;
        } else if (line.substr(i, 3) == "\xEF\xBB\xBF") {
            out += "\\uFEFF";
            i += 2;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

bool to_int(const std::string& s, int& v) {
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

}  // namespace

bool ScriptedUser::parse(std::string_view script, std::string& error) {
    std::size_t line_no = 0;
    std::size_t pos = 0;
    while (pos <= script.size()) {
        std::size_t end = script.find('\n', pos);
        if (end == std::string_view::npos) end = script.size();
        std::string_view line = script.substr(pos, end - pos);
        pos = end + 1;
        ++line_no;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        auto fail = [&](const std::string& why) {
            error = "Zeile " + std::to_string(line_no) + ": " + why + ": " + shown(line);
            return false;
        };
        std::string_view body = line;
        std::vector<std::string> w = split_words(body);
        if (w.empty() || w[0][0] == '#') continue;  // comments are whole lines, so texts may hold '#'
        std::string form;
        if (w[0].size() > 1 && w[0].back() == ':') {
            form = w[0].substr(0, w[0].size() - 1);
            w.erase(w.begin());
            if (w.empty()) return fail("Aktion fehlt");
        }
        const std::string& verb = w[0];
        Action a;
        a.form = form;
        if (verb == "type") {
            if (w.size() < 2) return fail("Feld fehlt");
            a.kind = Action::Kind::type;
            a.control = w[1];
            // The text is the rest of the line after the control's name, as written.
            std::size_t at = body.find(w[1], body.find("type") + 4) + w[1].size();
            std::string_view rest = at < body.size() ? body.substr(at) : std::string_view{};
            while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
            if (rest.size() >= 2 && rest.front() == '"' && rest.back() == '"') rest = rest.substr(1, rest.size() - 2);
            if (!base::utf8_to_cp1252(rest, a.text)) return fail("Zeichen außerhalb von Windows-1252");
        } else if (verb == "key" || verb == "enter" || verb == "esc" || verb == "tab" || verb == "f1") {
            a.kind = Action::Kind::key;
            std::string name = verb == "key" ? (w.size() > 1 ? w[1] : "") : verb;
            std::size_t mods = verb == "key" ? 2 : 1;
            if (name == "enter") name = "Enter";
            if (name == "esc") name = "Esc";
            if (name == "tab") name = "Tab";
            if (name == "f1") name = "F1";
            auto it = key_names().find(name);
            if (it != key_names().end()) a.key = it->second;
            else if (name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0]))) {
                a.key = static_cast<std::uint16_t>(std::toupper(static_cast<unsigned char>(name[0])));
                a.shift = std::isupper(static_cast<unsigned char>(name[0])) != 0;
            } else return fail("unbekannte Taste");
            if (w.size() > mods) {
                if (w.size() == mods + 1 && w[mods] == "shift") a.shift = true;
                else return fail("zu viele Angaben");
            }
        } else if (verb == "wheel") {
            if (w.size() != 3 || (w[2] != "down" && w[2] != "up")) return fail("wheel ELEMENT down|up");
            a.kind = Action::Kind::wheel;
            a.control = w[1];
            a.down = w[2] == "down";
        } else if (verb == "select") {
            if (w.size() != 3 || !to_int(w[2], a.index)) return fail("select ELEMENT ZEILE");
            a.kind = Action::Kind::select_row;
            a.control = w[1];
        } else if (verb == "click" || verb == "pick" || verb == "row") {
            if (w.size() < 2) return fail("Element fehlt");
            a.control = w[1];
            if (verb == "click") {
                if (w.size() != 2) return fail("zu viele Angaben");
                a.kind = Action::Kind::click;
            } else {
                if (w.size() < 3 || !to_int(w[2], a.index)) return fail("Nummer fehlt");
                a.kind = verb == "pick" ? Action::Kind::pick : Action::Kind::choose_row;
                if (w.size() == 4 && verb == "row" && w[3] == "dbl") a.dbl_click = true;
                else if (w.size() != 3) return fail("zu viele Angaben");
            }
        } else if (verb == "wait" || verb == "close") {
            if (w.size() != 1) return fail("zu viele Angaben");
            a.kind = verb == "wait" ? Action::Kind::wait : Action::Kind::close;
        } else if (verb == "pause") {
            int ms = 0;
            if (w.size() != 2 || !to_int(w[1], ms) || ms < 0) return fail("Millisekunden fehlen");
            a.kind = Action::Kind::pause;
            a.ms = static_cast<std::uint32_t>(ms);
        } else {
            return fail("unbekannte Aktion");
        }
        add(std::move(a));
    }
    return true;
}

std::string Transcript::text() const {
    std::string s;
    for (const auto& l : lines_) {
        s += l;
        s += '\n';
    }
    return s;
}

bool Transcript::contains(std::string_view needle) const {
    for (const auto& l : lines_)
        if (l.find(needle) != std::string::npos) return true;
    return false;
}

}  // namespace forms::headless
