# The file formats as pure code over byte spans: no file or window access, so that the setup, the
# makers' tool and the fuzzers share one encoder and one distrustful decoder of each format.
add_library(mk_formats STATIC
  package/package_format.cpp
  package/package_walk.cpp
  package/checksum_list.cpp
  runtime/message_record.cpp
  backup/backup_format.cpp
  masterdata/master_record.cpp
  browser/browse_row.cpp)
mk_target_defaults(mk_formats)
target_link_libraries(mk_formats PUBLIC mk_text)
