# Top-level entry points; CMake does the work in build/, with Ninja when it
# is installed and with CMake's Makefiles otherwise. Each build folder is
# configured from its preset in CMakePresets.json (cmake --preset NAME),
# here in the folder $(BUILD) names (-B) and with the generator found here
# (-G): a preset can name neither a folder of the user's choice nor the
# generator that is installed.
BUILD ?= build
PREFIX ?= /usr/local
DESTDIR ?=
# The version, from its one place: project(VERSION) in CMakeLists.txt.
VERSION := $(shell sed -n 's/^project(vorn VERSION \([^ )]*\).*/\1/p' CMakeLists.txt)
# The installed programs and the packages: a stripped Release build.
RELEASE = $(BUILD)-release
ARGS ?=
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
GENERATOR ?= $(shell command -v ninja >/dev/null 2>&1 && echo Ninja || echo "Unix Makefiles")

# make fuzz SECONDS=N: each fuzz target for N seconds.
SECONDS ?= 30
# The compilers of the sanitized and fuzz builds: their presets name clang++,
# which SANITIZE_CXX replaces; SANITIZE_CC is their C compiler (CC).
SANITIZE_CC ?= clang
SANITIZE_CXX ?= clang++

.PHONY: all configure windows-configure run test test-sanitize test-tsan fuzz bench install clean format windows \
  test-windows dist-windows release uninstall deb dist check-packages

all: configure
	cmake --build $(BUILD) -j $(JOBS)

configure:
	@test -f $(BUILD)/CMakeCache.txt || cmake --preset build -B $(BUILD) -G "$(GENERATOR)"

# ARGS reaches vorn as typed, split at blanks: neither make nor the shell
# expands a "$" in it (-n$0D$0A) or a "*"; vorn runs in the current
# directory. Without ARGS vorn splits a sample text into three pieces in a
# scratch directory, $(BUILD)/run, made afresh for each run.
RUN_DIR = $(abspath $(BUILD))/run
run: export VORN_RUN_ARGS = $(value ARGS)
run: all
	@set -f; if [ -n "$$VORN_RUN_ARGS" ]; then $(abspath $(BUILD))/vorn $$VORN_RUN_ARGS; else \
	  rm -rf $(RUN_DIR) && mkdir -p $(RUN_DIR) && \
	  cmake -DSAMPLE=$(RUN_DIR)/SAMPLE.TXT -P cmake/sample.cmake && \
	  cd $(RUN_DIR) && $(abspath $(BUILD))/vorn SAMPLE.TXT -p3 && \
	  echo "vorn SAMPLE.TXT -p3 in $(RUN_DIR):" && ls -l; fi

# The tests need GoogleTest, Python and tmux: scripts/deps.sh installs them
# (or says how) first, and the build is configured again to find them.
test:
	scripts/deps.sh build test
	@$(MAKE) --no-print-directory configure
	cmake -S . -B $(BUILD) -DVORN_TESTS_REQUIRED=ON
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 280

# The whole suite, unit and end-to-end, on programs built with ASan and UBSan;
# the differential test of the copy runs fewer of its cases there, each being
# several times slower.
SANITIZE_ENGINE_CASES ?= 200
test-sanitize:
	scripts/deps.sh build test fuzz
	@test -f $(BUILD)-sanitize/CMakeCache.txt || CC=$(SANITIZE_CC) \
	  cmake --preset sanitize -B $(BUILD)-sanitize -G "$(GENERATOR)" -DCMAKE_CXX_COMPILER=$(SANITIZE_CXX)
	cmake --build $(BUILD)-sanitize -j $(JOBS)
	cd $(BUILD)-sanitize && VORN_ENGINE_CASES=$(SANITIZE_ENGINE_CASES) \
	  ctest --output-on-failure -j $(JOBS) --timeout 280

# The tests of the code that runs on several threads (the copy, the planner,
# the hashes of a manifest) on programs built with ThreadSanitizer; a race
# it sees fails the test that ran into it.
TSAN_TESTS ?= CopyEngine|RecoverySlices|Rebuild\.|RecoverySetCheck|e2e.test_copy_threads|e2e.test_run_endings|e2e.test_manifest|e2e.test_split_differential|e2e.test_full_disk|e2e.test_recovery_split|e2e.test_recovery_rebuild
test-tsan:
	scripts/deps.sh build test
	@test -f $(BUILD)-tsan/CMakeCache.txt || CC=$(SANITIZE_CC) \
	  cmake --preset tsan -B $(BUILD)-tsan -G "$(GENERATOR)" -DCMAKE_CXX_COMPILER=$(SANITIZE_CXX)
	cmake --build $(BUILD)-tsan -j $(JOBS)
	cd $(BUILD)-tsan && TSAN_OPTIONS="halt_on_error=1 exitcode=66" \
	  VORN_ENGINE_CASES=$(SANITIZE_ENGINE_CASES) \
	  ctest --output-on-failure -j $(JOBS) --timeout 280 -R '$(TSAN_TESTS)'

