# The two commands of the README; everything else is CMake and ctest.
BUILD ?= build
JOBS ?= $(shell nproc)
MAKEFLAGS += --no-print-directory

.PHONY: setup configure build test demo bench clean format

setup:
	@bash tools/setup.sh

configure: setup
	@test -f $(BUILD)/CMakeCache.txt || \
	  cmake -S . -B $(BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake >/dev/null

# The build's own lines go to build.log; on failure its end is shown.
build: configure
	@echo "building into $(BUILD) (log: $(BUILD)/build.log)"
	@cmake --build $(BUILD) -j $(JOBS) >$(BUILD)/build.log 2>&1 || { tail -40 $(BUILD)/build.log; exit 1; }

test: build
	@bash tools/run-tests $(BUILD)

demo: build
	@bash tools/demo.sh $(BUILD)

# Every remote call side by side (benchmarks/combined); BENCH_ARGS="seconds rounds".
bench: build
	@PREFIX_ROOT=$(CURDIR)/$(BUILD)/prefixes MACHINE=bench_combined \
	  tools/with-ports tools/wine-run $(BUILD)/bin/combined_bench.exe $(BENCH_ARGS); rc=$$?; tools/stop-wine; exit $$rc

format:
	@clang-format -i $$(git ls-files --cached --others --exclude-standard '*.cpp' '*.h')

clean:
	@tools/stop-wine; rm -rf $(BUILD)
