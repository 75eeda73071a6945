// The child of the kill test: the product's restore of one set, nothing else. Drive C is the
// installation drive (its \WMERAKOND\BUCH is the data folder), drive D holds the set in
// \WSICH-MERAKOND.
//   restore_child <folder of drive C> <folder of drive D> <set number>
#include <cstdio>
#include <cstdlib>

#include "backup/backup_run.h"
#include "platform/host/host_platform.h"
#include "platform/io_codes.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: restore_child <drive C> <drive D> <set number>\n");
    return 2;
  }
  mk::HostPlatform host;
  host.map_drive('C', argv[1]);
  host.map_drive('D', argv[2]);
  mk::set_platform(&host);
  if (host.set_current_directory("C:\\") != mk::io::ok) return 2;
  const mk::RunResult r =
      mk::restore_backup_set(mk::set_folder_on('D'), std::atoi(argv[3]), {});
  if (!r.ok) std::fprintf(stderr, "%s\n", r.problem.c_str());
  mk::set_platform(nullptr);
  return r.ok ? 0 : 1;
}
