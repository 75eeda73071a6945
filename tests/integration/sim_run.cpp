/*
 * Starts the simulator as a child process through posix_spawn, with the caller's options followed
 * by script and transcript file paths, standard error sent to a file and XDG_RUNTIME_DIR pointed
 * into the work folder. After waitpid it gathers the exit status, the standard error text and the
 * transcript, one JSON line per entry, each tagged with its "event" member. The TranscriptLine and
 * SimResult helpers read members from those lines by plain substring search, so a member is the
 * first match of its key from a given offset.
 */
#include "sim_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "text/cp1252.h"

extern char** environ;

namespace mk::it {
namespace fs = std::filesystem;

namespace {

std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The JSON string that starts at `at` (just behind its opening quote), decoded.
std::string json_string(std::string_view s, std::size_t at) {
  std::string out;
  while (at < s.size() && s[at] != '"') {
    char c = s[at++];
    // A backslash that is the last character of the input is kept as it is.
    if (c != '\\' || at >= s.size()) {
      out += c;
      continue;
    }
    c = s[at++];
    switch (c) {
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'b':
        out += '\b';
        break;
      case 'f':
        out += '\f';
        break;
      case 'u':
        append_utf8(out, static_cast<unsigned>(std::stoul(std::string(s.substr(at, 4)), nullptr, 16)));
        at += 4;
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string string_member(std::string_view json, std::string_view name, std::size_t from = 0) {
  // Matches only string members written with no space around the colon, e.g. name "form" gives
  // "form":" as the key.
  const std::string key = "\"" + std::string(name) + "\":\"";
  const std::size_t at = json.find(key, from);
  return at == std::string_view::npos ? std::string() : json_string(json, at + key.size());
}

}  // namespace

std::string TranscriptLine::field(std::string_view name) const { return string_member(json, name); }

std::string TranscriptLine::control_text(std::string_view control) const {
  const std::string key = "\"" + std::string(control) + "\":{";
  const std::size_t at = json.find(key);
  // The "text" search starts at the control's key, so a "text" member that comes before that key
  // in the line is not matched.
  return at == std::string::npos ? std::string() : string_member(json, "text", at);
}

std::vector<std::string> SimResult::seen() const {
  std::vector<std::string> out;
  for (const TranscriptLine& l : transcript) {
    if (l.event == "window") out.push_back("window " + l.field("form"));
    if (l.event == "msgbox") out.push_back("msgbox " + l.field("text"));
    if (l.event == "end") {
      // The end code is the raw text between "code": (7 characters) and the next comma, e.g.
      // "code":0,"how":"fatal" yields "end 0 fatal".
      const std::size_t at = l.json.find("\"code\":");
      const std::size_t end = l.json.find(',', at);
      out.push_back("end " + l.json.substr(at + 7, end - at - 7) + " " + l.field("how"));
    }
  }
  return out;
}

std::vector<std::string> SimResult::message_boxes() const {
  std::vector<std::string> out;
  for (const TranscriptLine& l : transcript)
    if (l.event == "msgbox") out.push_back(l.field("text"));
  return out;
}

std::vector<TranscriptLine> SimResult::windows(std::string_view form) const {
  std::vector<TranscriptLine> out;
  for (const TranscriptLine& l : transcript)
    if (l.event == "window" && l.field("form") == form) out.push_back(l);
  return out;
}

std::vector<std::string> SimResult::texts(std::string_view form, std::string_view control) const {
  std::vector<std::string> out;
  for (const TranscriptLine& l : transcript)
    if (l.event == "text" && l.field("form") == form && l.field("control") == control)
      out.push_back(l.field("text"));
  return out;
}

// The pointer refers into transcript and stays valid only while this result and its vector are
// unchanged.
const TranscriptLine* SimResult::end() const {
  for (const TranscriptLine& l : transcript)
    if (l.event == "end") return &l;
  return nullptr;
}

const char* sim_program() { return MK_SIM_PATH; }

SimResult run_sim(const fs::path& work, const std::vector<std::string>& options,
                  std::string_view script) {
  fs::create_directories(work);
  const fs::path script_file = work / "script.txt";
  const fs::path transcript_file = work / "transcript.jsonl";
  const fs::path errors_file = work / "stderr.txt";
  std::ofstream(script_file, std::ios::binary) << script;
  // Removes any old transcript, so a run that writes none leaves no transcript entries instead of
  // the previous run's.
  fs::remove(transcript_file);

  std::vector<std::string> args = {MK_SIM_PATH};
  args.insert(args.end(), options.begin(), options.end());
  for (const std::string& extra : {std::string("--script"), script_file.string(),
                                   std::string("--transcript"), transcript_file.string()})
    args.push_back(extra);
  std::vector<char*> argv;
  // argv and envp point into the strings of args and env_text, which must outlive the posix_spawn
  // call.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  // The work folder's XDG_RUNTIME_DIR comes first and any inherited one is dropped below, so the
  // child sees only this value.
  std::vector<std::string> env_text = {"XDG_RUNTIME_DIR=" + (work / "run").string()};
  fs::create_directories(work / "run");
  for (char** e = environ; *e; ++e)
    if (!std::string_view(*e).starts_with("XDG_RUNTIME_DIR=")) env_text.emplace_back(*e);
  std::vector<char*> envp;
  for (std::string& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Descriptor 2 of the child is opened on the errors file, truncated, so stderr holds only this
  // run's output.
  posix_spawn_file_actions_addopen(&actions, 2, errors_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  pid_t pid = 0;
  // argv[0] is used as a path; posix_spawn does not search PATH.
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw std::runtime_error("cannot start " + args[0]);
  int wait_status = 0;
  waitpid(pid, &wait_status, 0);

  SimResult result;
  // A child killed by a signal reports 128 plus the signal number, e.g. signal 9 gives 137.
  result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
  result.errors = read_text(errors_file);
  std::ifstream in(transcript_file, std::ios::binary);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) result.transcript.push_back({line, string_member(line, "event")});
  return result;
}

}  // namespace mk::it
