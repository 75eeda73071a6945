// A fresh program for each test: the shared state, the message catalog, the exit routines and the
// application reset; a host platform with drives C and D mapped to fresh folders (C current);
// a headless user interface whose user follows a script, with virtual time and recorded tones;
// and what the user saw, in order (windows as first shown, message boxes, tones, closes).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/host_platform.h"
#include "test_catalog.h"
#include "test_support.h"
#include "ui/form.h"

namespace mk::test {

struct ShownControl {
  std::string text;
  bool enabled = true;
  bool visible = true;
  ui::Font font;
  ui::Rect bounds;
};

// A window as the user first saw it (after its activation handler).
struct ShownWindow {
  std::string form;
  std::string caption;
  int client_width = 0;
  int client_height = 0;
  ui::Color color = 0;
  bool key_preview = false;
  bool system_menu = true;
  std::string focused;  // the control with the focus
  std::map<std::string, ShownControl> controls;

  const ShownControl& operator[](const std::string& name) const;
};

class ProgramFixture : public ::testing::Test {
 protected:
  ProgramFixture();
  ~ProgramFixture() override;

  // The user's actions from now on, as lines of the sim's script; without a script (or once it
  // is used up) every window gets Enter and every message box OK.
  void script(std::string_view lines);

  std::filesystem::path host_path(char drive, const std::string& relative = {}) const;
  // Writes \WMERAKOND\TDB\text.txt on the drive (creating the folders).
  void put_catalog(const Catalog& entries, char drive = 'C');
  // put_catalog and a successful environment start with plenty of free space on C.
  void start_with_catalog(const Catalog& entries = full_catalog());

  // What the user saw, in order: "window <form> <caption>", "msgbox <text>", "tone <hz> <ms>",
  // "close <form>".
  const std::vector<std::string>& events() const;
  std::vector<std::string> events_starting(std::string_view prefix) const;
  const std::vector<ShownWindow>& windows() const;
  // The tone events only.
  std::vector<std::string> tones() const { return events_starting("tone "); }

  TempDir tmp;
  HostPlatform host;
  bool nt_family = true;

 private:
  class ScriptedPlatform;
  class ObservingBackend;

  std::ostringstream transcript_;
  std::unique_ptr<ScriptedPlatform> platform_;
  std::unique_ptr<ObservingBackend> backend_;
  std::vector<std::string> events_;
  std::vector<ShownWindow> windows_;
};

}  // namespace mk::test
