#include "setup/setupzeiglws.h"

#include <algorithm>
#include <span>
#include <string>

#include "runtime/shared_state.h"

namespace mk {

Tsetupzeiglwsfrm::Tsetupzeiglwsfrm() : DriveChooser("Tsetupzeiglwsfrm") {
  set_client_size(416, 315);

  Label1.alignment = ui::Alignment::center;
  Label1.set_bounds({17, 16, 381, 25});
  Label3.alignment = ui::Alignment::center;
  Label3.set_bounds({17, 52, 381, 17});
  RadioGroup1.set_bounds({96, 88, 185, 32});
  // Right of the radio group, so that a group of ten drives does not run into it.
  button_ok.set_bounds({296, 266, 105, 33});

  on_activate = [this] { FormActivate(); };
}

void Tsetupzeiglwsfrm::FormActivate() {
  const std::size_t found =
      std::min<std::size_t>(shared().found_drive_count, shared().found_drives.size());
  offer("WMERAKOND", std::span(shared().found_drives).first(found));
}

}  // namespace mk
