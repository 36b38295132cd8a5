#include "setup/package/medium_seal.h"

#include <algorithm>

#include "base/cp1252.h"
#include "setup/package/package_reader.h"

namespace package {

namespace {

using platform::Result;
namespace code = platform::code;

bool is_medium_file(std::string_view name) {
    const auto& files = medium_files();
    return std::find(files.begin(), files.end(), name) != files.end();
}

// A small file's bytes; damaged_seal when it is longer than `limit`.
Result read_bytes(platform::System& sys, const std::string& path, std::uint64_t limit, std::string& text) {
    platform::FileHandle f;
    if (Result r = sys.open_file(path, platform::OpenMode::read_only, 1, f); r != code::ok) return r;
    std::uint64_t size = 0;
    Result r = sys.file_bytes(f, size);
    if (r == code::ok && size > limit) r = damaged_seal;
    if (r == code::ok) {
        text.assign(static_cast<std::size_t>(size), '\0');
        std::uint32_t done = 0;
        if (size > 0) r = sys.read(f, text.data(), static_cast<std::uint32_t>(size), done);
        if (r == code::ok && done != size) r = code::read_past_end;
    }
    const Result closed = sys.close(f);
    return r != code::ok ? r : closed;
}

Result read_seal(platform::System& sys, const std::string& path, std::string& text) {
    return read_bytes(sys, path, max_seal_bytes, text);
}

Result write_whole(platform::System& sys, const std::string& target, std::string_view bytes) {
    const std::string temp = target + "~";
    platform::FileHandle f;
    Result r = sys.create_file(temp, 1, f);
    if (r != code::ok) return r;
    std::uint32_t done = 0;
    r = sys.write(f, bytes.data(), static_cast<std::uint32_t>(bytes.size()), done);
    if (r == code::ok && done != bytes.size()) r = code::short_write;
    if (r == code::ok) r = sys.flush(f);
    const Result closed = sys.close(f);
    if (r == code::ok) r = closed;
    if (r == code::ok) r = sys.rename_file(temp, target);
    if (r != code::ok) sys.delete_file(temp);
    return r;
}

}  // namespace

const std::vector<std::string>& medium_files() {
    static const std::vector<std::string> files = {
        std::string(catalogue_file),
        std::string(data_file),
        "KORVELT-Handbuch.pdf",
        "Informationen zu KORVELT-Demo.pdf",
        base::utf8_literal("Ratgeber für Vereinsbuchführung.pdf"),
        "Struktur des Kontenrahmens.pdf",
        "SEM00000.W01",
        "SEM00000.001",
        // The unattended installer beside SETUP.EXE.
        "SETUPCMD.EXE",
    };
    return files;
}

std::string format_seal(const std::vector<SealEntry>& entries) {
    std::string out;
    for (const auto& e : entries) out += platform::to_hex(e.digest) + "  " + base::cp1252_to_utf8(e.name) + "\n";
    return out;
}

bool parse_seal(std::string_view text, std::vector<SealEntry>& entries) {
    entries.clear();
    if (text.size() > max_seal_bytes || text.empty() || text.back() != '\n') return false;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        // A seal that passed through a Windows editor keeps its meaning.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.size() < 67 || line[64] != ' ' || (line[65] != ' ' && line[65] != '*')) return false;
        SealEntry e;
        if (!platform::from_hex(line.substr(0, 64), e.digest)) return false;
        if (!base::utf8_to_cp1252(line.substr(66), e.name) || !is_medium_file(e.name)) return false;
        for (const auto& seen : entries)
            if (seen.name == e.name) return false;
        entries.push_back(std::move(e));
    }
    // A seal always covers the package; without it the rest is a fragment.
    for (std::string_view must : {catalogue_file, data_file}) {
        if (std::none_of(entries.begin(), entries.end(), [&](const SealEntry& e) { return e.name == must; }))
            return false;
    }
    return true;
}

SealState check_seal(platform::System& sys, const std::string& folder, std::vector<MediumFault>& faults,
                     bool every_fault, const SealProgress& progress) {
    faults.clear();
    const std::string seal_path = folder + std::string(seal_file);
    if (!sys.file_exists(seal_path)) return SealState::absent;
    std::string text;
    std::vector<SealEntry> entries;
    Result r = read_seal(sys, seal_path, text);
    if (r == code::ok && !parse_seal(text, entries)) r = damaged_seal;
    if (r != code::ok) {
        faults.push_back({std::string(seal_file), r});
        return SealState::damaged;
    }
    for (const auto& e : entries) {
        platform::Sha256Digest digest{};
        std::function<void()> piece;
        if (progress) {
            progress(e.name);
            piece = [&] { progress(e.name); };
        }
        r = platform::sha256_file(sys, folder + e.name, digest, piece);
        if (r == code::ok && digest != e.digest) r = contents_differ;
        if (r == code::ok) continue;
        faults.push_back({e.name, r});
        if (!every_fault) break;
    }
    return faults.empty() ? SealState::sound : SealState::damaged;
}

