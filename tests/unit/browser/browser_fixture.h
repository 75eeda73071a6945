// A program with a started environment on drive C (\WMERAKOND exists, the catalog holds the
// browser's captions), and a short way to build a browse table.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "browser/browse_table.h"
#include "program_fixture.h"
#include "runtime/environment.h"
#include "runtime/shared_state.h"

namespace mk::test {

// One row of a table: its text (put at position 1) and its record's other fields.
struct RowLook {
  std::string text;
  std::string text_color = "1";
  std::string back_color = "4";
  std::uint8_t strike_out = 0;
  std::uint8_t italic = 0;
};

class BrowserFixture : public ProgramFixture {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(host_path('C', "WMERAKOND"));
    start_with_catalog();
  }

  BrowseRow& row() { return browser.browse_row_buffer; }

  // A table like the backup listing (one column of 50 characters) whose row keys are 1, 2, ...
  void listing(int rows, std::string_view title = "Vorhandene Sicherungen") {
    std::vector<RowLook> looks;
    for (int i = 1; i <= rows; ++i) looks.push_back({"Satz " + std::to_string(i)});
    table(50, {}, title, looks);
  }

  void table(std::uint8_t line_length, const BrowseSeparators& separators, std::string_view title,
             const std::vector<RowLook>& rows) {
    begin_browse_table(line_length, separators, title);
    int key = 0;
    for (const RowLook& look : rows) {
      begin_browse_row();
      put_browse_text(1, look.text);
      row().text_color = look.text_color;
      row().back_color = look.back_color;
      row().strike_out = look.strike_out;
      row().italic = look.italic;
      row().row_key = ++key;
      check_io(201, append_browse_row());
    }
  }

  // Overwrites record `index` of the current table's rows file on the disk.
  void rewrite_record(int index, const BrowseRow& r) {
    ASSERT_EQ(browser.rows_file.seek(index), 0);
    std::array<std::uint8_t, browse_row_size> bytes{};
    encode_browse_row(r, bytes);
    ASSERT_EQ(browser.rows_file.write(bytes), 0);
  }

  BrowseRow read_record(std::int64_t index) {
    EXPECT_EQ(browser.rows_file.seek(index), 0);
    std::array<std::uint8_t, browse_row_size> bytes{};
    EXPECT_EQ(browser.rows_file.read(bytes), 0);
    return decode_browse_row(bytes);
  }

  std::uintmax_t rows_on_disk(int level) {
    return std::filesystem::file_size(host_path('C', "WMERAKOND/bbb" + std::to_string(level))) /
           browse_row_size;
  }
};

}  // namespace mk::test
