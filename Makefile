# The plain entry points. `make test` is what CI runs (.ci/run).
SHELL := /bin/bash
JOBS ?= $(shell nproc)
# What the builds and a signed release (osslsigncode) need, and what only running the Windows
# programs and the pictures need (Wine, the virtual screen). tools/install-deps adds wine32:i386
# with wine (the i686 build runs on it) and, where the kernel refuses 32-bit code, qemu-user to
# run it.
BUILD_PACKAGES := cmake ninja-build g++ clang libclang-rt-14-dev googletest ccache \
                  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix binutils-mingw-w64-x86-64 \
                  binutils-mingw-w64-i686 zlib1g-dev libcli11-dev libssl-dev openssl osslsigncode
RUN_PACKAGES := wine wine64 xvfb xauth x11-utils imagemagick fonts-wine fonts-liberation fonts-dejavu-core
PACKAGES := $(BUILD_PACKAGES) $(RUN_PACKAGES)
WINEPREFIX_DIR := $(CURDIR)/build/wineprefix

.PHONY: all deps build build-linux build-kit build-windows build-win64 build-win32 test test-linux test-sanitize test-windows test-e2e test-demo test-release demo release reproducible fuzz bench clean help

all: build

help:
	@echo "make deps    install the Debian packages the build and the tests need (apt-get)"
	@echo "make build   build for Linux (g++) and Windows (x86_64 and i686, mingw-w64)"
	@echo "make test    deps + build + every test suite (also under ASan/UBSan and under Wine); tools/test-all"
	@echo "make demo    build the demo installation medium and run the setup on it under Wine"
	@echo "make release the i686 MERAKON-Setup.exe on a checked medium in build/release/medium;"
	@echo "             MK_SIGN_PKCS12=FILE MK_SIGN_PASSWORD_FILE=FILE sign it (tools/release)"
	@echo "make reproducible  build the program again in another folder and compare the bytes"
	@echo "make test-e2e  MERAKON-Setup.exe (i686 and x86_64) under Wine against merakon-setup-sim"
	@echo "make bench   benchmarks against cp and tar (not part of test; QUICK=1: smallest sizes)"
	@echo "make fuzz    run every fuzz target FUZZ_SECONDS (default 300) each, two at a time;"
	@echo "             FUZZ_RUNS=N also ends each after N executions, FUZZ_TARGETS picks targets"

deps:
	@tools/install-deps $(PACKAGES)

build: build-linux build-windows

build-linux:
	cmake --preset gcc >/dev/null
	cmake --build --preset gcc -j $(JOBS)

build-windows: build-win64 build-win32

build-win64:
	cmake --preset win64 >/dev/null
	cmake --build --preset win64 -j $(JOBS)

build-win32:
	cmake --preset win32 >/dev/null
	cmake --build --preset win32 -j $(JOBS)

# What a release needs of the host build: merakon-kit and the demo medium's parts.
build-kit:
	cmake --preset gcc >/dev/null
	cmake --build --preset gcc --target medium -j $(JOBS)

test-linux: build-linux
	ctest --preset gcc -j $(JOBS)

test-sanitize:
	cmake --preset sanitize >/dev/null
	cmake --build --preset sanitize -j $(JOBS)
	ctest --preset sanitize -j $(JOBS)

test-windows: build-win64
	MK_WINEPREFIX=$(WINEPREFIX_DIR) ctest --preset win64 -j $(JOBS); status=$$?; \
	WINEPREFIX=$(WINEPREFIX_DIR) wineserver -k 2>/dev/null; exit $$status

# The real program (i686 and x86_64) under Wine and the sim with the same scripts (tests/e2e/run);
# screenshots of every window in build/e2e/screens/<scenario>/<build>/.
test-e2e: build-linux build-windows
	tests/e2e/run --gcc build/gcc --win32 build/win32 --win64 build/win64

# make demo as CI sees it: no display, so the UI driver plays the user and saves the screenshots.
test-demo: build-linux build-win32
	env -u DISPLAY tools/demo-run

# The release signed with a throwaway certificate, and installing under Wine; the program and
# its medium built twice (tests/release/run).
test-release: build-linux build-win32
	tests/release/run

# Every suite above; tools/test-all runs them one after the other and the builds beside them.
# The packages Wine needs are installed while the gcc build runs (the largest part of a fresh
# machine's installation).
test:
	@tools/install-deps $(BUILD_PACKAGES)
	JOBS=$(JOBS) tools/test-all --install "$(RUN_PACKAGES)"

demo: deps build
	tools/demo-run

# The shipped program on its medium, checked; signed when MK_SIGN_PKCS12 and MK_SIGN_PASSWORD_FILE
# name a certificate and its password file (README, "Making a release").
release: build-kit build-win32
	tools/release

reproducible: build-kit build-win32
	tools/check-reproducible

# Several minutes and up to 8 GB of disk under build/bench; docs/PERFORMANCE.md explains the table.
bench: build-linux build-windows
	bench/run --build build/gcc $(if $(QUICK),--quick)

# The fuzz targets of the sanitize build, each for FUZZ_SECONDS (or FUZZ_RUNS executions, whichever
# comes first); corpora grow in build/fuzz/corpus, inputs that fail are kept in
# build/fuzz/crashes/<target>. CI runs them briefly in test-sanitize.
FUZZ_SECONDS ?= 300
FUZZ_RUNS ?=
FUZZ_TARGETS ?= fuzz_package fuzz_extract fuzz_catalog fuzz_backup_format fuzz_restore \
                fuzz_master fuzz_browser fuzz_browse_text fuzz_checksum_list
fuzz: deps
	cmake --preset sanitize >/dev/null
	cmake --build --preset sanitize --target fuzz-targets -j $(JOBS)
	@printf '%s\n' $(FUZZ_TARGETS) | xargs -P 2 -I{} nice tests/fuzz/run-fuzz.sh long \
	  build/sanitize/tests/fuzz/{} build/sanitize/fuzz/seeds/{} build/fuzz/corpus/{} \
	  build/fuzz/crashes/{} $(FUZZ_SECONDS) $(FUZZ_RUNS)

clean:
	rm -rf build
