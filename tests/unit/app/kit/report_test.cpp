// What CI reads from the kit: --json (one document), --json-lines (one object a line), --strict.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "app/kit/console.h"
#include "kit_fixture.h"

namespace mk::test {
namespace {

namespace fs = std::filesystem;

// Runs the shell's command -v through std::system, which returns 0 only when the shell finds
// python3 on the PATH; the JSON checks are skipped otherwise.
bool python3_present() { return std::system("command -v python3 >/dev/null 2>&1") == 0; }

// What python3's json module (the reader of python3 -m json.tool) says of the texts, each one
// JSON document (with `lines`: one document a line) in UTF-8; empty when it reads them all.
std::string python_json_errors(const std::vector<std::string>& texts, const fs::path& dir,
                               bool lines = false) {
  // The script takes the mode as argv[1] and the file names after it. The file is read outside the
  // try, so a file that is not strict UTF-8 raises an uncaught decode error, and its traceback
  // reaches the result through 2>&1. A JSON error inside the try prints the file name and the
  // message, then moves on.
  std::string command =
      "python3 -c 'import json, sys\n"
      "for name in sys.argv[2:]:\n"
      "  text = open(name, encoding=\"utf-8\", errors=\"strict\").read()\n"
      "  for document in (text.splitlines() if sys.argv[1] == \"lines\" else [text]):\n"
      "    try: json.loads(document)\n"
      "    except ValueError as e: print(name, e)\n' ";
  // In lines mode splitlines hands each line to json.loads on its own, so a blank line between
  // objects would be reported. In documents mode the whole text is one document, and the trailing
  // newline counts as whitespace.
  command += lines ? "lines" : "documents";
  for (std::size_t i = 0; i < texts.size(); ++i) {
    // Each text gets its own file, out0.json, out1.json and so on, so a message points to the
    // failing text by its index.
    const fs::path file = dir / ("out" + std::to_string(i) + ".json");
    write_text(file, texts[i]);
    command += " '" + file.string() + "'";
  }
  command += " 2>&1";
  std::string said;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, p)) said += buffer;
    // A nonzero exit that printed nothing still gives a non-empty result, so a crash cannot pass
    // as no errors.
    if (::pclose(p) != 0 && said.empty()) said = "python3 failed";
  }
  return said;
}

// Three media from one description with every part the setup reads: one sound to the last byte,
// one without its checksum list (a warning), one whose setup program is none (two problems).
class ReportKit : public ::testing::Test {
 protected:
  // The kit builds the sound medium itself, and the other two media start as copies of it. Each
  // copy differs only by what is removed or overwritten.
  void SetUp() override {
    write_text(src() / "text.src", complete_catalog_source());
    write_text(src() / "package/WMERAKOND/MERAKON.EXE", "program");
    write_text(src() / "set.txt", data_set_source());
    write_text(src() / "setup.exe", "MZ setup");
    std::string description =
        "catalog = text.src\npackage = package\ndata = set.txt\nsetup = setup.exe\n";
    // The names hold spaces and bytes outside ASCII. Each line gives the name on both sides of the
    // bar, and the part after the bar is the file in src(), the form usage_test's
    // description-fault test also uses.
    for (const char* manual :
         {"MERAKON-Handbuch.pdf", "Informationen zu MERAKON-Demo.pdf",
          "Ratgeber f\xC3\xBCr Vereinsbuchf\xC3\xBChrung.pdf", "Struktur des Kontenrahmens.pdf"}) {
      write_text(src() / manual, "%PDF-1.4");
      description += std::string("manual = ") + manual + " | " + manual + "\n";
    }
    write_text(description_path(), description);
    // A failed ASSERT ends SetUp, and gtest then skips the test body, so no case runs against a
    // medium that failed to build.
    ASSERT_EQ(
        run_kit({"medium", "build", description_path().string(), "--out", sound().string()}).status,
        0);
    fs::copy(sound(), unlisted());
    fs::copy(sound(), damaged());
    fs::remove(unlisted() / "SHA256SUMS");
    // The setup program is overwritten after SHA256SUMS was written; the problems case expects
    // this to count as two errors.
    write_text(damaged() / "MERAKON-Setup.exe", "#!/bin/sh");
  }

  fs::path src() const { return dir_ / "src"; }
  fs::path description_path() const { return src() / "medium.txt"; }
  fs::path sound() const { return dir_ / "sound"; }
  fs::path unlisted() const { return dir_ / "unlisted"; }
  fs::path damaged() const { return dir_ / "damaged"; }

