// The fault decorator over the host platform: each kind of fault, the countdown, and the counting
// that a fault sweep builds on.
#include <array>
#include <memory>
#include <utility>

#include "host_fixture.h"
#include "platform/fault/fault_platform.h"

namespace mk {
namespace {

using test::HostFixture;

class Faults : public HostFixture {
 protected:
  Faults() {
    put("c/WMERAKOND/BUCH/stamm.dat", "0123456789");
    put("d/TEMP/other.dat", "abcdef");
    set_platform(&fault);
  }

  // Writes `records` records of 4 bytes through the typed-file layer, checked once at the end:
  // the last failure; the file lands in C:\WMERAKOND\out.dat.
  int write_records(int records) {
    TypedFile f;
    int code = f.create("C:\\WMERAKOND\\out.dat", 4);
    const std::array<std::uint8_t, 4> rec{'r', 'e', 'c', '!'};
    for (int i = 0; i < records; ++i) code = last_failure(code, f.write(rec));
    return last_failure(code, f.close());
  }

  FaultPlatform fault{host};
};

TEST_F(Faults, TheNthMatchingCallFailsAndOnlyThatOne) {
  fault.fail_nth(op::write, "C:\\WMERAKOND\\*", 3, io::medium_error);
  TypedFile f;
  ASSERT_EQ(f.create("C:\\WMERAKOND\\out.dat", 1), io::ok);
  const std::array<std::uint8_t, 1> b{'x'};
  const int expected[] = {io::ok, io::ok, io::medium_error, io::ok, io::ok};
  for (const int code : expected) EXPECT_EQ(f.write(b), code);
  EXPECT_EQ(f.close(), io::ok);
  EXPECT_EQ(host_text("c/WMERAKOND/out.dat"), "xxxx");
}

TEST_F(Faults, PathsAreMatchedInFullWithoutRegardToCase) {
  fault.fail_every(op::opens, "c:\\wmerakond\\*\\STAMM.DAT", io::sharing_violation);
  ASSERT_EQ(fault.set_current_directory("D:\\TEMP"), io::ok);
  ASSERT_EQ(fault.set_current_directory("C:\\WMERAKOND"), io::ok);
  const struct {
    const char* path;
    int code;
  } cases[] = {
      {"C:\\WMERAKOND\\BUCH\\stamm.dat", io::sharing_violation},
      {"buch\\stamm.dat", io::sharing_violation},
      {"\\WMERAKOND\\BUCH\\..\\BUCH\\stamm.dat", io::sharing_violation},
      {"C:BUCH\\Stamm.Dat", io::sharing_violation},
      {"D:other.dat", io::ok},  // D's own current folder, D:\TEMP
  };
  for (const auto& c : cases) {
    TypedFile f;
    EXPECT_EQ(f.open(c.path, 1), c.code) << c.path;
  }
  EXPECT_EQ(fault.log()[2].path, "C:\\WMERAKOND\\BUCH\\stamm.dat");
  EXPECT_EQ(fault.log().back().path, "D:\\TEMP\\other.dat");
}

TEST_F(Faults, HandlesAreTracedBackToTheirPath) {
  fault.fail_every(op::read, "*\\STAMM.DAT", io::medium_error);
  std::array<std::uint8_t, 2> rec{};
  TypedFile stamm, other;
  ASSERT_EQ(stamm.open("C:\\WMERAKOND\\BUCH\\STAMM.DAT", 2), io::ok);
  ASSERT_EQ(other.open("D:\\TEMP\\other.dat", 2), io::ok);
  EXPECT_EQ(other.read(rec), io::ok);
  EXPECT_EQ(stamm.read(rec), io::medium_error);
}

TEST_F(Faults, DiskFullAfterABudgetOfBytes) {
  fault.disk_full_after("C:*", 10);
  TypedFile f;
  ASSERT_EQ(f.create("C:\\WMERAKOND\\out.dat", 1), io::ok);
  const std::array<std::uint8_t, 6> six{'a', 'b', 'c', 'd', 'e', 'f'};
  const auto written = [&](TypedFile& file) {
    const Transfer t = file.write_some(six);
    return std::make_pair(t.bytes, t.code);
  };
  EXPECT_EQ(written(f), std::make_pair(std::size_t{6}, io::ok));
  EXPECT_EQ(written(f), std::make_pair(std::size_t{4}, io::disk_full));
  EXPECT_EQ(written(f), std::make_pair(std::size_t{0}, io::disk_full));
  EXPECT_EQ(f.close(), io::ok);
  EXPECT_EQ(host_text("c/WMERAKOND/out.dat"), "abcdefabcd");

  TypedFile elsewhere;  // other drives still have room
  ASSERT_EQ(elsewhere.create("D:\\big.dat", 1), io::ok);
  EXPECT_EQ(written(elsewhere), std::make_pair(std::size_t{6}, io::ok));
}

TEST_F(Faults, ADriveThatIsNotReadyFailsEverything) {
  TypedFile before;
  ASSERT_EQ(before.open("D:\\TEMP\\other.dat", 1), io::ok);
  fault.drive_not_ready('d');
  std::array<std::uint8_t, 1> b{};
  EXPECT_EQ(before.read(b), io::not_ready);
  FileHandle f = no_handle;
  SearchHandle s = no_handle;
  DirEntry e;
  std::uint32_t a = 0;
  EXPECT_EQ(fault.open_file("D:\\TEMP\\other.dat", OpenMode::read_only, f), io::not_ready);
  EXPECT_EQ(fault.open_file("D:xxx", OpenMode::create, f), io::not_ready);
  EXPECT_EQ(fault.find_first("D:*.*", s, e), io::not_ready);
  EXPECT_EQ(fault.make_folder("D:\\WSICH-MERAKOND"), io::not_ready);
  EXPECT_EQ(fault.attributes("D:\\", a), io::not_ready);
  EXPECT_EQ(fault.set_current_directory("D:\\"), io::not_ready);
  EXPECT_EQ(fault.free_bytes(4), -1);
  EXPECT_GT(fault.free_bytes(3), 0);
  EXPECT_EQ(fault.open_file("C:\\WMERAKOND\\BUCH\\stamm.dat", OpenMode::read_only, f), io::ok);
  fault.close_file(f);
}

TEST_F(Faults, AWriteProtectedDriveCanStillBeRead) {
  fault.write_protect('C');
  FileHandle f = no_handle;
  const std::string stamm = "C:\\WMERAKOND\\BUCH\\stamm.dat";
  EXPECT_EQ(fault.open_file("C:xxx", OpenMode::create, f), io::write_protected);
  EXPECT_EQ(fault.open_file(stamm, OpenMode::read_write, f), io::write_protected);
  EXPECT_EQ(fault.delete_file(stamm), io::write_protected);
  EXPECT_EQ(fault.make_folder("C:\\WSICH-MERAKOND"), io::write_protected);
  EXPECT_EQ(fault.rename_file(stamm, "C:\\x.dat"), io::write_protected);
  ASSERT_EQ(fault.open_file(stamm, OpenMode::read_only, f), io::ok);
  char b[4];
  std::size_t done = 0;
  EXPECT_EQ(fault.read(f, b, 4, done), io::ok);
  EXPECT_EQ(done, 4u);
  fault.close_file(f);
}

TEST_F(Faults, ShortReadsAreMadeWholeByTheTypedFileLayer) {
  fault.short_reads("*", 3);
  TypedFile f;
  ASSERT_EQ(f.open("C:\\WMERAKOND\\BUCH\\stamm.dat", 8), io::ok);
  std::array<std::uint8_t, 8> rec{};
  EXPECT_EQ(f.read(rec), io::ok);
  EXPECT_EQ(rec, (std::array<std::uint8_t, 8>{'0', '1', '2', '3', '4', '5', '6', '7'}));
  char b[8];
  std::size_t done = 0;
  FileHandle h = no_handle;
  ASSERT_EQ(fault.open_file("C:\\WMERAKOND\\BUCH\\stamm.dat", OpenMode::read_only, h), io::ok);
  EXPECT_EQ(fault.read(h, b, 8, done), io::ok);
  EXPECT_EQ(done, 3u);
  fault.close_file(h);
}

TEST_F(Faults, FreeSpaceMutexesAndFolderChangesCanFail) {
  fault.set_free_bytes('C', 12'000'000);
  EXPECT_EQ(fault.free_bytes(0), 12'000'000);
  EXPECT_EQ(fault.free_bytes(3), 12'000'000);
  fault.fail_nth(op::free_space, "C:\\", 1, 0);
  EXPECT_EQ(fault.free_bytes(3), -1);
  EXPECT_EQ(fault.free_bytes(3), 12'000'000);

  fault.fail_nth(op::mutex, "MKONTOOL.EXE", 1, 0);
  EXPECT_EQ(fault.create_mutex("MKONTOOL.EXE").handle, no_handle);
  EXPECT_NE(fault.create_mutex("MKONTOOL.EXE").handle, no_handle);

  fault.fail_every(op::change_dir, "D:*", io::path_not_found);
  EXPECT_EQ(fault.set_current_directory("D:\\"), io::path_not_found);
  EXPECT_EQ(fault.current_directory(), "C:\\");
}

TEST_F(Faults, ACloseThatFailsStillClosesTheFile) {
  fault.fail_every(op::close, "*", io::medium_error);
  FileHandle f = no_handle;
  ASSERT_EQ(fault.open_file("C:\\WMERAKOND\\BUCH\\stamm.dat", OpenMode::read_write, f), io::ok);
  EXPECT_EQ(fault.close_file(f), io::medium_error);
  fault.clear_rules();
  EXPECT_EQ(fault.delete_file("C:\\WMERAKOND\\BUCH\\stamm.dat"), io::ok);  // no longer open
}

// The sweep: count the writes of a clean run, then fail each one in turn in a fresh run. Every
// run reports the failure, and every other write lands.
TEST_F(Faults, CountingThenFailingTheKthCall) {
  ASSERT_EQ(write_records(3), io::ok);
  const std::uint64_t writes = fault.count(op::write, "C:\\WMERAKOND\\OUT.DAT");
  EXPECT_EQ(writes, 3u);
  EXPECT_EQ(fault.count(op::create | op::close), 2u);
  EXPECT_EQ(fault.count(op::all, "D:*"), 0u);
  for (std::uint64_t k = 1; k <= writes; ++k) {
    FaultPlatform run(host);
    set_platform(&run);
    run.fail_nth(op::write, "C:\\WMERAKOND\\OUT.DAT", k, io::disk_full);
    EXPECT_EQ(write_records(3), io::disk_full) << k;
    EXPECT_EQ(host_text("c/WMERAKOND/out.dat").size(), 4 * (3 - 1)) << k;
    set_platform(&fault);
  }
}

}  // namespace
}  // namespace mk
