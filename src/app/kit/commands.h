// The routines of the sub-commands, one file per group (package_commands.cpp, ...).
#pragma once

#include "app/kit/command.h"

namespace mk::kit {

int package_build(const Invocation& call, Console& console);
int package_list(const Invocation& call, Console& console);
int package_verify(const Invocation& call, Console& console);
int package_extract(const Invocation& call, Console& console);

int catalog_compile(const Invocation& call, Console& console);
int catalog_dump(const Invocation& call, Console& console);
int catalog_check(const Invocation& call, Console& console);

int backup_create(const Invocation& call, Console& console);
int backup_list(const Invocation& call, Console& console);
int backup_verify(const Invocation& call, Console& console);
int backup_restore(const Invocation& call, Console& console);

int data_build(const Invocation& call, Console& console);
int medium_build(const Invocation& call, Console& console);
int medium_verify(const Invocation& call, Console& console);
int master_show(const Invocation& call, Console& console);

}  // namespace mk::kit
