// The two drive choosers (the setup's and the restore's) offer and take the choice alike.
#include "runtime/drive_chooser.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "backup/backup_state.h"
#include "backup/inputzeiglws.h"
#include "program_fixture.h"
#include "runtime/shared_state.h"
#include "setup/setupzeiglws.h"

namespace mk {
namespace {

struct Chooser {
  const char* form;
  const char* headline;
  std::unique_ptr<DriveChooser> (*make)();  // with the drives D and F found
};

const Chooser choosers[] = {
    {"Tsetupzeiglwsfrm", "WMERAKOND auf verschiedenen Laufwerken gefunden",
     [] {
       shared().found_drive_count = 2;
       shared().found_drives[0] = "D";
       shared().found_drives[1] = "F";
       return std::unique_ptr<DriveChooser>(std::make_unique<Tsetupzeiglwsfrm>());
     }},
    {"Tinputzeiglwsfrm", "WSICH-MERAKOND auf verschiedenen Laufwerken gefunden",
     [] {
       backup.found_backup_drive_count = 2;
       backup.found_backup_drives[0] = "D";
       backup.found_backup_drives[1] = "F";
       return std::unique_ptr<DriveChooser>(std::make_unique<Tinputzeiglwsfrm>());
     }},
};

class DriveChoosers : public test::ProgramFixture,
                      public ::testing::WithParamInterface<Chooser> {};

TEST_P(DriveChoosers, ListTheDrivesAndCloseWithTheChoice) {
  const Chooser& c = GetParam();
  start_with_catalog();
  script(std::string(c.form) + " choose RadioGroup1 1\n" + c.form + " click button_ok\n");
  auto form = c.make();
  const std::optional<std::size_t> chosen = form->choose();
  const test::ShownWindow& shown = windows().at(0);
  EXPECT_EQ(shown["Label1"].text, c.headline);
  EXPECT_EQ(shown["RadioGroup1"].bounds.height, 2 * 20 + 32);
  EXPECT_FALSE(shown["button_ok"].enabled);
  EXPECT_EQ(shown["button_ok"].text, "&Schlie\xDF" "en") << "the caption of a Close button";
  EXPECT_EQ(form->RadioGroup1.items(), (std::vector<std::string>{"D   ", "F   "}));
  EXPECT_EQ(chosen, std::optional<std::size_t>(1)) << "the second drive";
  EXPECT_EQ(form->modal_result(), ui::ModalResult::cancel) << "button_ok closes the window";

  // Shown again, the chooser starts without a choice; its close box leaves it so.
  script(std::string(c.form) + " close\n");
  EXPECT_EQ(form->choose(), std::nullopt);
}

// A click that leaves no item chosen (the radio group's own frame) changes nothing.
TEST_P(DriveChoosers, AClickWithoutAnItemChoosesNothing) {
  const Chooser& c = GetParam();
  start_with_catalog();
  auto form = c.make();
  form->RadioGroup1Click();
  EXPECT_EQ(form->chosen(), std::nullopt);
  EXPECT_FALSE(form->button_ok.enabled());
}

INSTANTIATE_TEST_SUITE_P(Both, DriveChoosers, ::testing::ValuesIn(choosers),
                         [](const auto& test) { return std::string(test.param.form); });

}  // namespace
}  // namespace mk
