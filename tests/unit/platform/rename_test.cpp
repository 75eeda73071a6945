// Renaming files on the host platform with Windows' results (attributes and locks are with the
// host's other tests), and the fault decorator's rename.
#include <gtest/gtest.h>

#include <string>

#include "host_fixture.h"
#include "platform/fault/fault_platform.h"

namespace mk {
namespace {

// Each test starts with two files in the host folder for drive C, so a rename onto LIVE.DAT always
// has a target to replace.
class Rename : public test::HostFixture {
 protected:
  Rename() {
    put("c/DATA/new.tmp", "new");
    put("c/DATA/LIVE.DAT", "old");
  }
};

TEST_F(Rename, ReplacesTheTargetAndLeavesNoSource) {
  EXPECT_EQ(host.rename_file("C:\\data\\NEW.TMP", "\\DATA\\live.dat"), io::ok);
  EXPECT_EQ(text_of("C:\\DATA\\LIVE.DAT"), "new");
  // A source that is gone reads back as "<2>" from text_of, where a file that exists gives its
  // contents.
  EXPECT_EQ(text_of("C:\\DATA\\new.tmp"), "<2>");
  EXPECT_EQ(host_text("c/DATA/LIVE.DAT"), "new");  // the host entry keeps its spelling

  EXPECT_EQ(host.rename_file("C:\\DATA\\LIVE.DAT", "C:\\DATA\\other.dat"), io::ok);
  EXPECT_EQ(host_text("c/DATA/other.dat"), "new");
  // A rename that only changes letter case must succeed, and the lower-case name still finds the
  // file.
  EXPECT_EQ(host.rename_file("C:\\DATA\\other.dat", "C:\\DATA\\OTHER.DAT"), io::ok);
  EXPECT_EQ(text_of("C:\\DATA\\other.dat"), "new");  // a change of case only: still there
}

TEST_F(Rename, FailsAsWindowsDoes) {
  put("c/DATA/SUB/x.dat", "x");
  put("c/DATA/ro.dat", "ro");
  // The read-only attribute on ro.dat makes it a target that the rename must refuse.
  ASSERT_EQ(host.set_attributes("C:\\DATA\\ro.dat", attr::read_only), io::ok);
  struct Case {
    const char* from;
    const char* to;
    int code;
  };
  // A missing file in an existing folder gives file_not_found, but a missing folder on either side
  // gives path_not_found; a folder as either side gives access_denied; drive D gives
  // not_same_device, and absent drive Q gives path_not_found.
  for (const Case c : {Case{"C:\\DATA\\none.tmp", "C:\\DATA\\LIVE.DAT", io::file_not_found},
                       Case{"C:\\NONE\\new.tmp", "C:\\DATA\\LIVE.DAT", io::path_not_found},
                       Case{"C:\\DATA\\new.tmp", "C:\\NONE\\LIVE.DAT", io::path_not_found},
                       Case{"C:\\DATA\\new.tmp", "C:\\DATA\\SUB", io::access_denied},
                       Case{"C:\\DATA\\SUB", "C:\\DATA\\sub2", io::access_denied},
                       Case{"C:\\DATA\\new.tmp", "C:\\DATA\\ro.dat", io::access_denied},
                       Case{"C:\\DATA\\new.tmp", "D:\\new.tmp", io::not_same_device},
                       Case{"C:\\DATA\\new.tmp", "Q:\\new.tmp", io::path_not_found}}) {
    SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
    EXPECT_EQ(host.rename_file(c.from, c.to), c.code);
    // After every failed rename, both files must still hold their first contents.
    EXPECT_EQ(host_text("c/DATA/new.tmp"), "new");
    EXPECT_EQ(host_text("c/DATA/LIVE.DAT"), "old");
  }
}

TEST_F(Rename, AFileOpenOnEitherSideIsInUse) {
  for (const char* held : {"C:\\DATA\\new.tmp", "C:\\DATA\\LIVE.DAT"}) {
    SCOPED_TRACE(held);
    FileHandle f = no_handle;
    // Even a read-only handle on either the source or the target blocks the rename.
    ASSERT_EQ(host.open_file(held, OpenMode::read_only, f), io::ok);
    EXPECT_EQ(host.rename_file("C:\\DATA\\new.tmp", "C:\\DATA\\LIVE.DAT"), io::sharing_violation);
    host.close_file(f);
  }
  EXPECT_EQ(host_text("c/DATA/LIVE.DAT"), "old");
}

TEST_F(Rename, TheFaultDecoratorChecksBothPaths) {
  FaultPlatform fault{host};
  set_platform(&fault);
  // Fails the first rename that involves LIVE.DAT with a sharing violation, even when that path is
  // only the target.
  fault.fail_nth(op::rename, "C:\\DATA\\LIVE.DAT", 1, io::sharing_violation);
  EXPECT_EQ(platform().rename_file("C:\\DATA\\new.tmp", "C:\\DATA\\LIVE.DAT"),
            io::sharing_violation);
  // The one rename call counted twice, once for each of its two paths.
  EXPECT_EQ(fault.count(op::rename), 2u);
  // Only the first match was set to fail, so the same rename now reaches the host and replaces
  // LIVE.DAT.
  EXPECT_EQ(platform().rename_file("C:\\DATA\\new.tmp", "C:\\DATA\\LIVE.DAT"), io::ok);
  EXPECT_EQ(host_text("c/DATA/LIVE.DAT"), "new");

  fault.write_protect('C');
  EXPECT_EQ(platform().rename_file("C:\\DATA\\LIVE.DAT", "C:\\DATA\\x.dat"), io::write_protected);
  // clear_rules lifts the write protection, so the next failure comes only from file_in_use on the
  // target.
  fault.clear_rules();
  fault.file_in_use("C:\\DATA\\x.dat");
  EXPECT_EQ(platform().rename_file("C:\\DATA\\LIVE.DAT", "C:\\DATA\\x.dat"),
            io::sharing_violation);
  // Points the global platform back at host, away from the decorator that is destroyed when this
  // test ends.
  set_platform(&host);
}

}  // namespace
}  // namespace mk
