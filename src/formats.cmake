# The file formats as pure code over byte spans: no file or window access, so that the setup, the
# makers' tool and the fuzzers share one encoder and one distrustful decoder of each format. The
# files live with their modules; the library publishes only their headers, which every module may
# include.
set(mk_format_files
  package/package_format
  package/package_walk
  package/checksum_list
  runtime/message_record
  backup/backup_format
  masterdata/master_record
  browser/browse_row)
list(TRANSFORM mk_format_files APPEND .cpp OUTPUT_VARIABLE mk_format_sources)
list(TRANSFORM mk_format_files APPEND .h OUTPUT_VARIABLE mk_format_headers)
add_library(mk_formats STATIC ${mk_format_sources})
mk_target_defaults(mk_formats)
# The names of the product's folders and files go with its formats.
mk_publish_headers(mk_formats ${mk_format_headers} runtime/product_files.h)
target_link_libraries(mk_formats PUBLIC mk_text mk_crypto)
