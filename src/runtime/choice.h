// What the user chose in a message window (message_windows.h): the information window is closed
// with OK or Abbrechen, the question window answers Ja, Nein or Abbrechen.
#pragma once

namespace mk {

enum class Choice {
  ok,
  cancelled,
  yes,
  no,
  // The information window was closed without a button (its close box): nothing is cancelled.
  closed,
};

}  // namespace mk
