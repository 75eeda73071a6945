// The typed-file discipline of files/typed_file.h on the host platform.
#include <array>
#include <span>
#include <string>
#include <utility>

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
  ASSERT_EQ(f.open("C:\\TEN.DAT", 4), io::ok);
  std::array<std::uint8_t, 4> rec{};
  ASSERT_EQ(f.seek(1), io::ok);
  EXPECT_EQ(f.read(rec), io::ok);
  EXPECT_EQ(rec, (std::array<std::uint8_t, 4>{'4', '5', '6', '7'}));
  rec.fill(0xEE);
  EXPECT_EQ(f.read(rec), io::read_past_end);
  EXPECT_EQ(rec, (std::array<std::uint8_t, 4>{'8', '9', 0xEE, 0xEE}));
  EXPECT_EQ(f.read(rec), io::read_past_end);
  EXPECT_TRUE(f.eof());
}

// Each operation answers for itself; a step of several checked once keeps the last failure.
TEST_F(TypedFiles, EachOperationReturnsItsOwnCode) {
  TypedFile f;
  EXPECT_EQ(f.open("C:\\missing.dat", 1), io::file_not_found);
  EXPECT_EQ(f.close(), io::file_not_open);
  std::array<std::uint8_t, 1> b{};
  EXPECT_EQ(f.read(b), io::file_not_open);
  EXPECT_EQ(f.seek(0), io::file_not_open);
  EXPECT_EQ(f.size().code, io::file_not_open);
  EXPECT_EQ(f.create("C:\\there.dat", 1), io::ok);
  EXPECT_EQ(f.seek(-1), io::read_past_end);
  EXPECT_EQ(f.close(), io::ok);
  EXPECT_EQ(f.close(), io::file_not_open);

  EXPECT_EQ(last_failure(io::ok, io::ok), io::ok);
  EXPECT_EQ(last_failure(io::file_not_found, io::ok), io::file_not_found);
  EXPECT_EQ(last_failure(io::file_not_found, io::disk_full), io::disk_full);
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
    ASSERT_EQ(f.open("C:\\F.DAT", 2), io::ok);
    EXPECT_EQ(f.write(two), c.write_code) << static_cast<int>(c.mode);
    EXPECT_EQ(f.read(got), c.read_code) << static_cast<int>(c.mode);
  }
  EXPECT_EQ(host_text("c/f.dat"), "xycd");  // the writing modes wrote record 0 and no more
}

TEST_F(TypedFiles, SizeCountsWholeRecordsAndCreateEmpties) {
  put("c/f.dat", "0123456789");
  TypedFile f;
  ASSERT_EQ(f.open("C:\\f.dat", 4), io::ok);
  EXPECT_EQ(f.size().records, 2);
  ASSERT_EQ(f.create("C:\\f.dat", 4), io::ok);
  EXPECT_EQ(f.size().records, 0);
  const std::array<std::uint8_t, 4> rec{'a', 'b', 'c', 'd'};
  EXPECT_EQ(f.write(rec), io::ok);
  EXPECT_EQ(f.write(rec), io::ok);
  const RecordCount size = f.size();
  EXPECT_EQ(size.records, 2);
  EXPECT_EQ(size.code, io::ok);
  EXPECT_EQ(f.position(), 2);
  EXPECT_EQ(f.close(), io::ok);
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
  // What was read, and the last failure on the way.
  const auto read_through = [&] {
    std::array<std::uint8_t, 256> buffer{};
    TypedFile f;
    EXPECT_EQ(f.open("C:\\STREAM.DAT", 1), io::ok);
    ReadAhead ahead(f, buffer);
    std::pair<std::string, int> got;
    std::array<std::uint8_t, 7> out{};
    for (;;) {
      const Transfer t = ahead.read_some(out);
      got.first.append(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(t.bytes));
      got.second = last_failure(got.second, t.code);
      if (t.bytes == 0) return got;
    }
  };

  EXPECT_EQ(read_through(), std::make_pair(content, io::ok));
  // 256, 256, 256, 232 and the end twice (TypedFile reads on after a short count).
  EXPECT_EQ(fault.count(op::read), 6u);

  fault.clear_log();
  fault.fail_nth(op::read, "*", 3, io::medium_error);  // the read-ahead of bytes 512 on, once
  EXPECT_EQ(read_through(), std::make_pair(content, io::ok));

  fault.clear_rules();
  FaultRule lasting = fault_rule(op::read, "*", io::medium_error);
  lasting.first = 3;
  fault.add(lasting);
  EXPECT_EQ(read_through(), std::make_pair(content.substr(0, 512), io::medium_error));
  set_platform(&host);
}

}  // namespace
}  // namespace mk
