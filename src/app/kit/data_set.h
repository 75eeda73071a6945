// The readable description of a data set (docs/DATA-SET-SOURCE.md): the application's fifteen
// data files, record by record, each record a list of typed fields at byte offsets. The record
// layouts belong to the bookkeeping application; the description only places bytes, except in
// STAMM.DAT, whose fields that the setup reads have names (version, tones_on, plan counts).
//
// The parser takes the description a line at a time and hands each record on as soon as it is
// complete, so a description of any size needs the memory of one record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "app/kit/source_text.h"
#include "text/endian.h"

namespace mk::kit {

// Where the records go: every data file of the table is begun once (the ones the description
// leaves out at the end, empty), its records follow in order.
class DataSetSink {
 public:
  virtual ~DataSetSink() = default;
  virtual void begin_file(const std::string& name, std::size_t record_size) = 0;
  virtual void record(Bytes bytes) = 0;
};

struct DataSetFindings {
  SourceProblems problems;  // any problem means nothing written may be used
  std::vector<SourceProblem> warnings;
};

class DataSetParser {
 public:
  // source_name: the file as the conversion hint for a code page 1252 description names it.
  DataSetParser(DataSetSink& sink, std::string source_name);
  void line(std::string_view text);
  DataSetFindings finish();

 private:
  struct Described {
    std::string name;  // as in data_file_table
    std::size_t record_size = 0;
    std::size_t records = 0;
  };

  void begin_file(std::string_view name);
  void begin_record();
  void end_record();
  void field(std::string_view type, std::string_view rest);
  void master_field(std::string_view name, std::string_view rest);
  bool fits(std::size_t offset, std::size_t size);
  void integer_field(std::string_view type, std::size_t offset, std::string_view word);
  void check_master();
  void problem(std::string message) { findings_.problems.add(line_, std::move(message)); }
  void problem_at_end(std::string message) { findings_.problems.add(0, std::move(message)); }
  void warning(std::string message) { findings_.warnings.push_back({0, std::move(message)}); }
  Described* described(std::string_view name);

  DataSetSink& sink_;
  EncodingGuard guard_;
  DataSetFindings findings_;
  std::deque<Described> files_;  // deque: file_ stays valid as files are added
  Described* file_ = nullptr;
  std::vector<std::uint8_t> record_;  // the record being described
  bool in_record_ = false;
  std::vector<std::uint8_t> master_;  // STAMM.DAT's first record
  std::size_t line_ = 0;
};

}  // namespace mk::kit
