// The conversion window: plan files of blank records, version 3.2, and the refusals.
#include "masterdata/umsetzrout.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "platform/fault/fault_platform.h"
#include "platform/io_codes.h"
#include "program_fixture.h"
#include "runtime/shared_state.h"

namespace mk {
namespace {

namespace fs = std::filesystem;
using ByteVector = std::vector<std::uint8_t>;

MasterRecord record_with(std::string_view version, std::uint16_t in, std::uint16_t out) {
  MasterRecord r;
  for (std::size_t i = 0; i < master_record_size; ++i)
    r.bytes()[i] = static_cast<std::uint8_t>(i * 13 + 5);  // the application's opaque bytes
  r.bytes()[MasterRecord::version_offset] = static_cast<std::uint8_t>(version.size());
  for (std::size_t i = 0; i < version.size(); ++i)
    r.bytes()[MasterRecord::version_offset + 1 + i] = static_cast<std::uint8_t>(version[i]);
  r.set_plan_in_count(in);
  r.set_plan_out_count(out);
  return r;
}

ByteVector bytes_of(const MasterRecord& r) { return {r.bytes().begin(), r.bytes().end()}; }

ByteVector blank_records(std::size_t count) {
  ByteVector all;
  const PlanRecord blank = blank_plan_record();
  for (std::size_t i = 0; i < count; ++i) all.insert(all.end(), blank.begin(), blank.end());
  return all;
}

class ConversionTest : public test::ProgramFixture {
 protected:
  ConversionTest() : inner_(&platform()), fault(*inner_) {
    set_platform(&fault);
    reset_umsetzrout();
    fs::create_directories(host_path('C', "WMERAKOND/BUCH"));
    put("stamm.dat", ByteVector(1, 0));
    put("planein.dat", ByteVector(5 * plan_record_size, 0xEE));
    put("planaus.dat", ByteVector(3 * plan_record_size, 0xDD));
  }
  ~ConversionTest() override { set_platform(inner_); }

  fs::path file(const std::string& name) const { return host_path('C', "WMERAKOND/BUCH/" + name); }
  void put(const std::string& name, const ByteVector& bytes) { test::write_file_bytes(file(name), bytes); }
  ByteVector bytes_in(const std::string& name) const { return test::read_file_bytes(file(name)); }

  // The data set on the drive and in memory, as the installation sequence read it.
  void install(const MasterRecord& r) {
    put("stamm.dat", bytes_of(r));
    shared().master_record = r;
  }
  void run() {
    Tumsetzroutfrm window;
    window.show_modal();
    converted = window.converted();
  }

