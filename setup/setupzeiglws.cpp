#include "setup/setupzeiglws.h"

namespace setup {

Tsetupzeiglwsfrm::Tsetupzeiglwsfrm(common::RunContext& ctx, SetupState& st, forms::Form* owner)
    : DriveChooserForm(ctx, "Tsetupzeiglwsfrm", owner, st.chosen_drive_index, {416, 381, 333, 96, 128, 256}),
      st_(st) {
    on_activate = [this] { FormActivate(); };
}

void Tsetupzeiglwsfrm::FormActivate() {
    if (activated_) return;  // the items are added once
    activated_ = true;
    st_.chosen_drive_index = 0;
    Label1.set_text(std::string(program_folder_name) + " auf verschiedenen Laufwerken gefunden");
    RadioGroup1.set_height(20 * st_.found_drive_count + 32);
    for (std::size_t i = 1; i <= st_.found_drive_count && i <= max_found_drives; ++i) {
        RadioGroup1.add_item(st_.found_drives[i].str() + "   ");
    }
}

}  // namespace setup
