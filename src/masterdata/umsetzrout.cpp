#include "masterdata/umsetzrout.h"

#include <string>

#include "files/typed_file.h"
#include "platform/io_codes.h"
#include "runtime/setup_log.h"
#include "runtime/shared_state.h"

namespace mk {

PlanRecord plan_buffer{};

void clear_plan_record() { clear_plan_record(plan_buffer); }

void reset_umsetzrout() { plan_buffer = PlanRecord{}; }

namespace {

// The I/O result of a step on `path`; a failure is reported with the file's name.
bool file_step_done(std::string_view path, int code) {
  if (code == io::ok) return true;
  ui::application().message_box("Die Datei " + std::string(path) +
                                " konnte nicht geschrieben werden (Fehler " +
                                std::to_string(code) + ").");
  return false;
}

// Steps 2 and 4. The master file must be open before anything is written: new plan files beside
// a record that cannot be written back would leave the data half converted, so nothing is
// touched then and the open's own code is reported. A record that cannot be read whole leaves
// the one the installation read before.
bool master_record_read(TypedFile& master, int opened) {
  if (!file_step_done(master_file_path, opened)) return false;
  MasterRecord read_back = shared().master_record;
  if (master.read(read_back.bytes()) == io::ok) shared().master_record = read_back;
  setup_log::conversion_begins(shared().master_record.version());
  return true;
}

// Step 5: data older than 3.1 are refused.
bool version_convertible() {
  if (!version_below(shared().master_record, oldest_convertible_version)) return true;
  ui::application().message_box("UPDATE auf Version 3.1 fehlt, bitte zuerst einspielen");
  return false;
}

// Steps 6 to 9: a plan file made anew with `count` blank plan records.
bool rewrite_plan_file(std::string_view path, std::uint16_t count) {
  TypedFile plan;
  if (!file_step_done(path, plan.create(std::string(path), plan_record_size))) return false;
  for (std::uint32_t i = 1; i <= count; ++i) {
    clear_plan_record();
    const int sought = plan.seek(i - 1);
    if (!file_step_done(path, last_failure(sought, plan.write(plan_buffer)))) return false;
  }
  return file_step_done(path, plan.close());
}

// Steps 10 and 11. The record in memory takes the new version only once the file holds it, so a
// failed write leaves the data set below 3.2 for the next setup run to convert again.
bool write_converted_master(TypedFile& master) {
  MasterRecord converted = shared().master_record;
  set_version_3_2(converted);
  // Written elsewhere than at record 0, the record would be a second one of the file.
  if (!file_step_done(master_file_path, master.seek(0))) return false;
  if (!file_step_done(master_file_path, master.write(converted.bytes()))) return false;
  shared().master_record = converted;
  return true;
}

}  // namespace

Tumsetzroutfrm::Tumsetzroutfrm() : ui::Form("Tumsetzroutfrm") {
  set_caption("");
  set_client_size(536, 348);
  border_style = ui::BorderStyle::single;
  position = ui::Position::screen_center;
  set_color(ui::colors::navy);

  Label1.auto_size = false;
  Label1.word_wrap = true;
  Label1.alignment = ui::Alignment::center;
  Label1.layout = ui::Layout::center;
  Label1.set_bounds({112, 136, 322, 72});
  Label1.set_font({"Arial", 21, 0, ui::colors::yellow});
  Label1.set_color(ui::colors::navy);
  Label1.set_text("MERAKON wird auf die aktuelle Version umgesetzt, bitte haben Sie Geduld.");

  Timer1.interval = 1000;
  Timer1.on_timer = [this] { Timer1Timer(); };
  Timer1.set_enabled(true);
  on_close_query = [this](bool& can_close) { FormCloseQuery(can_close); };
}

void Tumsetzroutfrm::FormCloseQuery(bool& can_close) { can_close = conversion_ran_; }

void Tumsetzroutfrm::Timer1Timer() {
  setup_log::outcome(false);
  set_file_mode(FileMode::read_write);
  TypedFile master;
  const int opened = master.open(std::string(master_file_path), master_record_size);
  // Off before the first point at which messages are processed (the message boxes below).
  Timer1.set_enabled(false);
  converted_ = master_record_read(master, opened) && version_convertible() &&
               rewrite_plan_file(plan_in_file_path, shared().master_record.plan_in_count()) &&
               rewrite_plan_file(plan_out_file_path, shared().master_record.plan_out_count()) &&
               write_converted_master(master);
  setup_log::outcome(converted_);
  setup_log::conversion_ends(shared().master_record.version(), converted_,
                             {plan_in_file_path, plan_out_file_path, master_file_path});
  master.close_silently();
  conversion_ran_ = true;
  set_modal_result(ui::ModalResult::cancel);
  close();
}

}  // namespace mk
