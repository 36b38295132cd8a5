/*
 * Builds every usage text from an area's AreaHelp table and answers help requests, unknown options
 * and wrong calls from it. call() forms the "korvelt-tool AREA NAME SYNOPSIS" line that
 * area_usage, command_usage and overview_lines share. answer_help and unknown_option return -1
 * when they have nothing to say, so the caller can go on with the command. Their other answers
 * come from out() or from wrong_usage, which writes to standard error and gives exit code 2.
 */
#include "tools/usage.h"

#include <algorithm>

#include "tools/tool_io.h"

namespace tools {

const char* const exit_codes_text =
    "Rückgabewert: 0 erledigt; 1 Fehler gefunden (die Prüfbefehle check, verify und inspect) oder der Befehl ist misslungen;\n"
    "  2 falscher Aufruf.\n";

namespace {

std::string call(const AreaHelp& help, const CommandHelp& c) {
    std::string s = std::string("korvelt-tool ") + help.area;
    // An empty name or synopsis adds no word, so an area that is one nameless command reads
    // "korvelt-tool AREA SYNOPSIS".
    if (*c.name) s += std::string(" ") + c.name;
    if (*c.synopsis) s += std::string(" ") + c.synopsis;
    return s;
}

const CommandHelp* find_command(const AreaHelp& help, const std::string& name) {
    for (const auto& c : help.commands)
        if (name == c.name) return &c;
    return nullptr;
}

}  // namespace

bool is_help(const std::string& arg) { return arg == "--help" || arg == "-h"; }

std::string area_usage(const AreaHelp& help) {
    std::string s;
    for (std::size_t i = 0; i < help.commands.size(); ++i)
        s += (i == 0 ? "Aufruf: " : "        ") + call(help, help.commands[i]) + "\n";
    if (help.notes) s += help.notes;
    // commands[0] is read unguarded, so every area lists at least one command; only a single
    // nameless command gets "Mehr dazu" instead of the hint to ask one command.
    if (help.commands.size() > 1 || *help.commands[0].name)
        s += std::string("Zu einem Befehl: korvelt-tool ") + help.area + " BEFEHL --help\n";
    else
        s += std::string("Mehr dazu: korvelt-tool ") + help.area + " --help\n";
    return s + exit_codes_text;
}

std::string command_usage(const AreaHelp& help, const CommandHelp& command) {
    std::string s = "Aufruf: " + call(help, command) + "\n" + command.what + "\n";
    // Copied so that "--help, -h" joins the list. Each description starts two spaces past the
    // widest option: with "--number N" (10 characters) widest, "--help, -h" (10) is followed by 2
    // spaces.
    std::vector<OptionHelp> options = command.options;
    options.push_back({"--help, -h", "zeigt diese Hilfe"});
    std::size_t width = 0;
    for (const auto& o : options) width = std::max(width, std::string(o.option).size());
    s += "Optionen und Angaben:\n";
    for (const auto& o : options) {
        std::string name = o.option;
        s += "  " + name + std::string(width - name.size() + 2, ' ') + o.what + "\n";
    }
    return s + exit_codes_text;
}

std::string overview_lines(const AreaHelp& help) {
    std::string s;
    for (const auto& c : help.commands) s += "  " + call(help, c) + "\n";
    return s;
}

int answer_help(const AreaHelp& help, const Args& args) {
    if (args.empty()) return wrong_usage(help);
    // single: the area is its own command, so any help asked for is that command's usage.
    const bool single = help.commands.size() == 1 && !*help.commands[0].name;
    if (is_help(args[0])) {
        out(single ? command_usage(help, help.commands[0]) : area_usage(help));
        return exit_code::done;
    }
    // args[0] names the command, so only the later words are searched; "make x --help" finds the
    // usage of "make".
    if (std::none_of(args.begin() + 1, args.end(), is_help)) return -1;
    if (single) {
        out(command_usage(help, help.commands[0]));
        return exit_code::done;
    }
    const CommandHelp* c = find_command(help, args[0]);
    if (!c) return wrong_usage(help);
    out(command_usage(help, *c));
    return exit_code::done;
}

int unknown_option(const AreaHelp& help, const Args& args) {
    const bool single = help.commands.size() == 1 && !*help.commands[0].name;
    const CommandHelp* c = single ? &help.commands[0] : find_command(help, args[0]);
    if (!c) return -1;  // an unknown command is answered by the area itself
    // The options the command's usage names: every word that starts with "--".
    std::vector<std::string> known;
    for (const OptionHelp& o : c->options) {
        const std::string text = o.option;
        // Each "--" starts a known name that ends at a space, bar, comma or "=": "--number N"
        // yields "--number".
        for (std::size_t at = text.find("--"); at != std::string::npos; at = text.find("--", at + 2)) {
            const std::size_t end = text.find_first_of(" |,=", at);
            known.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        }
    }
    for (std::size_t i = single ? 0 : 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Words are compared whole, so "--number=5" does not match the known "--number" and is
        // reported.
        if (!a.starts_with("--") || std::find(known.begin(), known.end(), a) != known.end()) continue;
        err("korvelt-tool " + std::string(help.area) + (single ? "" : " " + args[0]) + ": unbekannte Option '" +
            printable(a) + "'\n");
        return wrong_usage(help, single ? std::string() : args[0]);
    }
    return -1;
}

int wrong_usage(const AreaHelp& help, const std::string& command) {
    // An empty or unknown command falls back to the whole area's usage.
    const CommandHelp* c = command.empty() ? nullptr : find_command(help, command);
    err(c ? command_usage(help, *c) : area_usage(help));
    return exit_code::usage;
}

}  // namespace tools