# Every libFuzzer target for SECONDS seconds (absolute paths: a target works in
# a scratch directory of its own), from its seeds in
# fuzz/corpus/NAME/; what it finds is kept in $(BUILD)-fuzz/corpus/NAME/ and a
# crash in $(BUILD)-fuzz/artifacts/.
fuzz: FUZZ_DIR = $(abspath $(BUILD)-fuzz)
fuzz:
	scripts/deps.sh build fuzz
	@test -f $(BUILD)-fuzz/CMakeCache.txt || CC=$(SANITIZE_CC) \
	  cmake --preset fuzz -B $(BUILD)-fuzz -G "$(GENERATOR)" -DCMAKE_CXX_COMPILER=$(SANITIZE_CXX)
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

# The table is saved in $(BUILD)-bench/results/, or with KEEP=1 in the
# tracked bench/results/.
KEEP ?=
bench: export VORN_BENCH_RESULTS = $(if $(KEEP),$(CURDIR)/bench/results,$(abspath $(BUILD)-bench)/results)
bench:
	@scripts/deps.sh bench || echo "bench: without them the rows that need them are skipped"
	cmake --preset bench -B $(BUILD)-bench -G "$(GENERATOR)"
	cmake --build $(BUILD)-bench -j $(JOBS)
	cmake --build $(BUILD)-bench --target run_bench

# vorn.exe and crlines.exe for 64-bit Windows, cross-built with mingw-w64 in
# $(BUILD)-windows, with their unit tests when GoogleTest's source is there.
WINDOWS = $(BUILD)-windows
WINESERVER ?= /usr/lib/wine/wineserver
windows:
	scripts/deps.sh build windows
	@$(MAKE) --no-print-directory windows-configure
	cmake --build $(WINDOWS) -j $(JOBS)

windows-configure:
	@test -f $(WINDOWS)/CMakeCache.txt || cmake --preset windows -B $(WINDOWS) -G "$(GENERATOR)"

# The same suite on the Windows programs, under wine: CTest starts each test
# program through $(WINDOWS)/wine-run, in the build's own wine prefix. One
# wine server serves every run (a program starts in a tenth of a second rather
# than in several); it is started here and stopped at the end, whatever the outcome.
# A test that fails is run once more and fails the suite only if it fails
# again: under a loaded wine a program's start and its pipes now and then take
# seconds. Both runs' output stays in the log.
test-windows:
	scripts/deps.sh build test windows
	@$(MAKE) --no-print-directory windows-configure
	cmake -S . -B $(WINDOWS) -DVORN_TESTS_REQUIRED=ON
	cmake --build $(WINDOWS) -j $(JOBS)
	@export WINEPREFIX="$(abspath $(WINDOWS))/wineprefix"; mkdir -p "$$WINEPREFIX"; \
	  $(WINESERVER) -p; \
	  trap '$(WINESERVER) -k 2>/dev/null || true' EXIT; trap 'exit 130' INT TERM; \
	  $(WINDOWS)/wine-run cmd /c exit && \
	  cd $(WINDOWS) && ctest --output-on-failure -j $(JOBS) --timeout 280 \
	    --repeat until-pass:2

# $(WINDOWS)/vorn-VERSION-windows.zip: the two programs, their manual pages
# as text and the Windows part of the README, with DOS line ends. Only the
# programs are built, so the cross compilers are all it needs.
dist-windows:
	scripts/deps.sh build cross zip
	@$(MAKE) --no-print-directory windows-configure
	cmake --build $(WINDOWS) -j $(JOBS) --target vorn crlines
	python3 scripts/dist-windows.py $(WINDOWS)/vorn-$(VERSION)-windows.zip vorn-$(VERSION)-windows $(VERSION) \
	  $(WINDOWS)/vorn.exe $(WINDOWS)/crlines.exe man/vorn.1 man/crlines.1 README.md