  TempDir dir_;
};

TEST_F(ReportKit, JsonIsOneDocumentWithFindingsRowsAndASummary) {
  // The folder name holds the byte 0xFF, which is not valid UTF-8. The folder is created empty, so
  // package verify fails with an error on d_meraD.dat inside it.
  const std::string bad_name = (dir_ / "bad\xFF").string();
  fs::create_directories(bad_name);
  // This is the name as it appears in the JSON text. The kit writes the stray byte as the four
  // characters \xFF, and JSON doubles that backslash, so the C++ literal needs four backslashes.
  const std::string escaped_bad_name = (dir_ / "bad\\\\xFF").string();
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string expected;  // a part of the document
  };
  // The quiet cases put -q before the group and after --json, and both places work. -q empties
  // findings, yet the summary still counts what it left out, as the warnings count of 1 shows.
  const Case cases[] = {
      {"a sound medium",
       {"medium", "verify", sound().string(), "--json"},
       0,
       "{\"findings\":[],\"rows\":[],\"summary\":{\"errors\":0,\"warnings\":0,\"status\":0,"
       "\"result\":\"ok\",\"message\":\"" +
           sound().string() + ": sound\"}}\n"},
      {"a sound medium, -q",
       {"-q", "medium", "verify", sound().string(), "--json"},
       0,
       "{\"findings\":[],\"rows\":[],\"summary\":{\"errors\":0,\"warnings\":0,\"status\":0,"},
      {"a warning",
       {"medium", "verify", unlisted().string(), "--json"},
       0,
       "SHA256SUMS\",\"severity\":\"warning\",\"message\":\"missing: the contents of the "
       "medium's files cannot be checked\"}\n],\"rows\":[],\"summary\":{\"errors\":0,"
       "\"warnings\":1,\"status\":0,\"result\":\"ok\""},
      {"-q counts the warning it leaves out",
       {"medium", "verify", unlisted().string(), "--json", "-q"},
       0,
       "{\"findings\":[],\"rows\":[],\"summary\":{\"errors\":0,\"warnings\":1,\"status\":0,"},
      {"problems",
       {"medium", "verify", damaged().string(), "--json"},
       1,
       "\"summary\":{\"errors\":2,\"warnings\":0,\"status\":1,\"result\":\"problem\","
       "\"message\":\"" +
           damaged().string() + ": 2 problems\"}}\n"},
      {"rows of a listing",
       {"package", "list", sound().string(), "--json"},
       0,
       "\"rows\":[\n{\"entry\":1,\"blocks\":1,\"bytes\":" +
           std::to_string(complete_catalog().size()) +
           ",\"path\":\"\\\\WMERAKOND\\\\TDB\\\\text.txt\"},\n"},
      {"a build",
       {"medium", "build", description_path().string(), "--out", (dir_ / "new").string(), "--json"},
       0,
       "\"result\":\"ok\",\"message\":\"" + (dir_ / "new").string() +
           ": 10 files, SHA256SUMS written\"}}\n"},
      {"a path that is not UTF-8",
       {"package", "verify", bad_name, "--json"},
       1,
       "{\"file\":\"" + escaped_bad_name + "/d_meraD.dat\",\"severity\":\"error\""},
  };
  std::vector<std::string> documents;
  for (const auto& c : cases) {
    const auto r = run_kit(c.args);
    EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.out;
    EXPECT_TRUE(r.err.empty()) << c.name << "\n" << r.err;
    // Every document opens with the findings array, quiet or not and whatever the status. Standard
    // error stays empty in --json mode even when the command fails.
    EXPECT_TRUE(r.out.starts_with("{\"findings\":[")) << c.name << "\n" << r.out;
    EXPECT_TRUE(contains(r.out, c.expected)) << c.name << "\n" << r.out;
    documents.push_back(r.out);
  }
  // The kit checks run first, so a missing python3 skips only the parse check, and earlier
  // failures still stand.
  if (!python3_present()) GTEST_SKIP() << "python3, which reads the documents, is missing";
  EXPECT_EQ(python_json_errors(documents, dir_.path()), "");
}

