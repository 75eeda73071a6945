# One warning set for every target of the project (not for third-party code such as GoogleTest).
set(MK_WARNINGS
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual
  -Wcast-align -Wformat=2 -Wimplicit-fallthrough -Wmissing-declarations)
if(MK_WERROR)
  list(APPEND MK_WARNINGS -Werror)
endif()

# mk_target_defaults(target): the project's warnings for one target. Its include directories are
# those of the libraries it links (cmake/layers.cmake).
function(mk_target_defaults target)
  target_compile_options(${target} PRIVATE ${MK_WARNINGS})
endfunction()
