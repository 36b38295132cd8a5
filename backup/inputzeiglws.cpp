#include "backup/inputzeiglws.h"

#include "common/format.h"

namespace backup {

Tinputzeiglwsfrm::Tinputzeiglwsfrm(common::RunContext& ctx, RestoreState& st, forms::Form* owner)
    : DriveChooserForm(ctx, "Tinputzeiglwsfrm", owner, st.chosen_backup_drive, {478, 437, 437, 146, 182, 262}),
      st_(st) {
    on_activate = [this] { FormActivate(); };
}

void Tinputzeiglwsfrm::FormActivate() {
    set_modal_result(forms::mr::none);
    if (activated_) return;  // the items are added once
    activated_ = true;
    st_.chosen_backup_drive = 0;
    base::ShortString<78> text(std::string(backup_folder.substr(1)) + " auf verschiedenen Laufwerken gefunden");
    Label1.set_text(text);
    const std::size_t count = std::min<std::size_t>(st_.backup_drive_count, max_backup_drives);
    RadioGroup1.set_height(static_cast<int>(count) * 20 + 32);
    for (std::size_t i = 1; i <= count; ++i)
        RadioGroup1.add_item(st_.backup_drives[i].str() + common::blank_string(3).str());
}

}  // namespace backup