TEST_F(ReportKit, JsonLinesIsOneObjectALineAndNothingElse) {
  // In --json-lines a listing gives bare row objects from the first entry on, with no wrapper and
  // no summary.
  const auto listing = run_kit({"package", "list", sound().string(), "--json-lines"});
  EXPECT_EQ(listing.status, 0);
  EXPECT_TRUE(listing.out.starts_with("{\"entry\":1,\"blocks\":1,")) << listing.out;
  EXPECT_FALSE(contains(listing.out, "summary")) << listing.out;
  const auto warning = run_kit({"medium", "verify", unlisted().string(), "--json-lines"});
  EXPECT_EQ(warning.status, 0);
  // The finding object and its newline are the whole output, with no summary line after them.
  EXPECT_EQ(warning.out, "{\"file\":\"" + (unlisted() / "SHA256SUMS").string() +
                             "\",\"severity\":\"warning\",\"message\":\"missing: the contents of "
                             "the medium's files cannot be checked\"}\n");
  if (!python3_present()) GTEST_SKIP() << "python3, which reads the lines, is missing";
  // Passing true parses each line on its own, so any line that is not a complete object fails.
  EXPECT_EQ(python_json_errors({listing.out, warning.out}, dir_.path(), true), "");
}

TEST_F(ReportKit, StrictMakesEveryWarningAnError) {
  // In text mode the findings and the summary go to standard error. --strict turns the missing
  // checksum list into a problem, so the summary reads 1 problem and the status is 1.
  const auto text = run_kit({"medium", "verify", unlisted().string(), "--strict"});
  EXPECT_EQ(text.status, 1);
  EXPECT_EQ(text.err, (unlisted() / "SHA256SUMS").string() +
                          ": missing: the contents of the medium's files cannot be checked\n" +
                          unlisted().string() + ": 1 problem\n");
  // The finding itself is rewritten with severity error, and the summary moves it from warnings to
  // errors. -q keeps it because it is now a problem.
  const auto json = run_kit({"medium", "verify", unlisted().string(), "--strict", "--json", "-q"});
  EXPECT_EQ(json.status, 1);
  EXPECT_TRUE(contains(json.out, "\"severity\":\"error\",\"message\":\"missing: the contents"))
      << json.out;
  EXPECT_TRUE(contains(json.out, "\"errors\":1,\"warnings\":0,\"status\":1,")) << json.out;

  // A build refuses what it would only warn about, and writes nothing.
  write_text(src() / "bare.txt", "catalog = text.src\n");
  // The description names only a catalog; the check looks at the warning about the missing data
  // key.
  const auto build = run_kit({"medium", "build", (src() / "bare.txt").string(), "--out",
                              (dir_ / "bare").string(), "--strict"});
  EXPECT_EQ(build.status, 1);
  EXPECT_TRUE(contains(build.err, "bare.txt: no \"data\": the medium gets no initial data set"))
      << build.err;
  EXPECT_FALSE(fs::exists(dir_ / "bare"));
}

// Text that is not UTF-8 (a host path may hold any bytes) keeps the document UTF-8: each byte
// that is no part of a well-formed sequence is written \xHH.
TEST(KitJson, StringsStayUtf8) {
  // text holds the raw bytes given to the encoder, and json holds the exact JSON string expected
  // for them. For "f\xFCr" the byte 0xFC starts no valid sequence, so it becomes the text \xFC,
  // and JSON doubles its backslash, giving f\\xFCr.
  struct Case {
    const char* name;
    std::string text;
    std::string json;
  };
  const Case cases[] = {
      {"ASCII", "medium/d_meraD.dat", R"("medium/d_meraD.dat")"},
      {"UTF-8 as it is", "f\xC3\xBCr \xE2\x82\xAC", "\"f\xC3\xBCr \xE2\x82\xAC\""},
      {"a code page 1252 byte", "f\xFCr", R"("f\\xFCr")"},
      {"a sequence cut short", "a\xC3", R"("a\\xC3")"},
      {"an overlong form", "\xC0\xAF", R"("\\xC0\\xAF")"},
      {"a surrogate", "\xED\xA0\x80!", R"("\\xED\\xA0\\x80!")"},
      {"JSON's own escapes", "\"\\\n\x01", R"("\"\\\u000A\u0001")"},
  };
  // text() returns the object with no whitespace and no trailing newline.
  for (const auto& c : cases)
    EXPECT_EQ(kit::JsonObject().add("k", c.text).text(), "{\"k\":" + c.json + "}") << c.name;
}

}  // namespace
}  // namespace mk::test
