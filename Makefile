# The two commands of the README, and a few more. Each target installs what
# it needs first (scripts/install-deps.sh does nothing when all is there).
#
#   make run [FILE=in.422] [OUT=out.png] [ARGS="--width 1000 --height 600"]
#   make test [SANITIZE=OFF] [GIMP3=OFF]   OFF leaves out the sanitized half, the GIMP 3 half
#   make install [PREFIX=/usr/local]   the plug-ins into your GIMPs, the desktop's part under PREFIX
#   make bench [BENCH_ROUNDS=5]   figures for docs/performance.md (not CI)
#   make fuzz [FUZZ_SECONDS=60] [FUZZ_PARALLEL=1]   libFuzzer runs (not CI)
#   make soak [SOAK_ARGS=...]     500 loads and 500 saves in one GIMP run, memory figures
#   make valgrind                 leak check of load, save and the dialogs under memcheck
#   make deb                      the Debian packages, Debian 12 and 13, into out/deb/
#   make package-test             those packages built and checked in clean systems

MAKEFLAGS += --no-print-directory

BUILD_DIR ?= build
JOBS ?= $(shell nproc)
FILE ?=
OUT ?=
ARGS ?=
# ON also builds the AddressSanitizer + UBSan copy and runs the tests
# against it (ctest -L asan); OFF builds and runs only the normal half.
SANITIZE ?= ON
# ON also runs the GIMP tests against GIMP 3: on a machine without it, in
# the Debian 13 chroot of scripts/gimp3-chroot.sh, made (once, cached) and
# used by the test gimp3.plugin, which builds the GIMP 3 plug-in there into
# $(GIMP3_BUILD_DIR), where `make install` finds it too.
GIMP3 ?= ON

SAMPLE_DIR := $(BUILD_DIR)/sample
SAMPLE_PPM := $(SAMPLE_DIR)/pattern-3840x2160.ppm
SAMPLE := $(SAMPLE_DIR)/hires-2x2-1920x1080.422
PLUGIN := $(BUILD_DIR)/plug-ins/file-raw-yuv-422

INSTALL_BUILD_DIR ?= build-install
# Where `make install` puts the thumbnailer, the MIME type and the desktop
# entries (root for /usr/local; GNOME's thumbnail factory sees /usr only).
PREFIX ?= /usr/local
GIMP3_BUILD_DIR ?= build-gimp3

BENCH_BUILD_DIR ?= build-bench
# The GIMP 3 plug-in and the GIMP 3 bench's ceiling plug-in, for make bench only.
GIMP3_BENCH_BUILD_DIR ?= build-bench-gimp3
BENCH_OUT ?= out/bench
BENCH_ROUNDS ?= 5
BENCH_PLOT ?= docs/performance-load.png

FUZZ_BUILD_DIR ?= build-fuzz
FUZZ_OUT ?= out/fuzz
FUZZ_SECONDS ?= 60
FUZZ_PARALLEL ?= 1
FUZZ_TARGETS ?= fuzz_guess_geometry fuzz_row_codec fuzz_decode fuzz_preview fuzz_thumbnail \
  fuzz_read_picture fuzz_glycin_stream fuzz_glycin_call fuzz_pixbuf_loader fuzz_qt_handler

VALGRIND_BUILD_DIR ?= build-valgrind
VALGRIND_OUT ?= out/valgrind
SOAK_ARGS ?=

.PHONY: all deps build run test install bench fuzz soak valgrind deb package-test clean

all: build

deps:
	@scripts/install-deps.sh

build: deps
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DRAWYUV_SANITIZE=$(SANITIZE) \
	  -DRAWYUV_TEST_GIMP3=$(GIMP3) -DRAWYUV_GIMP3_BUILD_DIR=$(abspath $(GIMP3_BUILD_DIR)) > /dev/null
	@cmake --build $(BUILD_DIR) -j $(JOBS)

# The sample: a synthetic colour pattern of 3840 × 2160, written by the
# plug-in's own writer as a HiRes 2 × 2 matrix of 1920 × 1080 sub-images.
$(SAMPLE): | build
	@mkdir -p $(SAMPLE_DIR)
	@$(BUILD_DIR)/yuv422-pattern 3840 2160 $(SAMPLE_PPM)
	@$(BUILD_DIR)/yuv422-convert --encode --matrix 2x2 -o $@ $(SAMPLE_PPM) > /dev/null
	@echo "Made the sample $@"

# Through GIMP and the plug-in (the converter's GIMP engine, --gimp
# newest): the converter chooses the newest GIMP that has this build's
# plug-in, GIMP 3 where it is built (natively, or in this project's
# chroot, once made, where make builds it first), else GIMP 2.10; --gimp
# 2|3 in ARGS chooses. FILE and OUT reach the tool from the environment,
# where make puts them, so that any name works.
RUN_GIMP3_BUILD := if ! command -v gimp-console-3.0 > /dev/null && \
	  { [ "$$(id -u)" -eq 0 ] || sudo -n true 2> /dev/null; } && \
	  [ -x "$$(scripts/gimp3-chroot.sh path)/usr/bin/gimp-console-3.0" ]; then \
	  scripts/gimp3-chroot.sh build . $(GIMP3_BUILD_DIR) > /dev/null; fi