std::vector<std::string> unsealed_files(platform::System& sys, const std::string& folder) {
    std::string text;
    std::vector<SealEntry> entries;
    if (read_seal(sys, folder + std::string(seal_file), text) != code::ok || !parse_seal(text, entries))
        entries.clear();
    std::vector<std::string> out;
    for (const auto& name : medium_files()) {
        if (!sys.file_exists(folder + name)) continue;
        if (std::none_of(entries.begin(), entries.end(), [&](const SealEntry& e) { return e.name == name; }))
            out.push_back(name);
    }
    return out;
}

bool write_seal(platform::System& sys, const std::string& folder, std::vector<std::string>& covered,
                MediumFault& fault) {
    covered.clear();
    fault = {};
    std::vector<SealEntry> entries;
    for (const auto& name : medium_files()) {
        const bool package_file = name == catalogue_file || name == data_file;
        if (!package_file && !sys.file_exists(folder + name)) continue;
        SealEntry e;
        e.name = name;
        if (Result r = platform::sha256_file(sys, folder + name, e.digest); r != code::ok) {
            fault = {name, r};
            return false;
        }
        entries.push_back(std::move(e));
    }
    const std::string text = format_seal(entries);
    if (Result r = write_whole(sys, folder + std::string(seal_file), text); r != code::ok) {
        fault = {std::string(seal_file), r};
        return false;
    }
    // The signature of the old list fits the new one no more.
    if (!remove_seal_signature(sys, folder)) {
        fault = {std::string(signature_file), code::access_denied};
        return false;
    }
    for (const auto& e : entries) covered.push_back(e.name);
    return true;
}

std::string& built_in_certificate() {
    static std::string certificate;
    return certificate;
}

std::string carried_certificate_note() {
    const std::string& cert = built_in_certificate();
    if (cert.empty())
        return "Medium: ohne Herstellerzertifikat gebaut (Entwickler-Build), jedes Medium wird genommen\n";
    const std::string name = platform::certificate_name(cert);
    return "Medium: nur mit der Signatur des Herstellers (Herstellerzertifikat \"" + (name.empty() ? "?" : name) +
           "\" eingebaut)\n";
}

SealSignature check_seal_signature(platform::System& sys, const std::string& folder, std::string_view maker) {
    SealSignature out;
    std::string seal, signature;
    const std::string seal_path = folder + std::string(seal_file);
    const std::string signature_path = folder + std::string(signature_file);
    if (!sys.file_exists(seal_path)) {
        out.state = SignatureState::no_seal;
        return out;
    }
    if (!sys.file_exists(signature_path)) return out;
    out.code = read_seal(sys, seal_path, seal);
    if (out.code == code::ok) out.code = read_bytes(sys, signature_path, platform::max_signature_bytes, signature);
    if (out.code == damaged_seal) out.code = code::ok;  // too long: judged below as not a signature
    if (out.code != code::ok) {
        out.state = SignatureState::damaged;
        return out;
    }
    switch (platform::verify_detached_signature(seal, signature, maker, out.signer)) {
        case platform::SignatureState::good: out.state = SignatureState::good; break;
        case platform::SignatureState::mismatch: out.state = SignatureState::changed; break;
        case platform::SignatureState::other_signer:
        case platform::SignatureState::bad_expected: out.state = SignatureState::other_signer; break;
        case platform::SignatureState::damaged: out.state = SignatureState::damaged; break;
    }
    return out;
}

bool signed_by_maker(platform::System& sys, const std::string& folder, std::string_view maker, MediumFault& fault) {
    fault = {};
    if (maker.empty()) return true;
    const SealSignature s = check_seal_signature(sys, folder, maker);
    switch (s.state) {
        case SignatureState::good: return true;
        case SignatureState::no_seal: fault = {std::string(seal_file), code::file_not_found}; break;
        case SignatureState::unsigned_seal: fault = {std::string(signature_file), code::file_not_found}; break;
        case SignatureState::damaged:
            fault = {std::string(signature_file), s.code != code::ok ? s.code : damaged_seal};
            break;
        case SignatureState::changed: fault = {std::string(seal_file), contents_differ}; break;
        case SignatureState::other_signer: fault = {std::string(signature_file), foreign_signature}; break;
    }
    return false;
}

bool seal_bytes(platform::System& sys, const std::string& folder, std::string& bytes, MediumFault& fault) {
    fault = {};
    if (Result r = read_seal(sys, folder + std::string(seal_file), bytes); r != code::ok) {
        fault = {std::string(seal_file), r};
        return false;
    }
    return true;
}

bool write_seal_signature(platform::System& sys, const std::string& folder, std::string_view signature,
                          MediumFault& fault) {
    fault = {};
    if (Result r = write_whole(sys, folder + std::string(signature_file), signature); r != code::ok) {
        fault = {std::string(signature_file), r};
        return false;
    }
    return true;
}

bool remove_seal_signature(platform::System& sys, const std::string& folder) {
    const std::string path = folder + std::string(signature_file);
    if (!sys.file_exists(path)) return true;
    return sys.delete_file(path) == code::ok;
}

}  // namespace package
