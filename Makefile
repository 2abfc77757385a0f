# finworld: one-command set-up on a Debian machine.
#   make run   installs what is missing, builds, starts the program (ARGS=... passes options)
#   make test  installs what is missing, builds, runs every test
#   make install  installs the programs, their manual pages, the desktop entry and the Python
#                 module finworld (into Debian's site-packages for $(PYTHON) under PREFIX)
.PHONY: all deps test-deps fuzz-deps build run test install test-sanitize test-threads deps-check bench fuzz clean

# What the build (tests included, help2man for the manual pages) and the programs need: make deps
# installs these.
PACKAGES := cmake g++ make pkg-config git libgtest-dev libgmock-dev libbenchmark-dev \
            qt6-base-dev qt6-charts-dev libqt6opengl6-dev libgl-dev fonts-dejavu-core help2man \
            pybind11-dev python3-dev python3-numpy python3-pandas zlib1g-dev
# What only running the tests needs (the X server, a window manager, the tools the test scripts
# start, a private single-node Slurm cluster, SciPy for the reference Sobol points, man to read
# the installed manual pages, pytest and the notebook's kernel and plots): make test installs
# these too, make run none of them.
TEST_PACKAGES := xvfb xauth xdotool x11-utils openbox time slurmctld slurmd slurm-client munge python3-scipy man-db groff-base \
                 python3-pytest python3-matplotlib python3-nbclient python3-nbformat python3-ipykernel
# The interpreter the Python module is built for and tested with: Debian's, which sees the
# packages above (another python3 first on PATH may not).
PYTHON ?= /usr/bin/python3
JOBS := $(shell nproc 2>/dev/null || echo 2)
BUILD_TYPE ?= RelWithDebInfo
ARGS ?=
PREFIX ?= /usr/local

all: build

deps:
	@bash tools/install-missing.sh $(PACKAGES)

test-deps: deps
	@bash tools/install-missing.sh $(TEST_PACKAGES)

build: deps
	cmake -S . -B build -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DFINWORLD_PYTHON=$(PYTHON)
	cmake --build build -j $(JOBS)

run: build
	./build/finworld $(ARGS)

# The three programs, their manual pages (made from --help by help2man) and the
# interactive program's desktop entry and icon, under PREFIX; DESTDIR stages them.
install: build
	cmake --install build --prefix $(PREFIX)

test: build test-deps
	ctest --test-dir build --output-on-failure -j $(JOBS)

# Every file the build and the tests used (headers, CMake files, tools, shared libraries) must
# come from the packages above or what they depend on; fails naming the package otherwise.
deps-check: build test-deps
	@bash tools/deps-check.sh build "$(PACKAGES)" "$(TEST_PACKAGES)"

# AddressSanitizer, UndefinedBehaviorSanitizer (float-cast-overflow included, every finding
# fatal) and LeakSanitizer, over the whole suite. FINWORLD_SANITIZED asks the tests for small worlds.
test-sanitize: test-deps
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DFINWORLD_SANITIZE=ON
	cmake --build build-asan -j $(JOBS)
	FINWORLD_SANITIZED=1 \
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=1 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitizers/lsan.supp:print_suppressions=0 \
	ctest --test-dir build-asan --output-on-failure -j $(JOBS)

# ThreadSanitizer over the threaded paths only (the thread pool, the field update and whole runs
# on several thread counts, finworld-batch --threads), on small worlds; any report fails its test.
# The runtime (libtsan2) comes with g++.
test-threads: test-deps
	cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFINWORLD_TSAN=ON
	cmake --build build-tsan -j $(JOBS) --target test_threads
	# Without address randomisation: the sanitizer's runtime cannot start on
	# kernels that randomise more address bits than it expects.
	FINWORLD_SANITIZED=1 \
	TSAN_OPTIONS=halt_on_error=1:exitcode=66:second_deadlock_stack=1 \
	setarch $$(uname -m) -R ctest --test-dir build-tsan -L threads --no-tests=error --output-on-failure -j $(JOBS)

# libFuzzer targets (clang), each run for FUZZ_SECONDS on its corpus: the
# seeds in tests/fuzz/corpus/<target>, the inputs found in build-fuzz/corpus.
# A finding stops the run and is left as build-fuzz/crash-* (or leak-*,
# timeout-*). Not part of CI.
FUZZ_PACKAGES := clang libclang-rt-14-dev
FUZZ_SECONDS ?= 60
FUZZ_TARGETS := fuzz_app_command_line fuzz_batch_command_line fuzz_batch_set fuzz_batch_checkpoint fuzz_geometry_file fuzz_probe_conversions

fuzz-deps: deps
	@bash tools/install-missing.sh $(FUZZ_PACKAGES)

fuzz: fuzz-deps
	cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DFINWORLD_FUZZ=ON
	cmake --build build-fuzz -j $(JOBS) --target finworld_fuzz_targets
	@for t in $(FUZZ_TARGETS); do \
	  case $$t in *command_line) dict=command_line;; *geometry*) dict=geometry;; *) dict=numbers;; esac; \
	  mkdir -p build-fuzz/corpus/$$t; \
	  echo "== $$t ($(FUZZ_SECONDS) s)"; \
	  ./build-fuzz/tests/fuzz/$$t -max_total_time=$(FUZZ_SECONDS) -timeout=10 -close_fd_mask=3 \
	    -dict=tests/fuzz/$$dict.dict -artifact_prefix=build-fuzz/ -print_final_stats=1 \
	    build-fuzz/corpus/$$t tests/fuzz/corpus/$$t > build-fuzz/$$t.log 2>&1; status=$$?; \
	  grep -E '^(#[0-9]+[[:space:]]+DONE|stat::number_of_executed_units|==[0-9]+==|SUMMARY|artifact|property failed)' build-fuzz/$$t.log; \
	  [ $$status -eq 0 ] || { echo "$$t: finding, the whole report is in build-fuzz/$$t.log"; exit 1; }; \
	done

bench: build
	./build/finworld-bench

clean:
	rm -rf build build-asan build-tsan build-fuzz
