// Pictures of the program are its own: small images described by a kind,
// a few letters and two colours, drawn at run time (GDI on Windows). No
// image file is read.
#pragma once

#include <string>

#include "forms/types.h"

namespace forms {

enum class ImageKind {
    none,
    emblem,     // a filled disc in `back` with `letters` in `fore` (maker's sign, window pictures)
    question,   // a question mark in a circle (question window)
    info,       // an "i" in a circle (information window)
    error,      // an exclamation mark in a triangle
    help,       // a book-like sign with "?" (help window)
    tree,       // a small tree of boxes (the program folder, setup window)
    banner,     // a wide band in `back` with `letters` in `fore` (end screen)
    drive,      // a disk drive (drive dialogs)
    check,      // a tick (OK glyph)
    cross,      // a cross (cancel glyph)
    stop,       // a circle with a bar (no glyph)
    door,       // an open door (close glyph)
};

struct Image {
    ImageKind kind = ImageKind::none;
    std::string letters;  // code page 1252, for emblem and banner
    Color fore = colors::white;
    Color back = colors::navy;
    bool operator==(const Image&) const = default;
};

// "emblem", "question", ... for the transcript.
const char* image_kind_name(ImageKind k);

}  // namespace forms
