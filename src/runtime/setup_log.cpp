#include "runtime/setup_log.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "platform/io_codes.h"
#include "platform/platform.h"
#include "runtime/setup_log_format.h"
#include "runtime/shared_state.h"

#ifndef MK_SETUP_VERSION
#define MK_SETUP_VERSION "0"
#endif

namespace mk::setup_log {
namespace {

// What the earlier runs in a file may take, so that a whole run still fits below the limit.
constexpr std::size_t earlier_runs_room = file_limit - 1 - byte_order_mark.size() - run_limit;
// The run header and the build line stay when a long run's oldest lines give way.
constexpr std::size_t pinned_lines = 2;
constexpr std::string_view omission_text = "(\xE4ltere Zeilen dieses Laufs ausgelassen)";
// The windows of message_windows.h, which report themselves with their kind and number.
constexpr std::array<std::string_view, 3> self_reporting_forms = {"Tinfofrm", "Tfragefrm",
                                                                  "Thilfefrm"};

std::string now_text() {
  Platform& p = platform();
  return p.date_time_text(p.system_time());
}

// ---- the files, through the platform and nothing else

// Where a log file lies: a path on the target drive, or (empty) the temporary folder.
struct Place {
  std::string path;
};

// A log file opened through the platform; closed when it goes out of scope.
class LogFile {
 public:
  LogFile() = default;
  ~LogFile() { close(); }
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  // Never through a link or a second name: a log written there would overwrite another file
  // (a club's master record, a file of another program).
  bool open(const Place& place, OpenMode mode) {
    close();
    Platform& p = platform();
    const int code = place.path.empty()
                         ? p.open_temp_file(std::string(temp_log_name), mode, handle_)
                         : p.open_own_file(place.path, mode, handle_);
    if (code != io::ok) handle_ = no_handle;
    return code == io::ok;
  }
  // An existing file for reading and writing, else a new one.
  bool open_or_create(const Place& place) {
    return open(place, OpenMode::read_write) || open(place, OpenMode::create);
  }
  std::optional<std::uint64_t> size() {
    std::uint64_t bytes = 0;
    if (platform().file_size(handle_, bytes) != io::ok) return std::nullopt;
    return bytes;
  }
  std::optional<std::string> read_at(std::uint64_t offset, std::size_t count) {
    std::string bytes(count, '\0');
    std::size_t done = 0;
    if (platform().seek(handle_, offset) != io::ok ||
        platform().read(handle_, bytes.data(), count, done) != io::ok || done != count)
      return std::nullopt;
    return bytes;
  }
  bool write_at(std::uint64_t offset, std::string_view bytes) {
    std::size_t done = 0;
    return platform().seek(handle_, offset) == io::ok &&
           platform().write(handle_, bytes.data(), bytes.size(), done) == io::ok &&
           done == bytes.size();
  }
  bool close() {
    if (handle_ == no_handle) return true;
    const int code = platform().close_file(handle_);
    handle_ = no_handle;
    return code == io::ok;
  }

 private:
  FileHandle handle_ = no_handle;
};

// A new file: the byte-order mark, `earlier` and `run`.
bool write_new(const Place& place, std::string_view earlier, std::string_view run) {
  LogFile file;
  const std::string head = std::string(byte_order_mark) + std::string(earlier);
  return file.open(place, OpenMode::create) && file.write_at(0, head) &&
         file.write_at(head.size(), run) && file.close();
}

// Whether the file is a setup log: the byte-order mark and a run's first line, or nothing at all
// (a run stopped right after making it).
bool is_setup_log(LogFile& file, std::uint64_t size) {
  if (size == 0) return true;
  const std::string head = std::string(byte_order_mark) + std::string(run_marker);
  if (size < head.size()) return false;
  return file.read_at(0, head.size()) == head;
}

// Puts `run` after the earlier runs of the file that fit beside it and returns where the run
// begins. A file whose earlier runs all stay gets the run appended; else it is written anew.
// A file that is no setup log is someone else's and stays as it is (nullopt).
std::optional<std::uint64_t> start_run(const Place& place, std::string_view run) {
  LogFile file;
  if (!file.open_or_create(place)) return std::nullopt;
  const std::optional<std::uint64_t> size = file.size();
  if (!size || !is_setup_log(file, *size)) return std::nullopt;
  // Only the end of a file larger than the limit can hold runs that stay.
  const std::uint64_t from = *size > file_limit ? *size - file_limit : 0;
  const std::optional<std::string> text = file.read_at(from, static_cast<std::size_t>(*size - from));
  if (!text) return std::nullopt;
  std::string_view body = *text;
  const bool marked = from == 0 && body.starts_with(byte_order_mark);
  if (marked) body.remove_prefix(byte_order_mark.size());
  const std::string_view kept = recent_runs(body, earlier_runs_room);
  if (marked && kept.size() == body.size()) {
    if (!file.write_at(*size, run) || !file.close()) return std::nullopt;
    return *size;
  }
  const std::string earlier(kept);
  file.close();
  if (!write_new(place, earlier, run)) return std::nullopt;
  return byte_order_mark.size() + earlier.size();
}

bool append_at(const Place& place, std::uint64_t offset, std::string_view lines) {
  LogFile file;
  return file.open(place, OpenMode::read_write) && file.write_at(offset, lines) && file.close();
}

// The run written again after the earlier runs (the file's first `run_offset` bytes).
bool rewrite_run(const Place& place, std::uint64_t run_offset, std::string_view run) {
  LogFile file;
  if (!file.open(place, OpenMode::read_write)) return false;
  const std::optional<std::string> head =
      file.read_at(0, static_cast<std::size_t>(run_offset));
  if (!head || !std::string_view(*head).starts_with(byte_order_mark)) return false;
  file.close();
  return write_new(place, std::string_view(*head).substr(byte_order_mark.size()), run);
}

// ---- the run

class RunLog {
 public:
  bool begun() const { return begun_; }

