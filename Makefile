# Thin wrapper over CMake/CTest. `make run`, `make test`, `make install`, `make bench`, `make sanitize`.
BUILD_DIR ?= build
BENCH_DIR ?= build-bench
SANITIZE_DIR ?= build-sanitize
RELEASE_DIR ?= build-release
PREFIX ?= $(HOME)/.local
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
ifeq ($(CI),true)
CMAKE_FLAGS += -DOSTREL_WERROR=ON -DOSTREL_LINE_DEBUG_INFO=ON
endif

.PHONY: run test install bench sanitize deps configure build clean

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

# Every prerequisite of the tests is provided here, so a test that misses one fails instead of
# skipping.
test: build
	@OSTREL_TEST_PREREQUISITES=required scripts/with-keyring ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

# Only the program and what it needs, not the test programs.
run: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target tessik
	$(BUILD_DIR)/OstrelApp/tessik

# The program as a package ships it: a release build of it alone (in its own folder, so the test
# build keeps its build type and debug information), installed under PREFIX without symbols.
install: deps
	@cmake -S . -B $(RELEASE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DOSTREL_BUILD_TESTS=OFF $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(RELEASE_DIR) -j $(JOBS) --target tessik
	@cmake --install $(RELEASE_DIR) --prefix $(PREFIX) --strip

# The core, the application and its Qt tests with AddressSanitizer and UBSan, then those tests.
sanitize: deps
	@cmake -S . -B $(SANITIZE_DIR) -G Ninja -DOSTREL_SANITIZE=ON -DOSTREL_LINE_DEBUG_INFO=ON $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(SANITIZE_DIR) -j $(JOBS) --target ostrel_app_tests
	@OSTREL_TEST_PREREQUISITES=required scripts/with-keyring ctest --test-dir $(SANITIZE_DIR) -L app --output-on-failure -j $(JOBS)

bench: deps
	@cmake -S . -B $(BENCH_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DOSTREL_BUILD_TESTS=OFF -DOSTREL_BUILD_BENCH=ON >/dev/null
	@cmake --build $(BENCH_DIR) -j $(JOBS)
	@for b in $(BENCH_DIR)/bench/bench_*; do [ -x "$$b" ] || continue; echo "== $$b"; $$b --benchmark_repetitions=5 --benchmark_report_aggregates_only=true || exit 1; done

clean:
	rm -rf $(BUILD_DIR) $(BENCH_DIR) $(SANITIZE_DIR) $(RELEASE_DIR)
