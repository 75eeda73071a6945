// The typed-file discipline of files/typed_file.h on the host platform.
#include <array>
#include <span>
#include <string>

#include "files/read_ahead.h"
#include "host_fixture.h"
#include "platform/fault/fault_platform.h"

namespace mk {
namespace {

using test::HostFixture;
using TypedFiles = HostFixture;

TEST_F(TypedFiles, ReadingPastTheEndFillsWhatIsThereAndReports100) {
  put("c/ten.dat", "0123456789");
  TypedFile f;
  f.open("C:\\TEN.DAT", 4);
  ASSERT_EQ(io_result(), io::ok);
  std::array<std::uint8_t, 4> rec{};
  f.seek(1);
  f.read(rec);
  EXPECT_EQ(io_result(), io::ok);
  EXPECT_EQ(rec, (std::array<std::uint8_t, 4>{'4', '5', '6', '7'}));
  rec.fill(0xEE);
  f.read(rec);
  EXPECT_EQ(io_result(), io::read_past_end);
  EXPECT_EQ(rec, (std::array<std::uint8_t, 4>{'8', '9', 0xEE, 0xEE}));
  f.read(rec);
  EXPECT_EQ(io_result(), io::read_past_end);
  EXPECT_TRUE(f.eof());
}

TEST_F(TypedFiles, ThePendingResultIsKeptUntilReadAndThenCleared) {
  TypedFile f;
  f.open("C:\\missing.dat", 1);
  f.create("C:\\there.dat", 1);  // a success leaves the earlier failure in place
  EXPECT_EQ(io_result(), io::file_not_found);
  EXPECT_EQ(io_result(), io::ok);
  f.close();
  f.close();
  EXPECT_EQ(io_result(), io::file_not_open);
}

TEST_F(TypedFiles, TheFileModeDecidesWhatAnOpenFileAllows) {
  put("c/f.dat", "abcd");
  const std::array<std::uint8_t, 2> two{'x', 'y'};
  std::array<std::uint8_t, 2> got{};
  const struct {
    FileMode mode;
    int write_code;
    int read_code;
  } cases[] = {
      {FileMode::read_only, io::access_denied, io::ok},
      {FileMode::write_only, io::ok, io::access_denied},
      {FileMode::read_write, io::ok, io::ok},
  };
  for (const auto& c : cases) {
    set_file_mode(c.mode);
    TypedFile f;
    f.open("C:\\F.DAT", 2);
    ASSERT_EQ(io_result(), io::ok);
    f.write(two);
    EXPECT_EQ(io_result(), c.write_code) << static_cast<int>(c.mode);
    f.read(got);
    EXPECT_EQ(io_result(), c.read_code) << static_cast<int>(c.mode);
  }
  EXPECT_EQ(host_text("c/f.dat"), "xycd");  // the writing modes wrote record 0 and no more
}

TEST_F(TypedFiles, SizeCountsWholeRecordsAndCreateEmpties) {
  put("c/f.dat", "0123456789");
  TypedFile f;
  f.open("C:\\f.dat", 4);
  EXPECT_EQ(f.size(), 2);
  f.create("C:\\f.dat", 4);
  EXPECT_EQ(f.size(), 0);
  const std::array<std::uint8_t, 4> rec{'a', 'b', 'c', 'd'};
  f.write(rec);
  f.write(rec);
  EXPECT_EQ(f.size(), 2);
  EXPECT_EQ(f.position(), 2);
  f.close();
  EXPECT_EQ(io_result(), io::ok);
  EXPECT_EQ(host_text("c/f.dat"), "abcdabcd");
}

// A read-ahead hands out the file as it lies with one platform read for many small ones. Its own
// read failing, it reads exactly from the caller's place on: a passing fault costs nothing, a
// lasting one is reported where it lies, with every byte before it handed out.
TEST_F(TypedFiles, AReadAheadMakesOneCallForManyReadsAndStopsWhereAFaultLies) {
  std::string content;
  for (int i = 0; i < 1000; ++i) content += static_cast<char>('a' + i % 26);
  put("c/stream.dat", content);
  FaultPlatform fault(host);
  set_platform(&fault);
  const auto read_through = [&] {
    std::array<std::uint8_t, 256> buffer{};
    TypedFile f;
    f.open("C:\\STREAM.DAT", 1);
    ReadAhead ahead(f, buffer);
    std::string got;
    std::array<std::uint8_t, 7> out{};
    while (const std::size_t n = ahead.read_some(out)) got.append(out.begin(), out.begin() + n);
    return got;
  };

  EXPECT_EQ(read_through(), content);
  EXPECT_EQ(io_result(), io::ok);
  // 256, 256, 256, 232 and the end twice (TypedFile reads on after a short count).
  EXPECT_EQ(fault.count(op::read), 6u);

  fault.clear_log();
  fault.fail_nth(op::read, "*", 3, io::medium_error);  // the read-ahead of bytes 512 on, once
  EXPECT_EQ(read_through(), content);
  EXPECT_EQ(io_result(), io::ok);

  fault.clear_rules();
  FaultRule lasting = fault_rule(op::read, "*", io::medium_error);
  lasting.first = 3;
  fault.add(lasting);
  EXPECT_EQ(read_through(), content.substr(0, 512));
  EXPECT_EQ(io_result(), io::medium_error);
  set_platform(&host);
}

}  // namespace
}  // namespace mk