  void begin(std::string_view build) {
    *this = RunLog{};
    begun_ = true;
    const std::string now = now_text();
    keep(run_header(now));
    keep(event_line(now, build));
  }

  void add(std::string_view text) {
    keep(event_line(now_text(), text));
    write_to_target();
  }

  void set_target(char drive) {
    if (state_ != Target::none) return;
    state_ = Target::waiting;
    folder_path_ = std::string{drive, ':'} + std::string(installation_folder);
    target_.path = std::string{drive, ':'} + std::string(target_log_path);
  }

  void end(std::string_view text) {
    add(text);
    // A run that never reached the target, or did not reach it whole, goes to the temporary
    // folder as far as memory kept it.
    if (state_ != Target::attached) start_run(Place{}, run_text());
    *this = RunLog{};
  }

  void discard() { *this = RunLog{}; }

 private:
  enum class Target { none, waiting, attached, failed };

  void keep(std::string line) {
    bytes_ += line.size();
    lines_.push_back(std::move(line));
    if (bytes_ > run_limit) make_room();
  }

  // The oldest lines after the run's head give way, a quarter of the limit at once: the run on
  // the target is written anew each time, and that should not happen for every line.
  void make_room() {
    if (!omitted_) {
      std::string mark = event_line(now_text(), omission_text);
      bytes_ += mark.size();
      lines_.insert(lines_.begin() + pinned_lines, std::move(mark));
      omitted_ = true;
    }
    const auto first = lines_.begin() + pinned_lines + 1;
    auto last = first;
    while (bytes_ > run_limit - run_limit / 4 && last + 1 < lines_.end()) bytes_ -= (last++)->size();
    lines_.erase(first, last);
    if (written_lines_ > pinned_lines) rewrite_ = true;
  }

  std::string run_text() const {
    std::string text;
    text.reserve(bytes_);
    for (const std::string& line : lines_) text += line;
    return text;
  }

  void write_to_target() {
    if (state_ == Target::waiting) attach();
    if (state_ != Target::attached) return;
    bool ok = true;
    if (rewrite_) {
      ok = rewrite_run(target_, run_offset_, run_text());
    } else if (written_lines_ < lines_.size()) {
      std::string fresh;
      for (std::size_t i = written_lines_; i < lines_.size(); ++i) fresh += lines_[i];
      ok = append_at(target_, run_offset_ + written_bytes_, fresh);
    }
    if (!ok) {
      state_ = Target::failed;
      return;
    }
    written_lines_ = lines_.size();
    written_bytes_ = bytes_;
    rewrite_ = false;
  }

  // The log moves to the target once its installation folder is there.
  void attach() {
    std::uint32_t attributes = 0;
    if (platform().attributes(folder_path_, attributes) != io::ok ||
        (attributes & attr::directory) == 0)
      return;
    const std::optional<std::uint64_t> offset = start_run(target_, run_text());
    if (!offset) {
      state_ = Target::failed;
      return;
    }
    state_ = Target::attached;
    run_offset_ = *offset;
    written_lines_ = lines_.size();
    written_bytes_ = bytes_;
    rewrite_ = false;
  }

