# Top-level entry points; CMake does the work in build/, with Ninja when it
# is installed and with CMake's Makefiles otherwise.
BUILD ?= build
PREFIX ?= /usr/local
ARGS ?=
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
GENERATOR ?= $(shell command -v ninja >/dev/null 2>&1 && echo Ninja || echo "Unix Makefiles")

.PHONY: all configure run test bench install clean format

all: configure
	cmake --build $(BUILD) -j $(JOBS)

configure:
	@test -f $(BUILD)/CMakeCache.txt || cmake -S . -B $(BUILD) -G "$(GENERATOR)"

# ARGS reaches vorn as typed, split at blanks: neither make nor the shell
# expands a "$" in it (-n$0D$0A) or a "*".
run: export VORN_RUN_ARGS = $(value ARGS)
run: all
	@set -f; ./$(BUILD)/vorn $$VORN_RUN_ARGS

# The tests need GoogleTest, Python and tmux: scripts/deps.sh installs them
# (or says how) first, and the build is configured again to find them.
test:
	scripts/deps.sh build test
	@$(MAKE) --no-print-directory configure
	cmake -S . -B $(BUILD) -DVORN_TESTS_REQUIRED=ON
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 280

bench:
	cmake -S . -B $(BUILD)-bench -G "$(GENERATOR)" -DCMAKE_BUILD_TYPE=Release -DVORN_BENCH=ON
	cmake --build $(BUILD)-bench -j $(JOBS)
	cmake --build $(BUILD)-bench --target run_bench

install: all
	cmake --install $(BUILD) --prefix $(PREFIX)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) $(BUILD)-bench
