# The two commands of the README, and a few more. Each target installs what
# it needs first (scripts/install-deps.sh does nothing when all is there).
#
#   make run [FILE=in.422] [OUT=out.png] [ARGS="--width 1000 --height 600"]
#   make test [SANITIZE=OFF]     SANITIZE=OFF leaves out the sanitized half
#   make install
#   make bench [BENCH_ROUNDS=5]   figures for docs/performance.md (not CI)

MAKEFLAGS += --no-print-directory

BUILD_DIR ?= build
JOBS ?= $(shell nproc)
FILE ?=
OUT ?=
ARGS ?=
# ON also builds the AddressSanitizer + UBSan copy and runs the tests
# against it (ctest -L asan); OFF builds and runs only the normal half.
SANITIZE ?= ON

SAMPLE_DIR := $(BUILD_DIR)/sample
SAMPLE_PPM := $(SAMPLE_DIR)/pattern-3840x2160.ppm
SAMPLE := $(SAMPLE_DIR)/hires-2x2-1920x1080.422
PLUGIN := $(BUILD_DIR)/plug-ins/file-raw-yuv-422

BENCH_BUILD_DIR ?= build-bench
BENCH_OUT ?= out/bench
BENCH_ROUNDS ?= 5
BENCH_PLOT ?= docs/performance-load.png

.PHONY: all deps build run test install bench clean

all: build

deps:
	@scripts/install-deps.sh

build: deps
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DRAWYUV_SANITIZE=$(SANITIZE) > /dev/null
	@cmake --build $(BUILD_DIR) -j $(JOBS)

# The sample: a synthetic colour pattern of 3840 × 2160, written by the
# plug-in's own writer as a HiRes 2 × 2 matrix of 1920 × 1080 sub-images.
$(SAMPLE): | build
	@mkdir -p $(SAMPLE_DIR)
	@$(BUILD_DIR)/yuv422-pattern 3840 2160 $(SAMPLE_PPM)
	@tools/yuv422-convert --plugin $(PLUGIN) --encode --matrix 2x2 -o $@ $(SAMPLE_PPM) > /dev/null
	@echo "Made the sample $@"

ifeq ($(FILE),)
run: build $(SAMPLE)
	@tools/yuv422-convert --plugin $(PLUGIN) -o $(if $(OUT),$(OUT),out/hires-2x2-1920x1080.png) $(ARGS) $(SAMPLE)
else
run: build
	@tools/yuv422-convert --plugin $(PLUGIN) $(if $(OUT),-o $(OUT)) $(ARGS) $(FILE)
endif

test: build
	@ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

install: build
	gimptool-2.0 --install-bin $(PLUGIN)

# Benchmarks, in a build folder of their own so that `make test` never
# builds or runs them: the row codec alone, then whole loads in a real
# gimp-console beside GIMP's PPM load and a no-file ceiling. Figures go to
# $(BENCH_OUT), the chart to $(BENCH_PLOT). Takes a few minutes.
bench:
	@scripts/install-deps.sh bench
	@cmake -S . -B $(BENCH_BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DRAWYUV_BUILD_BENCH=ON -DRAWYUV_BUILD_TESTS=OFF -DRAWYUV_SANITIZE=OFF > /dev/null
	@cmake --build $(BENCH_BUILD_DIR) -j $(JOBS)
	@mkdir -p $(BENCH_OUT)
	@echo "Row codec, one thread ..."
	@$(BENCH_BUILD_DIR)/bench/row_codec_bench > $(BENCH_OUT)/row-codec.txt
	@grep -v '^RESULT' $(BENCH_OUT)/row-codec.txt
	@bench/gimp/gimp_load_bench.sh --build $(BENCH_BUILD_DIR) --out $(BENCH_OUT) \
	  --rounds $(BENCH_ROUNDS) --plot $(BENCH_PLOT)
	@echo "Figures in $(BENCH_OUT)/, chart $(BENCH_PLOT)"

clean:
	rm -rf $(BUILD_DIR) $(BENCH_BUILD_DIR) out
