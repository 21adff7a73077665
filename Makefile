# A thin front for CMake presets and CTest.
#   make          build
#   make run      install what is missing, build, and start Tolva
#   make test     install what is missing, build, and run every test (no screen or sound card needed)
#   make PRESET=asan test   the same under the address and undefined-behaviour sanitizers
#   make install [PREFIX=/usr/local]   build the program and its helpers and install them under PREFIX
#   make package  the Debian package (build-package/tolva_VERSION_ARCH.deb)
PRESET ?= dev
BUILD_DIR := $(if $(filter dev,$(PRESET)),build,build-$(PRESET))
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local

# What must be ready before running or testing.
READY := deps model

.PHONY: all build configure deps model run test install package format format-check clean
all: build

configure:
	@cmake --preset $(PRESET) >/dev/null

build: configure
	@cmake --build --preset $(PRESET) -j $(JOBS)

deps:
	@scripts/install-deps

# The speech model, prepared once in the user's own data folder ($XDG_DATA_HOME/Tolva/Speech).
model: build
	@$(BUILD_DIR)/bin/tolva-recognize prepare

run: $(READY) build
	$(BUILD_DIR)/bin/tolva-app

test: $(READY) build
	ctest --preset $(PRESET) -j $(JOBS)

# Only the program and its helpers are built for installing, not the tests.
install: deps configure
	@cmake --build --preset $(PRESET) --target tolva-programs -j $(JOBS)
	@cmake --install $(BUILD_DIR) --prefix $(PREFIX)

package: deps
	@cmake --preset package >/dev/null
	@cmake --build --preset package -j $(JOBS)
	@cd build-package && cpack -G DEB

SOURCES = $(shell git ls-files '*.cpp' '*.h')
format:
	@clang-format -i $(SOURCES)

format-check:
	@clang-format --dry-run -Werror $(SOURCES)

clean:
	rm -rf build build-*