ifeq ($(FILE),)
run: build $(SAMPLE)
	@$(RUN_GIMP3_BUILD)
	@$(BUILD_DIR)/yuv422-convert --gimp newest -o "$${OUT:-out/hires-2x2-1920x1080.png}" $(ARGS) -- $(SAMPLE)
else
run: build
	@$(RUN_GIMP3_BUILD)
	@$(BUILD_DIR)/yuv422-convert --gimp newest $(if $(OUT),-o "$$OUT") $(ARGS) -- "$$FILE"
endif

# After the tests, how many were skipped and why (scripts/test-skips.py).
test: build
	@ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS) \
	  --output-junit $(abspath $(BUILD_DIR))/ctest-results.xml; status=$$?; \
	  scripts/test-skips.py $(BUILD_DIR)/ctest-results.xml; exit $$status

# Into every GIMP whose development files are here (GIMP 2.10, GIMP 3),
# from a build folder of its own without tests; on a machine without
# libgimp-3.0, the chroot's GIMP 3 build in $(GIMP3_BUILD_DIR), if made.
# Then the desktop's part under $(PREFIX), with its databases updated where
# their tools are, and the image viewers' loaders where the viewers look
# (the system's gdk-pixbuf and Qt folders, whatever the PREFIX). A GIMP
# that never ran gets its own first start first.
install:
	@pkg-config --exists gimp-2.0 || pkg-config --exists gimp-3.0 || scripts/install-deps.sh
	@scripts/install-plugins.sh $(INSTALL_BUILD_DIR) $(GIMP3_BUILD_DIR)
	@scripts/install-desktop.sh $(INSTALL_BUILD_DIR) $(PREFIX)
	@scripts/install-viewers.sh $(INSTALL_BUILD_DIR)