  bool begun_ = false;
  std::vector<std::string> lines_;  // UTF-8, each with its line end
  std::size_t bytes_ = 0;
  bool omitted_ = false;
  Target state_ = Target::none;
  std::string folder_path_;  // the target's \WMERAKOND
  Place target_;
  std::uint64_t run_offset_ = 0;  // where the run begins in the target file
  std::size_t written_lines_ = 0;
  std::uint64_t written_bytes_ = 0;
  bool rewrite_ = false;
};

RunLog run_log;
std::string entered_drive;  // what the user confirmed as the target drive
bool last_outcome = false;  // what the end line tells as "run_ok"

void add(std::string_view text) {
  if (run_log.begun()) run_log.add(text);
}

std::string bytes_text(std::uint64_t bytes) { return grouped(bytes) + " Bytes"; }

// A path as the user would look for it: a path on the target drive, which the program writes
// without a drive, with the drive; a doubled "\" (behind a source folder that is a drive root)
// once.
std::string shown_path(std::string_view path) {
  std::string shown;
  if (path.starts_with('\\') && entered_drive.size() == 1) shown = entered_drive + ":";
  for (char c : path)
    if (c != '\\' || shown.empty() || shown.back() != '\\') shown += c;
  return shown;
}

std::string file_text(const WrittenFile& file) {
  std::string text = shown_path(file.path) + ", " + bytes_text(file.bytes);
  if (!file.sha256.empty()) text += ", SHA-256 " + std::string(file.sha256);
  return text;
}

// Bytes, and for the reader the same in millions or billions (the program counts a megabyte as a
// million bytes): "52.345.678.912 Bytes (52,3 GB)".
std::string size_text(std::uint64_t bytes) {
  constexpr std::uint64_t mega = 1'000'000;
  constexpr std::uint64_t giga = 1'000'000'000;
  if (bytes < mega) return bytes_text(bytes);
  const bool in_giga = bytes >= giga;
  const std::uint64_t tenths = bytes / ((in_giga ? giga : mega) / 10);
  return bytes_text(bytes) + " (" + grouped(tenths / 10) + "," + std::to_string(tenths % 10) +
         (in_giga ? " GB)" : " MB)");
}

// What names a window for the reader: its caption, else the first text it shows.
std::string title_of(const ui::Form& f) {
  if (!f.caption().empty()) return f.caption();
  for (const ui::Control* c : f.controls())
    if (c->visible() && !c->text().empty()) return c->text();
  return {};
}

std::string end_text(EndHow how) {
  switch (how) {
    case EndHow::exit:
      return last_outcome ? "Ende: Installation erfolgreich" : "Ende: Installation abgebrochen";
    case EndHow::fatal: return "Ende nach einem Dateifehler";
    case EndHow::guard: return "Ende: ein Programm von MERAKON l\xE4uft bereits";
    case EndHow::closed: return "Ende: vom Benutzer abgebrochen";
  }
  return "Ende";
}

std::string outcome_text(int exit_code) {
  return " (run_ok " + std::to_string(last_outcome ? 1 : 0) + ", Exit-Code " +
         std::to_string(exit_code) + ")";
}

}  // namespace

void begin_run(std::string_view program) {
  const std::string bits = std::to_string(sizeof(void*) * 8);
  entered_drive.clear();
  last_outcome = false;
  run_log.begin("Programm: " + std::string(program) + " " + MK_SETUP_VERSION + " (" + bits +
                "-Bit) unter " + platform().system_version());
}

void end_run(int exit_code, EndHow how) {
  if (run_log.begun()) run_log.end(end_text(how) + outcome_text(exit_code));
}

void end_run_abnormally(int exit_code, std::string_view what) {
  if (run_log.begun())
    run_log.end("Ende nach einem internen Fehler: " + std::string(what) + outcome_text(exit_code));
}

void discard_run() { run_log.discard(); }

void outcome(bool ok) {
  if (run_log.begun()) last_outcome = ok;
}

void installations_found() {
  // source_dir ends in the "\" the program appends (twice at a drive root).
  const std::string source = shared().source_dir.str();
  add("Installationsmedium: " + source.substr(0, source.empty() ? 0 : source.size() - 1));
  std::string found;
  for (std::uint8_t i = 0; i < shared().found_drive_count && i < shared().found_drives.size(); ++i)
    found += (found.empty() ? "" : ", ") + shared().found_drives[i].str();
  add("Vorhandene Installationen: " + (found.empty() ? std::string("keine") : found));
}

void drive_entered(std::string_view drive) {
  entered_drive = drive;
  add("Ziellaufwerk: " + (drive.empty() ? std::string("(keine Angabe)") : std::string(drive)));
}

void free_space(std::int64_t bytes) {
  add("Freier Speicher auf " + entered_drive + ": " +
      (bytes < 0 ? std::string("nicht feststellbar") : size_text(static_cast<std::uint64_t>(bytes))));
}

void drive_accepted() {
  if (run_log.begun() && entered_drive.size() == 1) run_log.set_target(entered_drive[0]);
}

void package_taken(std::string_view directory_path, std::size_t entries) {
  add("Installationstabelle: " + shown_path(directory_path) + ", " + std::to_string(entries) +
      " Eintr\xE4ge");
}

void program_file_written(const WrittenFile& file) {
  add("Programmdatei geschrieben: " + file_text(file));
}

void program_file_kept(std::string_view path) {
  add("Programmdatei nicht ersetzt, von einem anderen Programm ge\xF6" "ffnet: " +
      shown_path(path));
}

void file_copied(const WrittenFile& file) { add("Datei kopiert: " + file_text(file)); }

void copy_failed(std::string_view source, std::string_view target, std::int32_t io_code) {
  add("Datei nicht kopiert: " + shown_path(source) + " nach " + shown_path(target) + ", " +
      io_code_text(io_code));
}

void file_created(std::string_view path) { add("Datei angelegt: " + shown_path(path)); }

void failure(std::string_view what, std::int32_t step, std::int32_t io_code,
             std::string_view detail) {
  std::string text = "Fehler: " + std::string(what);
  if (step != 0) text += ", Schritt " + std::to_string(step);
  text += ", " + io_code_text(io_code);
  if (!detail.empty()) text += ": " + shown_path(detail);
  add(text);
}

void program_error(std::int32_t number) { add("Programmfehler " + std::to_string(number)); }

void message_window(char kind, std::uint16_t number, std::string_view text) {
  const std::string name = kind == 'E' ? "Fehlermeldung" : kind == 'F' ? "Frage" : "Meldung";
  add(name + " " + std::string(1, kind) + " " + std::to_string(number) + ": " + quoted(text));
}

void info_window(std::string_view title, std::string_view text) {
  add("Hinweisfenster " + quoted(title) + ": " + quoted(text));
}

void help_window(std::uint16_t page) { add("Hilfe, Seite " + std::to_string(page)); }

void answer(Choice choice) {
  // A message closed without a button cancelled nothing: it is logged as its OK.
  const char* text = choice == Choice::cancelled ? "Abbrechen"
                     : choice == Choice::yes     ? "Ja"
                     : choice == Choice::no      ? "Nein"
                                                 : "OK";
  add(std::string("Antwort: ") + text);
}

void restore(std::int32_t set_number, char drive, const SetCatalog& catalog, bool ok,
             std::int32_t io_code, std::string_view problem) {
  add("R\xFC" "cksicherung der Datensicherung " + std::to_string(set_number) +
      " von Laufwerk " + std::string(1, drive));
  if (!ok) {
    failure("R\xFC" "cksicherung, keine Datei ersetzt", 0, io_code, problem);
    return;
  }
  for (const CatalogEntry& entry : catalog.used())
    add("Datei zur\xFC" "ckgesichert: " + shown_path(entry.path.view()));
  add("R\xFC" "cksicherung erfolgreich, " + std::to_string(catalog.used().size()) + " Dateien");
}

void conversion_begins(std::string_view version) {
  add("Umsetzung der Daten: Version " + quoted(version) + " gefunden");
}

void conversion_ends(std::string_view version, bool ok,
                     std::initializer_list<std::string_view> files) {
  if (!ok) {
    add("Umsetzung nicht abgeschlossen, Version bleibt " + quoted(version));
    return;
  }
  for (std::string_view file : files) add("Datei umgesetzt: " + shown_path(file));
  add("Umsetzung erfolgreich, Version jetzt " + quoted(version));
}

void WatchingBackend::form_presented(ui::Form& f) {
  bool reports_itself = false;
  for (std::string_view name : self_reporting_forms) reports_itself |= f.class_name() == name;
  if (!reports_itself) add("Fenster " + quoted(title_of(f)) + " (" + f.class_name() + ")");
  inner_.form_presented(f);
}

void WatchingBackend::message_box(const std::string& text, const std::string& caption) {
  add("Meldungsfeld: " + quoted(text));
  inner_.message_box(text, caption);
}

}  // namespace mk::setup_log
