// The checksum file of a medium, "d_vaskD.sha256": the SHA-256 digests of
// the package files, the documents and the sample set, so that a copy
// damaged on its way to the customer is refused before anything is
// installed. Its lines are those of sha256sum, "HEX  NAME" with a line feed
// and the name in UTF-8, so a maker can check a medium with
// `sha256sum -c d_vaskD.sha256` in its folder as well.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sha256.h"
#include "platform/signature.h"
#include "platform/system.h"

namespace package {

inline constexpr std::string_view seal_file = "d_vaskD.sha256";
// Results of a medium that does not match (no system call failed).
inline constexpr platform::Result contents_differ = 23;  // ERROR_CRC
inline constexpr platform::Result damaged_seal = 13;     // ERROR_INVALID_DATA
// A seal is a few lines; anything longer is not one.
inline constexpr std::uint64_t max_seal_bytes = 4096;

// The files a seal may cover, code page 1252, in the order it lists them:
// the two package files, the four documents, the sample set, the unattended
// installer.
const std::vector<std::string>& medium_files();

struct SealEntry {
    std::string name;  // code page 1252, one of medium_files()
    platform::Sha256Digest digest{};
};

std::string format_seal(const std::vector<SealEntry>& entries);
// False for anything this tool would not have written: a line that is not
// "64 hex digits, two blanks (or blank and '*'), a name" ended by a line
// feed, a name that is no medium file or that comes twice, a seal without
// both package files, more than max_seal_bytes.
bool parse_seal(std::string_view text, std::vector<SealEntry>& entries);

struct MediumFault {
    std::string file;  // code page 1252: the damaged file, or the seal itself
    platform::Result code = platform::code::ok;  // 2 missing, contents_differ, damaged_seal, or the system's result
};

enum class SealState { absent, sound, damaged };

// Checks `folder` (empty or ending in a backslash) against its seal.
// Absent when there is no seal; damaged with the faults in seal order (only
// the first unless `every_fault`). Reads only. `progress`, when given, is
// called before each listed file is read (with its name) and after every
// piece of it, so a caller can show what is being checked and keep its
// windows alive through a whole medium.
using SealProgress = std::function<void(std::string_view file)>;
SealState check_seal(platform::System& sys, const std::string& folder, std::vector<MediumFault>& faults,
                     bool every_fault, const SealProgress& progress = {});

// The medium files in `folder` that its seal does not list (all present
// ones when there is no readable seal).
std::vector<std::string> unsealed_files(platform::System& sys, const std::string& folder);

// Writes `folder` + seal_file over every medium file present in `folder`
// (both package files must be there), under a temporary name first, so an
// old seal stays whole until the new one is complete. On failure `fault`
// names the file and the result.
bool write_seal(platform::System& sys, const std::string& folder, std::vector<std::string>& covered,
                MediumFault& fault);

// The maker's signature of the checksum file: a detached CMS signature
// (DER, SHA-256) of its exact bytes, so that whoever swaps the package
// cannot simply write a new checksum file beside it.
inline constexpr std::string_view signature_file = "d_vaskD.sha256.p7s";
// A sound signature by another key than the maker's.
inline constexpr platform::Result foreign_signature = 577;  // ERROR_INVALID_IMAGE_HASH

// The maker's certificate (PEM or DER) that this program carries; empty in
// a developer's build. A build given one registers it before main runs.
std::string& built_in_certificate();
// One line for a usage text (UTF-8): which kind of build this is.
std::string carried_certificate_note();

enum class SignatureState { unsigned_seal, good, damaged, changed, other_signer, no_seal };
struct SealSignature {
    SignatureState state = SignatureState::unsigned_seal;
    std::string signer;  // the signer's common name (UTF-8) when the signature itself is sound
    platform::Result code = platform::code::ok;  // the read result when the seal or signature cannot be read
};

// The state of `folder`'s seal signature. `maker` is the certificate whose
// key must have signed; empty judges the signature by itself.
SealSignature check_seal_signature(platform::System& sys, const std::string& folder, std::string_view maker);

// The refusal of a setup that carries `maker` (a developer's build, with
// none, accepts every medium): false, with `fault` naming the file, when the
// medium has no checksum file (2), no signature (2), a damaged signature
// (damaged_seal), a checksum file changed after signing (contents_differ)
// or a signature by another key (foreign_signature). Reads only.
bool signed_by_maker(platform::System& sys, const std::string& folder, std::string_view maker, MediumFault& fault);

// Writes `folder` + signature_file: `signature` is the DER that the maker's
// key made over the checksum file's current bytes (see seal_bytes).
bool write_seal_signature(platform::System& sys, const std::string& folder, std::string_view signature,
                          MediumFault& fault);
// The checksum file's bytes as a signer signs them; false when unreadable.
bool seal_bytes(platform::System& sys, const std::string& folder, std::string& bytes, MediumFault& fault);
// Removes a signature left from an earlier seal; true when none is left.
bool remove_seal_signature(platform::System& sys, const std::string& folder);

}  // namespace package