# Benchmarks, in a build folder of their own so that `make test` never
# builds or runs them: the row codec alone, then whole loads in a real
# gimp-console beside GIMP's PPM load and a no-file ceiling, then the batch
# converter beside FFmpeg, the GIMP 3 loads beside GIMP 3's PPM load and a
# no-file ceiling where GIMP 3 or its chroot is here, and the thumbnails
# beside full loads and gdk-pixbuf-thumbnailer, the image viewers' loads
# (gdk-pixbuf, Qt) beside their JPEG loads, then glycin's loader beside
# glycin's JPEG loader in a Debian 13 system. Figures go to
# $(BENCH_OUT), the chart to $(BENCH_PLOT). Takes a few minutes.
bench:
	@scripts/install-deps.sh bench
	@cmake -S . -B $(BENCH_BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DRAWYUV_BUILD_BENCH=ON -DRAWYUV_BUILD_TESTS=OFF -DRAWYUV_SANITIZE=OFF > /dev/null
	@cmake --build $(BENCH_BUILD_DIR) -j $(JOBS)
	@mkdir -p $(BENCH_OUT)
	@echo "Row codec, one thread ..."
	@$(BENCH_BUILD_DIR)/bench/row_codec_bench > $(BENCH_OUT)/row-codec.txt
	@grep -v '^RESULT' $(BENCH_OUT)/row-codec.txt
	@echo "PNG writer beside FFmpeg ..."
	@$(BENCH_BUILD_DIR)/bench/pictures/png_writer_bench --rounds $(BENCH_ROUNDS) --levels \
	  > $(BENCH_OUT)/png-writer.txt
	@cat $(BENCH_OUT)/png-writer.txt
	@bench/gimp/gimp_load_bench.sh --build $(BENCH_BUILD_DIR) --out $(BENCH_OUT) \
	  --rounds $(BENCH_ROUNDS) --plot $(BENCH_PLOT)
	@bench/convert/convert_bench.sh --build $(BENCH_BUILD_DIR) --out $(BENCH_OUT) --rounds $(BENCH_ROUNDS)
	@if pkg-config --exists gimp-3.0; then \
	  cmake -S . -B $(GIMP3_BENCH_BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DRAWYUV_BUILD_BENCH=ON -DRAWYUV_BUILD_TESTS=OFF -DRAWYUV_SANITIZE=OFF > /dev/null && \
	  cmake --build $(GIMP3_BENCH_BUILD_DIR) -j $(JOBS) --target file-raw-yuv-422-gimp3 bench-raw-yuv-422-ceiling-gimp3 yuv422-pattern \
	    glycin-raw-yuv-422 > /dev/null; \
	elif [ -d "$$(scripts/gimp3-chroot.sh path)" ]; then \
	  scripts/gimp3-chroot.sh build $(CURDIR) $(abspath $(GIMP3_BENCH_BUILD_DIR)) -DRAWYUV_BUILD_BENCH=ON > /dev/null; \
	else echo "No GIMP 3 here nor its chroot (scripts/gimp3-chroot.sh ensure): GIMP 3 loads not measured"; exit 0; fi && \
	bench/gimp3/gimp3_load_bench.sh --build $(GIMP3_BENCH_BUILD_DIR) --out $(BENCH_OUT)/gimp3 --rounds $(BENCH_ROUNDS)
	@bench/thumbnail/thumbnail_bench.sh --build $(BENCH_BUILD_DIR) --out $(BENCH_OUT) --rounds $(BENCH_ROUNDS) \
	  $$([ -x $(GIMP3_BENCH_BUILD_DIR)/plug-ins3/file-raw-yuv-422 ] && echo --gimp3-build $(GIMP3_BENCH_BUILD_DIR))
	@if [ -x $(GIMP3_BENCH_BUILD_DIR)/src/viewers/glycin/glycin-raw-yuv-422 ]; then \
	  bench/glycin/glycin_bench.sh --build $(GIMP3_BENCH_BUILD_DIR) --inputs $(BENCH_BUILD_DIR) \
	    --out $(BENCH_OUT) --rounds $(BENCH_ROUNDS); \
	else echo "No Debian 13 build of glycin's loader: glycin's loads not measured"; fi
	@bench/viewers/viewer_bench.sh --build $(BENCH_BUILD_DIR) --out $(BENCH_OUT) --rounds $(BENCH_ROUNDS)
	@echo "Figures in $(BENCH_OUT)/, chart $(BENCH_PLOT)"

# The libFuzzer targets under AddressSanitizer and UBSan, built by clang 14
# in a folder of their own (no plug-in, no tests there), each run for
# FUZZ_SECONDS from the seeds in fuzz/corpus/<target> into a scratch corpus
# under $(FUZZ_OUT), FUZZ_PARALLEL at a time. Fails when a target finds a
# fault; the input that shows it is left in $(FUZZ_OUT)/artifacts/<target>/.
fuzz:
	@scripts/install-deps.sh fuzz
	@cmake -S . -B $(FUZZ_BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_COMPILER=clang++-14 -DRAWYUV_BUILD_FUZZ=ON -DRAWYUV_BUILD_TESTS=OFF > /dev/null
	@cmake --build $(FUZZ_BUILD_DIR) --target fuzzers -j $(JOBS)
	@scripts/run-fuzzers.sh --build $(FUZZ_BUILD_DIR) --out $(FUZZ_OUT) \
	  --seconds $(FUZZ_SECONDS) --parallel $(FUZZ_PARALLEL) $(FUZZ_TARGETS)

# The soak (not part of `make test`, a few minutes): 500 loads and 500
# saves of mixed geometries in ONE gimp-console run, every result checked,
# with GIMP's memory and the plug-in processes' peaks at the start and the
# end. SOAK_ARGS e.g. "--loads 1000 --saves 1000 --check-every 5".
soak: build
	@scripts/install-deps.sh soak
	@$(BUILD_DIR)/tests/soak/rawyuv_soak $(SOAK_ARGS)

# The plug-in under valgrind's memcheck through GIMP's debug wrapper, for the
# GIMP integration and dialog tests; a build of its own with debug
# information, so that stacks name source lines. Logs and the summary go to
# $(VALGRIND_OUT). Takes several minutes.
valgrind:
	@scripts/install-deps.sh valgrind
	@cmake -S . -B $(VALGRIND_BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRAWYUV_SANITIZE=OFF > /dev/null
	@cmake --build $(VALGRIND_BUILD_DIR) -j $(JOBS)
	@tests/valgrind/leak_check.sh --build $(VALGRIND_BUILD_DIR) --out $(VALGRIND_OUT)

# The Debian packages (docs/packaging.md): gimp-plugin-raw-yuv-422 for
# Debian 12 (GIMP 2.10), built here, and for Debian 13 (GIMP 3), built in
# an overlay of the GIMP 3 chroot, into out/deb/bookworm/ and out/deb/trixie/,
# each checked by its Debian's lintian. package-test builds them again
# and installs, uses and purges each in a clean system of its Debian (make
# test runs the same tests, ctest -L package).
deb: deps
	@scripts/make-deb.sh --out out/deb

package-test: build
	@ctest --test-dir $(BUILD_DIR) -L package --output-on-failure

clean:
	rm -rf $(BUILD_DIR) $(BENCH_BUILD_DIR) $(FUZZ_BUILD_DIR) $(VALGRIND_BUILD_DIR) \
	  $(INSTALL_BUILD_DIR) $(GIMP3_BUILD_DIR) $(GIMP3_BUILD_DIR)-asan $(GIMP3_BENCH_BUILD_DIR) out
