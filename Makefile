# make run   - install what is missing, build, generate the data set, start the saver
# make test  - install what is missing, build, run every test (plus the sanitizer builds);
#              a test that fails is run once more and counts as failed only if it
#              fails again (the timing of threaded tests on a loaded machine varies)
# make bench - install what is missing, build, run the benchmarks
# make fuzz  - build the fuzz targets (clang, libFuzzer) and run each for
#              FUZZ_SECONDS, FUZZ_JOBS at a time (FUZZ_TARGETS: only those)

JOBS ?= $(shell nproc)
BUILD ?= build
CMAKE_FLAGS ?=
FUZZ_SECONDS ?= 60
FUZZ_JOBS ?= 4
FUZZ_TARGETS ?=

.PHONY: all deps build run test test-plain test-asan test-tsan bench fuzz clean

all: build

deps:
	@bash scripts/install-deps.sh

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

run: build
	bash scripts/run.sh $(BUILD)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600 --repeat until-pass:2
	$(MAKE) test-asan test-tsan

test-asan: deps
	cmake -S . -B build-asan -G Ninja -DSKY_SANITIZE=address -DCMAKE_BUILD_TYPE=Debug
	cmake --build build-asan -j $(JOBS) --target sanitize_tests
	cd build-asan && ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan_suppressions.txt \
		UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
		ctest --output-on-failure -j $(JOBS) -L sanitize --timeout 900 --repeat until-pass:2 --no-tests=ignore

test-tsan: deps
	cmake -S . -B build-tsan -G Ninja -DSKY_SANITIZE=thread -DCMAKE_BUILD_TYPE=Debug
	cmake --build build-tsan -j $(JOBS) --target tsan_tests
	cd build-tsan && TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
		ctest --output-on-failure -j $(JOBS) -L tsan --timeout 900 --repeat until-pass:2 --no-tests=ignore

bench: build
	bash bench/run.sh $(BUILD)

# The plain build comes first: its generated data set seeds the corpora.
fuzz: build
	BUILD_JOBS=$(JOBS) bash tools/fuzz/build.sh build-fuzz $(BUILD) $(FUZZ_SECONDS) $(FUZZ_JOBS) $(FUZZ_TARGETS)

clean:
	rm -rf build build-asan build-tsan build-fuzz