  Platform* inner_;
  FaultPlatform fault;
  bool converted = false;  // the outcome of the last run
};

struct Convertible {
  const char* version;
  std::uint16_t in;
  std::uint16_t out;
};

void PrintTo(const Convertible& c, std::ostream* os) {
  *os << '"' << c.version << "\" " << c.in << "/" << c.out;
}

class ConvertedVersion : public ConversionTest,
                         public ::testing::WithParamInterface<Convertible> {};

TEST_P(ConvertedVersion, GetsBlankPlanFilesAndVersion32AndNothingElseChanges) {
  const auto [version, in, out] = GetParam();
  const MasterRecord before = record_with(version, in, out);
  install(before);
  run();
  EXPECT_TRUE(converted);
  EXPECT_TRUE(events_starting("msgbox").empty());
  EXPECT_EQ(bytes_in("planein.dat"), blank_records(in));
  EXPECT_EQ(bytes_in("planaus.dat"), blank_records(out));
  ByteVector expected = bytes_of(before);
  expected[171] = 3;
  expected[172] = '3';
  expected[173] = '.';
  expected[174] = '2';
  EXPECT_EQ(bytes_in("stamm.dat"), expected) << "only offsets 171 to 174 change";
  EXPECT_EQ(shared().master_record.version(), "3.2");
  EXPECT_EQ(events().back(), "close Tumsetzroutfrm");
}

INSTANTIATE_TEST_SUITE_P(Conversion, ConvertedVersion,
                         ::testing::Values(Convertible{"3.1", 2, 0}, Convertible{"3.10", 0, 3},
                                           Convertible{"3.1", 300, 1}));

TEST_F(ConversionTest, TheWindowShowsItsNoticeOnNavy) {
  install(record_with("3.1", 0, 0));
  run();
  ASSERT_EQ(windows().size(), 1u);
  const test::ShownWindow& w = windows().front();
  EXPECT_EQ(w.form, "Tumsetzroutfrm");
  EXPECT_EQ(w.caption, "");
  EXPECT_EQ(w.client_width, 536);
  EXPECT_EQ(w.client_height, 348);
  EXPECT_EQ(w.color, ui::colors::navy);
  const test::ShownControl& label = w["Label1"];
  EXPECT_EQ(label.text,
            "MERAKON wird auf die aktuelle Version umgesetzt, bitte haben Sie Geduld.");
  EXPECT_EQ(label.font, (ui::Font{"Arial", 21, 0, ui::colors::yellow}));
  EXPECT_EQ(label.bounds, (ui::Rect{112, 136, 322, 72}));
}

class RefusedVersion : public ConversionTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(RefusedVersion, TouchesNoFile) {
  install(record_with(GetParam(), 2, 2));
  const ByteVector stamm = bytes_in("stamm.dat");
  const ByteVector plan_in = bytes_in("planein.dat");
  const ByteVector plan_out = bytes_in("planaus.dat");
  run();
  EXPECT_FALSE(converted);
  EXPECT_EQ(events_starting("msgbox"),
            std::vector<std::string>{"msgbox UPDATE auf Version 3.1 fehlt, bitte zuerst einspielen"});
  EXPECT_EQ(bytes_in("stamm.dat"), stamm);
  EXPECT_EQ(bytes_in("planein.dat"), plan_in);
  EXPECT_EQ(bytes_in("planaus.dat"), plan_out);
}

INSTANTIATE_TEST_SUITE_P(Conversion, RefusedVersion, ::testing::Values("3.0", "", "3", "2.9"));

TEST_F(ConversionTest, AMasterFileShorterThanARecordLeavesTheRecordReadBefore) {
  const MasterRecord in_memory = record_with("3.1", 1, 1);
  shared().master_record = in_memory;
  put("stamm.dat", ByteVector(10, 0xAB));
  run();
  EXPECT_TRUE(converted);
  MasterRecord expected = in_memory;
  set_version_3_2(expected);
  EXPECT_EQ(bytes_in("stamm.dat"), bytes_of(expected));
  EXPECT_EQ(bytes_in("planein.dat"), blank_records(1));
}

// Mended: a file the conversion cannot write is named, and the data set stays below 3.2.
struct WriteFailure {
  const char* what;
  OpSet ops;
  const char* file;
  std::string message;
};

void PrintTo(const WriteFailure& f, std::ostream* os) { *os << f.what; }

class FailedConversion : public ConversionTest,
                         public ::testing::WithParamInterface<WriteFailure> {};

TEST_P(FailedConversion, NamesTheFileAndKeepsTheVersion) {
  const WriteFailure& f = GetParam();
  install(record_with("3.1", 2, 3));
  fault.fail_every(f.ops, std::string("C:\\WMERAKOND\\BUCH\\") + f.file, io::medium_error);
  run();
  EXPECT_FALSE(converted);
  EXPECT_EQ(events_starting("msgbox"), std::vector<std::string>{"msgbox " + f.message});
  EXPECT_EQ(bytes_in("stamm.dat"), bytes_of(record_with("3.1", 2, 3)));
  EXPECT_EQ(shared().master_record.version(), "3.1");
  EXPECT_EQ(events().back(), "close Tumsetzroutfrm");
}

INSTANTIATE_TEST_SUITE_P(
    Conversion, FailedConversion,
    ::testing::Values(
        WriteFailure{"create_planein", op::create, "planein.dat",
                     "Die Datei \\WMERAKOND\\BUCH\\planein.dat konnte nicht geschrieben werden "
                     "(Fehler 162)."},
        WriteFailure{"seek_planein", op::seek, "planein.dat",
                     "Die Datei \\WMERAKOND\\BUCH\\planein.dat konnte nicht geschrieben werden "
                     "(Fehler 162)."},
        WriteFailure{"write_planaus", op::write, "planaus.dat",
                     "Die Datei \\WMERAKOND\\BUCH\\planaus.dat konnte nicht geschrieben werden "
                     "(Fehler 162)."},
        WriteFailure{"close_planaus", op::close, "planaus.dat",
                     "Die Datei \\WMERAKOND\\BUCH\\planaus.dat konnte nicht geschrieben werden "
                     "(Fehler 162)."},
        WriteFailure{"write_stamm", op::write, "stamm.dat",
                     "Die Datei \\WMERAKOND\\BUCH\\stamm.dat konnte nicht geschrieben werden "
                     "(Fehler 162)."}),
    [](const auto& param_info) { return std::string(param_info.param.what); });

TEST_F(ConversionTest, ADiskFullWhileWritingAPlanFileIsReportedWithItsCode) {
  install(record_with("3.1", 4, 0));
  fault.disk_full_after("C:\\WMERAKOND\\BUCH\\planein.dat", 1000);
  run();
  EXPECT_FALSE(converted);
  EXPECT_EQ(events_starting("msgbox"),
            std::vector<std::string>{"msgbox Die Datei \\WMERAKOND\\BUCH\\planein.dat konnte "
                                     "nicht geschrieben werden (Fehler 112)."});
  EXPECT_EQ(bytes_in("stamm.dat"), bytes_of(record_with("3.1", 4, 0)));
}

// Closed in its first second (close box, Alt+F4), before the timer's tick, the window would
// leave the data at 3.1 behind the installation's I 32: it stays open until the conversion ran.
TEST_F(ConversionTest, TheWindowCannotBeClosedBeforeTheConversionRan) {
  install(record_with("3.1", 2, 0));
  Tumsetzroutfrm window;
  window.on_activate = [&window] { window.close_box(); };
  window.show_modal();
  EXPECT_TRUE(window.converted());
  EXPECT_EQ(shared().master_record.version(), "3.2");
  EXPECT_EQ(bytes_in("planein.dat"), blank_records(2));
  EXPECT_EQ(events().back(), "close Tumsetzroutfrm");
}

// A master file that cannot be opened for writing back: nothing is converted, and the message
// names the open's own code.
struct Unopenable {
  const char* what;
  OpSet ops;
  int code;
};

void PrintTo(const Unopenable& u, std::ostream* os) { *os << u.what; }

class UnopenableMaster : public ConversionTest, public ::testing::WithParamInterface<Unopenable> {};

TEST_P(UnopenableMaster, TouchesNoFileAndReportsTheCodeOfTheOpen) {
  const Unopenable& u = GetParam();
  install(record_with("3.1", 2, 3));
  const ByteVector plan_in = bytes_in("planein.dat");
  const ByteVector plan_out = bytes_in("planaus.dat");
  fault.fail_every(u.ops, "C:\\WMERAKOND\\BUCH\\stamm.dat", u.code);
  run();
  EXPECT_FALSE(converted);
  EXPECT_EQ(events_starting("msgbox"),
            std::vector<std::string>{"msgbox Die Datei \\WMERAKOND\\BUCH\\stamm.dat konnte "
                                     "nicht geschrieben werden (Fehler " +
                                     std::to_string(u.code) + ")."});
  EXPECT_EQ(bytes_in("stamm.dat"), bytes_of(record_with("3.1", 2, 3)));
  EXPECT_EQ(bytes_in("planein.dat"), plan_in);
  EXPECT_EQ(bytes_in("planaus.dat"), plan_out);
  EXPECT_EQ(shared().master_record.version(), "3.1");
}

INSTANTIATE_TEST_SUITE_P(
    Conversion, UnopenableMaster,
    ::testing::Values(Unopenable{"InUse", op::opens, io::sharing_violation},
                      Unopenable{"ReadOnly", op::open_write, io::access_denied}),
    [](const auto& param_info) { return std::string(param_info.param.what); });

TEST_F(ConversionTest, ClearPlanRecordWritesOnlyTheFirstNineBytesOfEachEntry) {
  plan_buffer.fill(0x55);
  clear_plan_record();
  for (std::size_t entry = 0; entry < plan_entry_count; ++entry) {
    SCOPED_TRACE(entry);
    const std::size_t at = entry * plan_entry_size;
    for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(plan_buffer[at + i], 0);
    EXPECT_EQ(plan_buffer[at + 8], 1);
    for (std::size_t i = 9; i < plan_entry_size; ++i) EXPECT_EQ(plan_buffer[at + i], 0x55);
  }
}

}  // namespace
}  // namespace mk
