/*
 * Finds Windows-style path components in a host folder without regard to case, and lists folders
 * for searches. A symbolic link is allowed only when it resolves inside the drive's root. locate
 * walks the path one component at a time through find_entry, which tries the exact UTF-8 name
 * first and then scans the folder for a match that ignores case. list_folder gives the entries
 * sorted by their upper-cased name.
 */
#include "platform/host/host_tree.h"

#include <algorithm>
#include <system_error>

#include "platform/io_codes.h"
#include "text/cp1252.h"

namespace mk::host {
namespace {

// Compares whole components. For example, "/d2/x" is not inside "/d", because "d2" differs from
// "d". A prefix written as "/d/" ends in an empty component, which is skipped.
bool starts_with_path(const fs::path& p, const fs::path& prefix) {
  auto pi = p.begin();
  for (auto qi = prefix.begin(); qi != prefix.end(); ++qi, ++pi) {
    if (qi->empty()) continue;  // the trailing "" of a prefix that ends in "/"
    if (pi == p.end() || *pi != *qi) return false;
  }
  return true;
}

// A link is followed only when its target exists and lies inside the drive's folder.
bool link_stays_inside(const fs::path& root, const fs::path& link) {
  std::error_code ec;
  // canonical resolves every link and fails on a missing target, so a broken link is never
  // followed.
  const fs::path target = fs::canonical(link, ec);
  if (ec) return false;
  const fs::path base = fs::canonical(root, ec);
  return !ec && starts_with_path(target, base);
}

// symlink_status does not follow the link.
bool is_link(const fs::path& p) {
  std::error_code ec;
  return fs::is_symlink(fs::symlink_status(p, ec));
}

}  // namespace

// Returns the host name of `name` inside `folder`, or nullopt when there is none. The exact test
// uses symlink_status, so a broken link with the exact name still counts as found.
std::optional<std::string> find_entry(const fs::path& folder, std::string_view name) {
  const std::string exact = cp1252_to_utf8(name);
  std::error_code ec;
  if (fs::exists(fs::symlink_status(folder / exact, ec))) return exact;
  std::optional<std::string> found;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::string host_name = it->path().filename().string();
    if (!equal_ignoring_case(utf8_to_cp1252(host_name), name)) continue;
    // When several host names differ only in case, the smallest one wins, so the choice does not
    // depend on the order of the directory scan.
    if (!found || host_name < *found) found = std::move(host_name);
  }
  return found;
}

// The root itself counts as an existing folder, so an empty parts list names the drive's root.
Located locate(const fs::path& root, std::span<const std::string> parts) {
  Located at;
  at.path = root;
  at.exists = true;
  at.is_folder = true;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size();
    const std::optional<std::string> host_name = find_entry(at.path, parts[i]);
    if (!host_name) {
      // A missing folder part way along the path ends the walk.
      if (!last) return Located{io::path_not_found, {}, false, false};
      // A missing last component keeps the name as given in UTF-8, so callers can create it there.
      at.path /= cp1252_to_utf8(parts[i]);
      at.exists = false;
      at.is_folder = false;
      return at;
    }
    at.path /= *host_name;
    // A link that leads outside the root, or to nothing, refuses the whole path, wherever it sits
    // in the path.
    if (is_link(at.path) && !link_stays_inside(root, at.path))
      return Located{io::access_denied, {}, false, false};
    std::error_code ec;
    // is_directory follows links, so a link to a folder inside the drive is walked as a folder.
    at.is_folder = fs::is_directory(at.path, ec);
    if (!last && !at.is_folder) return Located{io::path_not_found, {}, false, false};
  }
  return at;
}

std::vector<HostEntry> list_folder(const fs::path& root, const fs::path& folder) {
  std::vector<HostEntry> entries;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    // Links that are broken or lead outside the root are left out. An entry whose status fails is
    // skipped too.
    if (it->is_symlink(ec) && !link_stays_inside(root, it->path())) continue;
    HostEntry e{utf8_to_cp1252(it->path().filename().string()), it->path(), it->status(ec)};
    if (ec) continue;
    entries.push_back(std::move(e));
  }
  std::sort(entries.begin(), entries.end(), [](const HostEntry& a, const HostEntry& b) {
    const std::string ua = cp1252_upper(a.name), ub = cp1252_upper(b.name);
    // Ties between names that differ only in case fall back to the host file name, so the order is
    // the same each time.
    return ua != ub ? ua < ub : a.path.filename() < b.path.filename();
  });
  return entries;
}

}  // namespace mk::host
