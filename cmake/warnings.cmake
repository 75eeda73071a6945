# One warning set for every target of the project (not for third-party code such as GoogleTest).
set(MK_WARNINGS
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual
  -Wcast-align -Wformat=2 -Wimplicit-fallthrough -Wmissing-declarations)
if(MK_WERROR)
  list(APPEND MK_WARNINGS -Werror)
endif()

# mk_target_defaults(target): the project's language level and warnings for one target.
function(mk_target_defaults target)
  target_compile_options(${target} PRIVATE ${MK_WARNINGS})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
endfunction()
