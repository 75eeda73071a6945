// The faults the sweep found, each as the one failing operation that showed it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backup/data_swap.h"
#include "backup/datensicher.h"
#include "backup_fixture.h"
#include "masterdata/umsetzrout.h"
#include "platform/io_codes.h"

namespace mk {
namespace {

using test::DataFiles;

class MendTest : public test::BackupFixture {
 protected:
  std::vector<std::uint8_t> set_file(const std::string& name) const {
    return test::read_file_bytes(host_path('D', "WSICH-MERAKOND/" + name));
  }
};

// A counter file that cannot be read just now is made anew, and the backup goes on: the set
// that the fresh counter names next (1) exists, and the backup takes a number no set uses.
TEST_F(MendTest, ACounterMadeAnewOverwritesNoSet) {
  make_set('D', 1, sample_data(1));
  const auto set_one = set_file("MKN00001.001");
  put_data(sample_data(2));
  put_counter(1);
  faults().fail_nth(op::opens, "C:\\WMERAKOND\\ss.dat", 1, io::sharing_violation);

  EXPECT_EQ(start_backup_window(2301, backup_mode_on, 0, 'D', BackupCaller::application), 0);
  EXPECT_EQ(events_starting("window Tinfofrm Meldung  (9410)").size(), 1u);
  EXPECT_EQ(set_files('D'), (std::vector<std::string>{"MKN00001.001", "MKN00001.W01",
                                                      "MKN00002.001", "MKN00002.W01"}));
  EXPECT_EQ(set_file("MKN00001.001"), set_one);
  EXPECT_EQ(counter_on_disk().last_set_number, 2);
}

// A complete set stays when the counter cannot be written after it: the next backup takes a
// number that no set on the medium uses, so the counter left behind overwrites nothing.
TEST_F(MendTest, ACompleteSetStaysWhenTheCounterCannotBeWritten) {
  make_set('D', 1, sample_data(1));
  put_data(sample_data(2));
  put_counter(1);
  faults().fail_nth(op::write, "C:\\WMERAKOND\\ss.dat", 1, io::sharing_violation);

  EXPECT_EQ(start_backup_window(2301, backup_mode_on, 0, 'D', BackupCaller::application), 0);
  EXPECT_EQ(events_starting("window Tinfofrm Meldung  (9410)").size(), 1u);
  EXPECT_EQ(events_starting("window Tinfofrm Meldung  (9406)").size(), 0u);
  const auto set_two = set_file("MKN00002.001");
  EXPECT_EQ(counter_on_disk().last_set_number, 1);

  faults().clear_rules();
  EXPECT_EQ(start_backup_window(2301, backup_mode_on, 0, 'D', BackupCaller::application), 0);
  EXPECT_EQ(set_files('D'),
            (std::vector<std::string>{"MKN00001.001", "MKN00001.W01", "MKN00002.001",
                                      "MKN00002.W01", "MKN00003.001", "MKN00003.W01"}));
  EXPECT_EQ(set_file("MKN00002.001"), set_two);
  EXPECT_EQ(counter_on_disk().last_set_number, 3);
}

// The medium stops answering while the files are put in place, so that not even the old files
// can go back: the commit record stays, and the next restore completes the new set before its own
// work.
TEST_F(MendTest, ARestoreStoppedWhilePuttingFilesInPlaceIsCompletedByTheNext) {
  make_set('D', 1, sample_data(1));
  put_data(sample_data(2));
  put_counter(1);
  FaultRule stop = fault_rule(op::rename, "C:\\WMERAKOND\\BUCH\\*", io::not_ready);
  stop.first = 6;
  faults().add(stop);
  EXPECT_EQ(restore_backup_set("D:\\WSICH-MERAKOND", 1, {}).ok, false);
  EXPECT_EQ(data_on_disk().count("STAMM.DAT"), 0u);
  EXPECT_EQ(data_on_disk().count("~MKR00.TMP"), 1u);

  faults().clear_rules();
  EXPECT_EQ(finish_interrupted_restore(), io::ok);
  EXPECT_EQ(data_on_disk(), test::as_restored(sample_data(1)));
}

// A seek to record 0 that fails must not let the converted record be written after the first.
TEST_F(MendTest, AConversionWhoseSeekFailsLeavesStammDatAsItWas) {
  MasterRecord r;
  r.bytes()[MasterRecord::version_offset] = 3;
  for (std::size_t i = 0; i < 3; ++i) r.bytes()[MasterRecord::version_offset + 1 + i] = "3.1"[i];
  const std::vector<std::uint8_t> before(r.bytes().begin(), r.bytes().end());
  test::write_file_bytes(host_path('C', "WMERAKOND/BUCH/stamm.dat"), before);
  shared().master_record = r;
  faults().fail_nth(op::seek, "*\\stamm.dat", 1, io::access_denied);

  Tumsetzroutfrm window;
  window.show_modal();
  EXPECT_FALSE(window.converted());
  EXPECT_EQ(test::read_file_bytes(host_path('C', "WMERAKOND/BUCH/stamm.dat")), before);
}

}  // namespace
}  // namespace mk
