#include "platform/drive_table.h"

#include "platform/io_codes.h"

namespace mk {

int DriveTable::index(char letter) {
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  return letter >= 'A' && letter <= 'Z' ? letter - 'A' : -1;
}

const DriveTable::Drive* DriveTable::find(char letter) const {
  const int i = index(letter);
  return i < 0 ? nullptr : &drives_[static_cast<std::size_t>(i)];
}

void DriveTable::add(char letter, bool has_medium) {
  const int i = index(letter);
  if (i >= 0) drives_[static_cast<std::size_t>(i)] = Drive{true, has_medium, {}};
}

void DriveTable::remove(char letter) {
  const int i = index(letter);
  if (i >= 0) drives_[static_cast<std::size_t>(i)] = Drive{};
}

char DriveTable::current_drive() const {
  if (current_drive_) return *current_drive_;
  if (drives_['C' - 'A'].present) return 'C';
  for (std::size_t i = 0; i < drives_.size(); ++i)
    if (drives_[i].present) return static_cast<char>('A' + i);
  return 'C';
}

std::string DriveTable::current_directory() const {
  const char letter = current_drive();
  return winpath::to_text({letter, find(letter)->current});
}

void DriveTable::set_current(const winpath::FullPath& folder) {
  drives_[static_cast<std::size_t>(folder.drive - 'A')].current = folder.parts;
  current_drive_ = folder.drive;
}

int DriveTable::resolve(const std::string& path, bool pattern, winpath::FullPath& full,
                        bool* trailing) const {
  winpath::ParsedPath parsed;
  if (const int code = winpath::parse(path, parsed, pattern); code != io::ok) return code;
  const char letter = winpath::drive_of(parsed, current_drive());
  const Drive* d = find(letter);
  if (!d || !d->present) return io::path_not_found;
  if (!d->has_medium) return io::not_ready;
  full = winpath::make_full(parsed, letter, d->current);
  if (trailing) *trailing = parsed.trailing_separator;
  return io::ok;
}

int DriveTable::resolve_search(const std::string& pattern, winpath::FullPath& folder,
                               std::string& name_pattern) const {
  bool trailing = false;
  if (const int code = resolve(pattern, true, folder, &trailing); code != io::ok) return code;
  if (folder.parts.empty() || trailing) return io::file_not_found;
  name_pattern = folder.parts.back();
  folder.parts.pop_back();
  return io::ok;
}

std::optional<char> DriveTable::ready_drive(int drive_number) const {
  if (drive_number < 0 || drive_number > 26) return std::nullopt;
  const char letter =
      drive_number == 0 ? current_drive() : static_cast<char>('A' + drive_number - 1);
  const Drive* d = find(letter);
  if (!d->present || !d->has_medium) return std::nullopt;
  return letter;
}

}  // namespace mk
