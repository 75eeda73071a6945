// The readable description of a data set (docs/DATA-SET-SOURCE.md): the application's fifteen
// data files, record by record, each record a list of typed fields at byte offsets. The record
// layouts belong to the bookkeeping application; the description only places bytes, except in
// STAMM.DAT, whose fields that the setup reads have names (version, tones_on, plan counts).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/kit/source_text.h"

namespace mk::kit {

struct DataFile {
  std::string name;  // as in data_file_table
  std::size_t record_size = 0;
  std::vector<std::vector<std::uint8_t>> records;
};

struct DataSetSource {
  std::vector<DataFile> files;  // in the order of data_file_table
  std::vector<SourceProblem> problems;
  std::vector<SourceProblem> warnings;
};

DataSetSource parse_data_set(std::string_view utf8);

}  // namespace mk::kit
