# CLI11 (Debian's libcli11-dev, header only) reads the command lines of merakon-kit, and of
# merakon-setup-sim and merakon-uidriver through src/app/options. The mingw builds must not see
# the host's /usr/include, so every build reaches the headers through a folder of its own that
# holds nothing but a link to CLI11's folder.
set(MK_CLI11_DIR /usr/include/CLI CACHE PATH "CLI11's header folder (holding CLI.hpp)")
if(NOT EXISTS ${MK_CLI11_DIR}/CLI.hpp)
  message(FATAL_ERROR "CLI11 not found in ${MK_CLI11_DIR} (make deps installs libcli11-dev)")
endif()
set(mk_cli11_root ${CMAKE_BINARY_DIR}/cli11-include)
file(MAKE_DIRECTORY ${mk_cli11_root})
file(CREATE_LINK ${MK_CLI11_DIR} ${mk_cli11_root}/CLI SYMBOLIC)
add_library(mk_cli11 INTERFACE)
target_include_directories(mk_cli11 SYSTEM INTERFACE ${mk_cli11_root})
