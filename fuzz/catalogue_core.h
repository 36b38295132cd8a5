// One run of the text catalogue readers over arbitrary bytes: the bytes as
// the compiled file "text.txt" (load, lookups, the tool's dump) and as the
// people-written source (compile, then load what it wrote). Shared by the
// libFuzzer target and the unit tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_drive.h"

namespace catalogue_fuzz {

struct RunOutcome {
    bool loaded = false;      // catalogue_ok after loading the bytes as the file
    bool compiled = false;    // the bytes were a sound source
    std::size_t found = 0;    // lookups that gave a text
    std::string violation;    // empty unless a rule was broken
};

class CatalogueHarness {
public:
    CatalogueHarness();
    ~CatalogueHarness();
    CatalogueHarness(const CatalogueHarness&) = delete;
    CatalogueHarness& operator=(const CatalogueHarness&) = delete;

    RunOutcome run(const std::uint8_t* data, std::size_t size);

private:
    struct Screen;
    fuzz_support::TempDrive drive_;
    std::unique_ptr<Screen> screen_;
};

}  // namespace catalogue_fuzz
