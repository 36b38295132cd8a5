// The temporary files of the extraction. Every file the extraction installs
// arrives whole under its target's path with staging_suffix appended, beside
// its target; only when all have arrived are the targets replaced. Before a
// target is replaced its old file gets a second name, old_copy_suffix
// appended (which ends in staging_suffix too), as a hard link; then the new
// file replaces the target in one rename, so the target is there, old or
// new, at every instant, and a stopped run can put the old file back. On a
// drive without hard links (FAT) the old file is renamed aside instead, and
// for the moment between the two renames that target is missing while its
// old file waits whole beside it. Only the targets of a run carry these
// names; a cut run's leftovers are found by those names, never by the
// suffix alone.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/patience.h"
#include "platform/system.h"

namespace setup {

inline constexpr std::string_view staging_suffix = ".kvtmp";
inline constexpr std::string_view old_copy_suffix = ".kvold.kvtmp";

// Where the new file of `target` arrives, and where its old file waits.
inline std::string staged_name(std::string_view target) { return std::string(target) + std::string(staging_suffix); }
inline std::string old_copy_name(std::string_view target) {
    return std::string(target) + std::string(old_copy_suffix);
}

// What happens when a file cannot be put in place.
enum class Kind {
    program,   // a package entry: the run stops
    document,  // a package entry whose name holds ".pdf": held by another program (32), it keeps its old contents
    beside,    // a document or the sample set beside the package: it keeps its old file, without a message
};

struct PlaceFault {
    std::string target;  // as it was staged (the entry's name)
    platform::Result code = platform::code::ok;
    bool ok() const { return code == platform::code::ok; }
};

// The files of one run on their way to their targets. Every rename, link,
// delete and open for writing is tried with patience (common/patience.h).
class Staging {
public:
    Staging(platform::System& sys, common::Wait wait);
    Staging(const Staging&) = delete;
    Staging& operator=(const Staging&) = delete;

    // Creates the temporary file of `target` (relative to the current
    // directory or whole) for writing: 0, or the system's code. A target
    // staged twice is put in place once, with its last contents.
    platform::Result create(const std::string& target, Kind kind, platform::FileHandle& out);
    // Copies `from` whole to the temporary of `to` and forces it to disk
    // (112 when the current drive lacks its size plus 4096 bytes). On a
    // failure nothing of it stays and `to` is not put in place. Files of one
    // `group` (not 0) are put in place together or not at all.
    platform::Result copy_in(const std::string& from, const std::string& to, Kind kind, int group = 0);
    // `target` is not put in place after all; its temporary goes.
    void drop(const std::string& target);

    // Replaces every target by its new file, in the order staged; a hidden
    // or system target stays so, a read-only one is replaced by a writable
    // file. Then the old files go. A program file that cannot be replaced
    // stops it (the others already replaced keep their new file until
    // roll_back).
    PlaceFault put_in_place();
    // Back to the files that were there: every old file is put back, every
    // new file and temporary goes. False when an old file could not be put
    // back: then the new files still waiting stay, so that the next run's
    // finish_cut_run puts every old file back.
    bool roll_back();

private:
    struct Item {
        std::string target;  // as staged; respelt as found on the disk before it is replaced
        std::string staged_as;
        std::string temp;
        Kind kind = Kind::program;
        int group = 0;
        bool had_old = false;   // the old target waits under old_copy_name(target)
        bool in_place = false;  // the new file is the target
        bool kept_old = false;  // the target keeps its old file
    };
    platform::Result patient(const std::function<platform::Result()>& op) const;
    void forget(const std::string& target);
    platform::Result replace(Item& s);
    void keep_old(Item& s);
    void take_back(Item& s);
    void clear_strays();

    platform::System& sys_;
    common::Wait wait_;
    std::string cwd_;
    std::vector<Item> items_;
    // Second names of targets that kept their old file and could not lose
    // them at once (Windows keeps a held file's names).
    std::vector<std::string> strays_;
};

// Puts back what a run that was cut off left of `targets` (whole paths):
// when a new file still waits under a temporary name, that run stopped
// before all targets were replaced, and every old file goes back; otherwise
// every target holds its new file (or, where the old file was renamed
// aside, is missing: it gets its old file back) and the old files go. Then
// the temporaries go. Names other than these targets' are not touched.
// True when none is left.
bool finish_cut_run(platform::System& sys, const std::vector<std::string>& targets, const common::Wait& wait);

// Every file ending in staging_suffix on `drive` (a letter): in the root,
// in \WKORVELTD and its subfolders and in \WSICH-KORVELTD, hidden or not,
// in the order found. 0, or the code of a search that failed otherwise.
struct Leftover {
    std::string path;       // "D:\WKORVELTD\KORVELT.EXE.kvtmp"
    std::string target;     // "D:\WKORVELTD\KORVELT.EXE"
    bool old_copy = false;  // the old file of `target`, else its new one
};
platform::Result list_leftovers(platform::System& sys, char drive, std::vector<Leftover>& out);

// Puts the old file waiting as `old_copy` back in place of `target`, whose
// current file (if any) it replaces: read-only goes for the rename and comes
// back afterwards, and where both are names of the same file one name
// remains. 0, or the code of the step that failed (the old copy then still
// waits).
platform::Result restore_old_copy(platform::System& sys, const std::string& old_copy, const std::string& target);

}  // namespace setup
