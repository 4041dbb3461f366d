# Top-level entry points; CMake and Ninja do the work in build/.
BUILD ?= build
PREFIX ?= /usr/local
ARGS ?=
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

# make fuzz SECONDS=N: each fuzz target for N seconds.
SECONDS ?= 30
SANITIZE_CC ?= clang
SANITIZE_CXX ?= clang++

.PHONY: all configure run test test-sanitize fuzz bench install clean format

all: configure
	cmake --build $(BUILD) -j $(JOBS)

configure:
	@test -f $(BUILD)/build.ninja || cmake -S . -B $(BUILD) -G Ninja

run: all
	./$(BUILD)/vorn $(ARGS)

test: all
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 280

# The whole suite, unit and end-to-end, on programs built with ASan and UBSan.
test-sanitize:
	@test -f $(BUILD)-sanitize/build.ninja || CC=$(SANITIZE_CC) CXX=$(SANITIZE_CXX) \
	  cmake -S . -B $(BUILD)-sanitize -G Ninja -DVORN_SANITIZE=ON
	cmake --build $(BUILD)-sanitize -j $(JOBS)
	cd $(BUILD)-sanitize && ctest --output-on-failure -j $(JOBS) --timeout 280

# Every libFuzzer target for SECONDS seconds (absolute paths: a target works in
# a scratch directory of its own), from its seeds in
# fuzz/corpus/NAME/; what it finds is kept in $(BUILD)-fuzz/corpus/NAME/ and a
# crash in $(BUILD)-fuzz/artifacts/.
fuzz: FUZZ_DIR = $(abspath $(BUILD)-fuzz)
fuzz:
	@test -f $(BUILD)-fuzz/build.ninja || CC=$(SANITIZE_CC) CXX=$(SANITIZE_CXX) \
	  cmake -S . -B $(BUILD)-fuzz -G Ninja -DVORN_FUZZ=ON
	cmake --build $(BUILD)-fuzz -j $(JOBS)
	@rm -rf $(FUZZ_DIR)/tmp && mkdir -p $(FUZZ_DIR)/artifacts $(FUZZ_DIR)/tmp
	@for name in $$(cat $(BUILD)-fuzz/fuzz/targets.txt); do \
	  echo "fuzz: $$name for $(SECONDS) s"; \
	  mkdir -p $(BUILD)-fuzz/corpus/$$name fuzz/corpus/$$name; \
	  TMPDIR=$(FUZZ_DIR)/tmp $(FUZZ_DIR)/fuzz/$${name}_fuzz \
	    -max_total_time=$(SECONDS) -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
	    -artifact_prefix=$(FUZZ_DIR)/artifacts/$$name- \
	    $(FUZZ_DIR)/corpus/$$name $(CURDIR)/fuzz/corpus/$$name </dev/null \
	    >$(BUILD)-fuzz/$$name.log 2>&1 || { tail -40 $(BUILD)-fuzz/$$name.log; exit 1; }; \
	  grep -E "stat::number_of_executed_units|cov:" $(BUILD)-fuzz/$$name.log | tail -2; \
	done

bench:
	cmake -S . -B $(BUILD)-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORN_BENCH=ON
	cmake --build $(BUILD)-bench -j $(JOBS)
	cmake --build $(BUILD)-bench --target run_bench

install: all
	cmake --install $(BUILD) --prefix $(PREFIX)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) $(BUILD)-bench $(BUILD)-sanitize $(BUILD)-fuzz
