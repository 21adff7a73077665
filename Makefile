# A thin front for CMake presets and CTest.
#   make          build
#   make run      install what is missing, build, and start Tolva
#   make test     install what is missing, build, and run every test (no screen or sound card needed)
#   make PRESET=asan test   the same under the address and undefined-behaviour sanitizers (PRESET=tsan: the thread
#                           sanitizer); their time-outs stretch to the slower build
#   make install [PREFIX=/usr/local]   build the program and its helpers and install them under PREFIX
#   make package  the Debian package of a release build (build-package/tolva_VERSION_ARCH.deb)
#   make check-install   the package unpacked away from this tree, dictating into an editor on the test desktop
#   make fuzz [FUZZ_SECONDS=60]   each fuzz target for that long, with clang; findings in build-fuzz/findings
#   make bench    every benchmark on the test desktop, the running program against its goals first (QUICK=1: fewer rounds)
#   make soak     the running program killed, starved and run for long on the test desktop (the long form;
#                 `make test` runs the short one)
PRESET ?= dev
BUILD_DIR := $(if $(filter dev,$(PRESET)),build,build-$(PRESET))
# One job a processor, and no more than one for each free gigabyte: the largest compile takes about 650 MB.
JOBS ?= $(shell awk -v cpus=$$(nproc) '/^MemAvailable:/ { gb = int($$2 / 1048576); print (gb < 1 ? 1 : (gb < cpus ? gb : cpus)) }' /proc/meminfo)
PREFIX ?= /usr/local
FUZZ_SECONDS ?= 60

# What must be ready before running or testing.
READY := deps model

.PHONY: all build configure deps model run test install package check-install fuzz bench soak format format-check clean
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

check-install: package
	@root=$$(mktemp -d) && dpkg-deb -x build-package/tolva_*.deb $$root && \
	  { packaging/check-installed $$root; status=$$?; rm -rf $$root; exit $$status; }

# The corpus each run grows stays in the build folder; fuzz/corpus holds the seeds. A finding stops that target
# with its input in build-fuzz/findings/NAME/ and fails the run.
fuzz: deps
	@cmake --preset fuzz >/dev/null
	@cmake --build --preset fuzz -j $(JOBS)
	@status=0; for name in $$(ls build-fuzz/bin | sed -n 's/^tolva-fuzz-//p'); do \
	  mkdir -p build-fuzz/corpus/$$name build-fuzz/findings/$$name; \
	  echo "fuzz: $$name for $(FUZZ_SECONDS) s"; \
	  dict=fuzz/json.dict; [ $$name = cleanup ] && dict=fuzz/cleanup.dict; \
	  case $$name in field-*) dict=fuzz/field.dict ;; media) dict=fuzz/media.dict ;; esac; \
	  build-fuzz/bin/tolva-fuzz-$$name -max_total_time=$(FUZZ_SECONDS) -timeout=10 -rss_limit_mb=2048 -dict=$$dict \
	    -artifact_prefix=build-fuzz/findings/$$name/ build-fuzz/corpus/$$name fuzz/corpus/$$name \
	    >build-fuzz/findings/$$name/log.txt 2>&1 || { status=1; tail -n 30 build-fuzz/findings/$$name/log.txt; }; \
	done; exit $$status

bench: $(READY) build
	@bench/run $(BUILD_DIR) $(if $(QUICK),--quick)

soak: $(READY) build
	@TOLVA_SOAK=long TOLVA_BIN_DIR=$(BUILD_DIR)/bin scripts/desktop --lock -- $(BUILD_DIR)/bin/tolva-soak-tests

SOURCES = $(shell git ls-files '*.cpp' '*.h')
format:
	@clang-format -i $(SOURCES)

format-check:
	@clang-format --dry-run -Werror $(SOURCES)

clean:
	rm -rf build build-*
