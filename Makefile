# ZunoCtrl: `make run` builds and starts the program, `make test` builds and runs every test.
JOBS   ?= $(shell nproc 2>/dev/null || echo 2)
BUILD  ?= build
CMAKE_FLAGS ?=
# make install PREFIX=/usr DESTDIR=/tmp/stage: where the program goes, and a staging root.
PREFIX ?= /usr/local
DESTDIR ?=

.PHONY: all deps build run test test-plain test-asan test-tsan test-fuzz bench clean

all: build

deps:
	@./scripts/install-deps

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/app/zunoctrl $(ARGS)

# The plain build, then the whole suite again under AddressSanitizer and
# UndefinedBehaviorSanitizer, then the sensor-thread tests under ThreadSanitizer.
test: deps
	$(MAKE) test-plain
	$(MAKE) test-asan
	$(MAKE) test-tsan
	$(MAKE) test-fuzz

test-plain: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-asan: deps
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DZUNO_SANITIZE=address $(CMAKE_FLAGS)
	cmake --build build-asan -j $(JOBS)
	cd build-asan && ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitizers/lsan.supp UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
		ctest --output-on-failure -j $(JOBS)

test-tsan: deps
	cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DZUNO_SANITIZE=thread $(CMAKE_FLAGS)
	cmake --build build-tsan -j $(JOBS)
	cd build-tsan && TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
		ctest --output-on-failure -j $(JOBS) -L threads

# The patch reader's fuzz target, built with clang in build-fuzz and run for
# FUZZ_SECONDS, seeded with the patch fixtures. The corpus it grows stays in
# build-fuzz/corpus for the next run. A finding stops the run and lands in
# build-fuzz/findings; keep it in tests/patch/fixtures/regressions, which the plain
# suite reads.
FUZZ_SECONDS ?= 40
test-fuzz: deps
	cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
		-DZUNO_FUZZ=ON -DZUNO_BUILD_TESTS=OFF -DZUNO_BUILD_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build build-fuzz -j $(JOBS) --target fuzz_patch_reader
	mkdir -p build-fuzz/corpus build-fuzz/findings
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
		./build-fuzz/tests/patch/fuzz/fuzz_patch_reader -max_total_time=$(FUZZ_SECONDS) -max_len=65536 \
		-timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix=build-fuzz/findings/ \
		-dict=tests/patch/fuzz/patch.dict build-fuzz/corpus \
		tests/patch/fixtures/golden tests/patch/fixtures/legacy tests/patch/fixtures/regressions

bench: build
	@for b in $$(find $(BUILD)/bench -type f -perm -u+x -name 'bench_*' | sort); do echo "== $$b"; $$b; done

# The programs, pictures, fonts, desktop entry, icons and manual pages under
# $(DESTDIR)$(PREFIX); build/install_manifest.txt lists what was installed.
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# Removes the files the last install put in place (folders stay).
uninstall:
	@test -f $(BUILD)/install_manifest.txt || { echo "nothing installed from $(BUILD)"; exit 1; }
	@while IFS= read -r f || [ -n "$$f" ]; do if [ -f "$$f" ] || [ -L "$$f" ]; then rm -f -- "$$f" && echo "removed $$f"; fi; done < $(BUILD)/install_manifest.txt

# The README's pictures, made by the program itself into docs/screenshots/.
screenshots: build
	cmake --build $(BUILD) --target screenshots

clean:
	rm -rf build build-asan build-tsan build-fuzz
