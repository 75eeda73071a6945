// Runs merakon-setup-sim as its users do (a separate process, options, a script file) and reads
// back its exit status, its standard error and its transcript.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace mk::it {

struct TranscriptLine {
  std::string json;   // the line as written
  std::string event;  // its "event"
  // One string member of the line, JSON escapes decoded (UTF-8); empty when it has none.
  std::string field(std::string_view name) const;
  // A control's text in a window event ("controls":{"Label5":{"text":"..."...}}).
  std::string control_text(std::string_view control) const;
};

struct SimResult {
  int status = -1;
  std::string errors;  // standard error
  std::vector<TranscriptLine> transcript;
  // The run's setup log and where it lay: "D" (\WMERAKOND\SETUP.LOG of that drive) or "temp";
  // empty when the run left none. Whoever runs the sim takes it off the drive.
  std::string setup_log;
  std::string setup_log_place;

  // A summary of what the user saw, one entry per event of these kinds: "window <form>",
  // "msgbox <text>", "end <code> <how>" (texts in UTF-8).
  std::vector<std::string> seen() const;
  // The message boxes' texts, in order.
  std::vector<std::string> message_boxes() const;
  // The window events of one form.
  std::vector<TranscriptLine> windows(std::string_view form) const;
  // The texts a control of a form was given after the form was shown ("text" events).
  std::vector<std::string> texts(std::string_view form, std::string_view control) const;
  const TranscriptLine* end() const;
};

// The sim's program file.
const char* sim_program();

// Runs the sim in `work` (transcript and stderr files go there; its mutexes too, through
// XDG_RUNTIME_DIR, so that tests running side by side do not see each other's).
SimResult run_sim(const std::filesystem::path& work, const std::vector<std::string>& options,
                  std::string_view script);

}  // namespace mk::it
