# A thin front for CMake presets and CTest.
#   make          build
#   make run      install what is missing, build, and start Tolva
#   make test     install what is missing, build, and run every test (no screen or sound card needed)
#   make PRESET=asan test   the same under the address and undefined-behaviour sanitizers
PRESET ?= dev
BUILD_DIR := $(if $(filter dev,$(PRESET)),build,build-$(PRESET))
JOBS ?= $(shell nproc)

# What must be ready before running or testing.
READY := deps model

.PHONY: all build configure deps model run test format format-check clean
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

SOURCES = $(shell git ls-files '*.cpp' '*.h')
format:
	@clang-format -i $(SOURCES)

format-check:
	@clang-format --dry-run -Werror $(SOURCES)

clean:
	rm -rf build build-*