# The Release build of the two programs, which install and deb take.
release:
	@test -f $(RELEASE)/CMakeCache.txt || cmake --preset release -B $(RELEASE) -G "$(GENERATOR)"
	cmake --build $(RELEASE) -j $(JOBS) --target vorn crlines

# make install PREFIX=... DESTDIR=...: the stripped programs in PREFIX/bin and
# their manual pages in PREFIX/share/man/man1, under DESTDIR when it is set
# (a staged install). From CMake's install manifest it keeps the list of the
# files it put there, relative to PREFIX, in $(INSTALLED) (the manifest
# itself is written again by every install of the build, the package's
# included). make uninstall with the same PREFIX and DESTDIR takes those
# files away again; a build that has not installed since it was made or
# cleaned takes the list from an install of its own into a scratch folder.
INSTALLED = $(RELEASE)/installed.txt
installed_list = cmake -DMANIFEST=$(RELEASE)/install_manifest.txt -DPREFIX='$(1)' \
  -DLIST=$(INSTALLED) -P cmake/installed.cmake
install: release
	DESTDIR='$(DESTDIR)' cmake --install $(RELEASE) --prefix '$(PREFIX)' --strip
	@$(call installed_list,$(PREFIX))

$(INSTALLED):
	@$(MAKE) --no-print-directory release
	@rm -rf $(RELEASE)/uninstall-stage
	@DESTDIR=$(abspath $(RELEASE))/uninstall-stage cmake --install $(RELEASE) --prefix /usr >/dev/null
	@$(call installed_list,/usr)
	@rm -rf $(RELEASE)/uninstall-stage

uninstall: $(INSTALLED)
	cd '$(DESTDIR)$(PREFIX)' && while IFS= read -r file; do rm -f -- "$$file"; done <'$(abspath $(INSTALLED))'

# $(RELEASE)/vorn_VERSION_ARCH.deb, from the Release build; every file's time
# is the last commit's (or, in a source release, that of its files).
deb: export SOURCE_DATE_EPOCH ?= $(shell if [ -e .git ]; then git log -1 --format=%ct; \
  else stat -c %Y CMakeLists.txt; fi)
deb:
	scripts/deps.sh build deb
	@$(MAKE) --no-print-directory release
	scripts/make-deb.sh $(RELEASE) $(VERSION) $(RELEASE)

# $(RELEASE)/vorn-VERSION.tar.gz, the source release: the committed tree of
# HEAD in a folder vorn-VERSION (what is not committed is not in it). It needs
# git and gzip alone: no compiler, CMake or Python. The tar is written whole
# before gzip packs it, so that a git that fails fails the target rather than
# leaving an empty tarball behind.
dist:
	scripts/deps.sh dist
	@git rev-parse -q --verify HEAD >/dev/null || \
	  { echo "dist: the source release is made from the last commit of a git checkout" >&2; exit 1; }
	@git diff --quiet HEAD || echo "dist: uncommitted changes are left out of the source release" >&2
	@mkdir -p $(RELEASE)
	git archive --format=tar --prefix=vorn-$(VERSION)/ -o $(RELEASE)/vorn-$(VERSION).tar.part HEAD
	gzip -9n <$(RELEASE)/vorn-$(VERSION).tar.part >$(RELEASE)/vorn-$(VERSION).tar.gz.part
	@rm $(RELEASE)/vorn-$(VERSION).tar.part
	@mv $(RELEASE)/vorn-$(VERSION).tar.gz.part $(RELEASE)/vorn-$(VERSION).tar.gz
	@echo $(RELEASE)/vorn-$(VERSION).tar.gz

# The packages checked as a user gets them: deb's files, programs and
# lintian, the install and uninstall, and the source release built and
# tested in a scratch directory; with WINDOWS_ZIP=1 the Windows zip too.
WINDOWS_ZIP ?=
check-packages: deb dist $(if $(WINDOWS_ZIP),dist-windows)
	python3 scripts/check-packages.py --version $(VERSION) --deb $(RELEASE)/vorn_$(VERSION)_*.deb \
	  --dist $(RELEASE)/vorn-$(VERSION).tar.gz \
	  $(if $(WINDOWS_ZIP),--zip $(WINDOWS)/vorn-$(VERSION)-windows.zip)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) $(BUILD)-bench $(BUILD)-sanitize $(BUILD)-tsan $(BUILD)-fuzz $(BUILD)-windows $(RELEASE)
