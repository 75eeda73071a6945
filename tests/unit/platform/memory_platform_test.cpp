// The in-memory platform of the fuzz targets answers as the host platform does: one sequence of
// operations, covering the Windows rules both keep, runs on each and every answer is compared.
// What the fuzz targets find is only worth something where the two agree.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host_fixture.h"
#include "platform/memory/memory_platform.h"

namespace mk {
namespace {

// Runs the operations on `p` and writes down every result code, every byte read and every name
// a search lists, one line each.
std::vector<std::string> run_sequence(Platform& p) {
  // Each helper below appends to this log, so both runs give lists that can be compared line by
  // line; a missing or extra entry shifts every later line.
  std::vector<std::string> log;
  const auto note = [&log](const std::string& what, int code) {
    log.push_back(what + " -> " + std::to_string(code));
  };
  const auto write_file = [&](const std::string& path, const std::string& text) {
    FileHandle f = no_handle;
    const int code = p.open_file(path, OpenMode::create, f);
    note("create " + path, code);
    // A failed create leaves no handle, so the write and close are skipped; the log then differs
    // only by this one line, and the two platforms must fail on the same paths.
    if (code != io::ok) return;
    std::size_t done = 0;
    note("write", p.write(f, text.data(), text.size(), done));
    note("close", p.close_file(f));
  };
  const auto read_file = [&](const std::string& path) {
    FileHandle f = no_handle;
    const int code = p.open_file(path, OpenMode::read_only, f);
    note("open " + path, code);
    if (code != io::ok) return;
    // Reads at most 64 bytes in one call, and `done` trims the buffer to what was actually read,
    // so a shorter file logs no trailing zeros.
    std::string text(64, '\0');
    std::size_t done = 0;
    note("read", p.read(f, text.data(), text.size(), done));
    // The close result is not logged here, unlike in write_file; only the text read is compared.
    log.push_back("  \"" + text.substr(0, done) + "\"");
    p.close_file(f);
  };
  const auto list = [&](const std::string& pattern) {
    SearchHandle s = no_handle;
    DirEntry e;
    int code = p.find_first(pattern, s, e);
    note("find " + pattern, code);
    // Each entry is logged as name, attribute bits and size, so both platforms must list the same
    // entries in the same order with the same values.
    while (code == io::ok) {
      log.push_back("  " + e.name + " " + std::to_string(e.attributes) + " " +
                    std::to_string(e.size));
      code = p.find_next(s, e);
    }
    // A find_first that fails may hand back no search handle, so find_close runs only when one was
    // given.
    if (s != no_handle) p.find_close(s);
  };
  const auto attributes = [&](const std::string& path) {
    std::uint32_t bits = 0;
    note("attributes " + path, p.attributes(path, bits));
    // The bits are logged even when the call fails, so both platforms must also leave `bits` the
    // same after a failure.
    log.push_back("  " + std::to_string(bits));
  };
  const auto same = [&](const std::string& a, const std::string& b) {
    bool one = false;
    note("same " + a + " " + b, p.same_file(a, b, one));
    // Only the answer is logged, not which names it compared, so a success must also agree on the
    // yes or no.
    log.push_back(one ? "  one file" : "  two");
  };

  // The first four calls probe folder creation: a new folder, the same name in other case, a
  // parent that does not exist, and the drive root.
  note("mkdir \\Data", p.make_folder("C:\\Data"));
  note("mkdir again", p.make_folder("C:\\DATA"));
  note("mkdir below missing", p.make_folder("C:\\NONE\\SUB"));
  note("mkdir root", p.make_folder("C:\\"));
  // These creates vary the case of the folder name and try paths the rules may refuse: a missing
  // folder, the folder itself, a trailing separator, and a file used as a folder.
  write_file("C:\\data\\Live.dat", "old contents");
  write_file("C:\\DATA\\new.tmp", "new");
  write_file("C:\\NONE\\x.dat", "x");
  write_file("C:\\DATA", "a folder");
  write_file("C:\\DATA\\x.dat\\", "trailing");
  write_file("C:\\DATA\\Live.dat\\y.dat", "below a file");
  // These reads try other letter case, a missing file, a missing folder, drive Q, which the memory
  // run does not add, and a wildcard in a plain path.
  read_file("c:\\DATA\\LIVE.DAT");
  read_file("C:\\DATA\\missing.dat");
  read_file("C:\\missing\\x.dat");
  read_file("Q:\\x.dat");
  read_file("C:\\DATA\\a*b");

  // Positions: a seek past the end and a write there leave a gap of zeros.
  FileHandle f = no_handle;
  note("open rw", p.open_file("C:\\DATA\\LIVE.DAT", OpenMode::read_write, f));
  // If the create above stored "old contents" (12 bytes), seeking to 14 and writing one byte gives
  // a size of 15, with zeros at offsets 12 and 13.
  note("seek", p.seek(f, 14));
  std::size_t done = 0;
  note("write at 14", p.write(f, "!", 1, done));
  std::uint64_t size = 0;
  note("size", p.file_size(f, size));
  log.push_back("  " + std::to_string(size));
  FileHandle g = no_handle;
  // These opens use `g`; they check whether a second writer, or a reader beside a writer, may
  // share the file `f` holds open for reading and writing.
  note("second writer", p.open_file("C:\\data\\live.dat", OpenMode::write_only, g));
  note("reader beside the writer", p.open_file("C:\\data\\live.dat", OpenMode::read_only, g));
  p.close_file(g);
  note("read from write-only", p.open_file("C:\\DATA\\new.tmp", OpenMode::write_only, g));
  char byte = 0;
  note("read it", p.read(g, &byte, 1, done));
  p.close_file(g);
  // `f` is still open here, so both the delete and the rename onto LIVE.DAT meet an open file.
  note("delete the open file", p.delete_file("C:\\DATA\\LIVE.DAT"));
  note("rename onto the open file", p.rename_file("C:\\DATA\\new.tmp", "C:\\DATA\\LIVE.DAT"));
  note("close", p.close_file(f));
  // This logs the code for closing a handle that was already closed.
  note("close twice", p.close_file(f));
  read_file("C:\\DATA\\LIVE.DAT");

  // The target has no drive and mixes case, so it resolves against current drive C and must find
  // LIVE.DAT.
  note("rename replaces", p.rename_file("C:\\data\\NEW.TMP", "\\DATA\\live.dat"));
  read_file("C:\\DATA\\LIVE.DAT");
  read_file("C:\\DATA\\new.tmp");
  // Each rename below breaks a different rule: the target is a folder, is on another drive, the
  // source is missing, the target folder is missing, or the source is itself a folder.
  note("rename to a folder", p.rename_file("C:\\DATA\\LIVE.DAT", "C:\\DATA"));
  note("rename to another drive", p.rename_file("C:\\DATA\\LIVE.DAT", "D:\\LIVE.DAT"));
  note("rename a missing file", p.rename_file("C:\\DATA\\gone.dat", "C:\\DATA\\x.dat"));
  note("rename into a missing folder", p.rename_file("C:\\DATA\\LIVE.DAT", "C:\\NO\\x.dat"));
  note("rename a folder", p.rename_file("C:\\DATA", "C:\\OTHER"));
  note("delete a folder", p.delete_file("C:\\DATA"));
  note("delete a missing file", p.delete_file("C:\\DATA\\gone.dat"));

  write_file("C:\\DATA\\b.W01", "bb");
  write_file("C:\\DATA\\A.001", "a");
  write_file("C:\\DATA\\noext", "n");
  note("mkdir sub", p.make_folder("C:\\DATA\\Sub"));
  // The patterns cover every name, extensions starting with "0", a prefix that no name here has, a
  // missing folder, and the drive root.
  list("C:\\DATA\\*.*");
  list("C:\\DATA\\*.0??");
  list("C:\\DATA\\x*");
  list("C:\\MISSING\\*.*");
  list("C:\\*.*");
  attributes("C:\\DATA");
  attributes("C:\\DATA\\A.001");
  attributes("C:\\DATA\\none");
  attributes("C:\\NONE\\none");
  // The second name has no drive, changes case and passes through ".\Sub\..", so it resolves to
  // the same C:\DATA\A.001.
  same("C:\\DATA\\A.001", "\\data\\.\\Sub\\..\\a.001");
  same("C:\\DATA", "c:\\data\\");
  same("C:\\DATA\\A.001", "C:\\DATA\\b.W01");
  // Both names point to the same missing file.
  same("C:\\DATA\\none", "C:\\DATA\\none");
  same("C:\\DATA\\A.001", "C:\\NONE\\A.001");
  same("C:\\DATA\\A.001", "D:\\DATA\\A.001");
  // The second name carries a wildcard, so path parsing decides this call.
  same("C:\\DATA\\A.001", "C:\\DATA\\A*");

  // A file opened to be renamed: others may write, rename and delete it; the handle reads on.
  write_file("C:\\DATA\\cat.tmp", "catalog");
  FileHandle r = no_handle;
  // While `r` stays open, each of the next calls checks what read_renamable allows others to do
  // with the file.
  note("open renamable", p.open_file("C:\\DATA\\cat.tmp", OpenMode::read_renamable, r));
  note("writer beside it", p.open_file("C:\\DATA\\cat.tmp", OpenMode::write_only, g));
  p.close_file(g);
  note("rename it", p.rename_file("C:\\DATA\\cat.tmp", "C:\\DATA\\CAT.TXT"));
  note("rename onto it", p.rename_file("C:\\DATA\\A.001", "C:\\DATA\\cat.txt"));
  note("delete it", p.delete_file("C:\\DATA\\cat.txt"));
  std::string text(16, '\0');
  // `r` reads after its file was renamed, replaced and deleted; the logged text shows what a
  // renamable handle still sees.
  note("read it", p.read(r, text.data(), text.size(), done));
  log.push_back("  \"" + text.substr(0, done) + "\"");
  note("close it", p.close_file(r));
  read_file("C:\\DATA\\cat.txt");

  note("cd \\DATA\\SUB", p.set_current_directory("C:\\DATA\\SUB"));
  log.push_back("  " + p.current_directory());
  write_file("here.dat", "relative");
  write_file("..\\up.dat", "up");
  read_file("C:\\DATA\\SUB\\HERE.DAT");
  // "C:up.dat" has a drive but no root, so it resolves against C's current folder, SUB, and not
  // against C:\DATA.
  read_file("C:up.dat");
  read_file("\\DATA\\UP.DAT");
  // Each of these three tries to change the current folder: to a file, to a missing path, and to
  // another drive; the next log line shows where the current folder ended up.
  note("cd to a file", p.set_current_directory("C:\\DATA\\UP.DAT"));
  note("cd to nothing", p.set_current_directory("C:\\NOWHERE"));
  note("cd D:", p.set_current_directory("D:\\"));
  log.push_back("  " + p.current_directory());
  // Whether the cd to D: took effect decides which folder "C:here.dat" is read from.
  read_file("C:here.dat");
  // The log line calls drive 17 Q, a drive the memory platform does not have.
  log.push_back("free of absent drive Q: " + std::to_string(p.free_bytes(17)));
  return log;
}

// HostFixture supplies `host` and set_platform, and the empty subclass gives this suite its own
// name.
class MemoryPlatformParity : public test::HostFixture {};

TEST_F(MemoryPlatformParity, AnswersEveryOperationAsTheHostPlatformDoes) {
  // The host run goes first, on the fixture's host platform; the memory platform starts fresh, so
  // its run begins from no files either.
  const std::vector<std::string> on_host = run_sequence(host);

  MemoryPlatform memory;
  // Both C and D are added because the sequence renames to D: and changes the current folder to
  // D:\.
  memory.add_drive('C');
  memory.add_drive('D');
  set_platform(&memory);
  const std::vector<std::string> in_memory = run_sequence(memory);

  // Sizes are checked first so the indexed loop stays in range; `<< i` names the first line that
  // differs.
  ASSERT_EQ(on_host.size(), in_memory.size());
  for (std::size_t i = 0; i < on_host.size(); ++i) EXPECT_EQ(on_host[i], in_memory[i]) << i;
}

TEST(MemoryPlatformView, PutGetAndFilesSeeWhatTheProgramWrote) {
  MemoryPlatform memory;
  memory.add_drive('C');
  // put and put_folder create content without going through the open and write path that the
  // program uses.
  memory.put("C:\\SRC\\d_meraD.000", {1, 2, 3});
  memory.put_folder("C:\\WMERAKOND\\BUCH");
  FileHandle f = no_handle;
  // The open path spells the folders in lower case; it must still find the folder made by
  // put_folder.
  ASSERT_EQ(memory.open_file("C:\\wmerakond\\buch\\STAMM.DAT", OpenMode::create, f), io::ok);
  std::size_t done = 0;
  ASSERT_EQ(memory.write(f, "ab", 2, done), io::ok);
  // open_handles counts handles still open: one while `f` is open, none after close_file.
  EXPECT_EQ(memory.open_handles(), 1u);
  memory.close_file(f);
  EXPECT_EQ(memory.open_handles(), 0u);

  // get ignores case: the file stored as "d_meraD.000" is found as "D_MERAD.000".
  EXPECT_EQ(memory.get("C:\\SRC\\D_MERAD.000"), (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_FALSE(memory.get("C:\\WMERAKOND").has_value());  // a folder is not a file
  const auto files = memory.files('C');
  ASSERT_EQ(files.size(), 2u);
  // files() gives drive-relative names with the spelling from when each entry was made, not the
  // spelling of later lookups.
  EXPECT_EQ(files[0].first, "SRC\\d_meraD.000");
  // STAMM.DAT sits under "WMERAKOND\BUCH" as put_folder spelled it, although the open wrote
  // "wmerakond\buch".
  EXPECT_EQ(files[1].first, "WMERAKOND\\BUCH\\STAMM.DAT");
  EXPECT_EQ(files[1].second, (std::vector<std::uint8_t>{'a', 'b'}));

  memory.add_drive('C');  // a drive added again starts empty
  EXPECT_TRUE(memory.files('C').empty());
}

// What a power cut leaves: the bytes of each file's last flush, every name change made before
// it, and nothing of what the program does afterwards.
TEST(MemoryPlatformPowerCut, KeepsFlushedBytesAndNamesAndNothingAfterTheCut) {
  MemoryPlatform memory;
  memory.add_drive('C');
  memory.put("C:\\old.dat", {'o', 'l', 'd'});
  memory.put("C:\\emptied.dat", {'g', 'o', 'n', 'e'});
  // Each write creates the file, writes `text`, optionally flushes, then writes "+" before
  // closing, so only a flushed call keeps any bytes.
  const auto write = [&](const std::string& path, std::string_view text, bool flush) {
    FileHandle f = no_handle;
    ASSERT_EQ(memory.open_file(path, OpenMode::create, f), io::ok);
    std::size_t done = 0;
    ASSERT_EQ(memory.write(f, text.data(), text.size(), done), io::ok);
    if (flush) {
      ASSERT_EQ(memory.flush_file(f), io::ok);
    }
    ASSERT_EQ(memory.write(f, "+", 1, done), io::ok);  // after the flush: lost
    ASSERT_EQ(memory.close_file(f), io::ok);
  };
  write("C:\\unflushed.tmp", "new", false);
  write("C:\\flushed.tmp", "kept", true);
  // A create on the existing emptied.dat makes the file anew; without a flush, the power cut
  // leaves it empty.
  write("C:\\emptied.dat", "again", false);
  ASSERT_EQ(memory.rename_file("C:\\flushed.tmp", "C:\\done.dat"), io::ok);
  ASSERT_EQ(memory.make_folder("C:\\NEW"), io::ok);
  // operations() counts calls made so far; the cut is set relative to this count.
  const std::uint64_t before_cut = memory.operations();

  // A cut at 2 lets one more operation run; the second fails with not_ready and the power stays
  // off after that.
  memory.cut_power_at(2);
  EXPECT_EQ(memory.delete_file("C:\\old.dat"), io::ok);  // the last operation that happens
  // This rename is where the power is cut, so it is not applied: done.dat keeps its name.
  EXPECT_EQ(memory.rename_file("C:\\done.dat", "C:\\again.dat"), io::not_ready);
  EXPECT_TRUE(memory.power_is_off());
  EXPECT_EQ(memory.make_folder("C:\\LATER"), io::not_ready);
  EXPECT_EQ(memory.free_bytes(3), -1);
  // Only the delete and the cut rename were counted, so calls made while the power is off do not
  // add to operations().
  EXPECT_EQ(memory.operations(), before_cut + 2);

  memory.power_on();
  using Bytes = std::vector<std::uint8_t>;
  // The list has no old.dat because its delete ran before the cut, and no "+" anywhere because
  // those bytes came after each file's last flush.
  const std::vector<std::pair<std::string, Bytes>> expected = {
      {"done.dat", Bytes{'k', 'e', 'p', 't'}},
      {"emptied.dat", Bytes{}},  // made anew: empty, its unflushed bytes lost
      {"unflushed.tmp", Bytes{}},
  };
  EXPECT_EQ(memory.files('C'), expected);
  // The NEW folder made before the cut survives it, so making it again gives already_exists.
  EXPECT_EQ(memory.make_folder("C:\\NEW"), io::already_exists);
}

}  // namespace
}  // namespace mk
