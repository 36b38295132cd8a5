#include "forms/controls.h"
#include "forms/picture.h"
#include "forms/types.h"

namespace forms {

std::string modal_result_name(ModalResult r) {
    switch (r) {
        case mr::none: return "none";
        case mr::ok: return "ok";
        case mr::cancel: return "cancel";
        case mr::abort: return "abort";
        case mr::retry: return "retry";
        case mr::ignore: return "ignore";
        case mr::yes: return "yes";
        case mr::no: return "no";
        default: return std::to_string(r);
    }
}

const char* image_kind_name(ImageKind k) {
    switch (k) {
        case ImageKind::none: return "none";
        case ImageKind::emblem: return "emblem";
        case ImageKind::question: return "question";
        case ImageKind::info: return "info";
        case ImageKind::error: return "error";
        case ImageKind::help: return "help";
        case ImageKind::tree: return "tree";
        case ImageKind::banner: return "banner";
        case ImageKind::drive: return "drive";
        case ImageKind::check: return "check";
        case ImageKind::cross: return "cross";
        case ImageKind::stop: return "stop";
        case ImageKind::door: return "door";
    }
    return "?";
}

const char* control_kind_name(ControlKind k) {
    switch (k) {
        case ControlKind::label: return "label";
        case ControlKind::edit: return "edit";
        case ControlKind::button: return "button";
        case ControlKind::radio_group: return "radio";
        case ControlKind::static_text: return "text";
        case ControlKind::picture: return "picture";
        case ControlKind::progress_bar: return "progress";
        case ControlKind::timer: return "timer";
        case ControlKind::string_grid: return "grid";
    }
    return "?";
}

}  // namespace forms
