# zorfr: `make` builds everything, `make test` runs every test, `make demo` shows the driver at work,
# `make dist` packs what a Windows user is handed, `make truth` holds zorfr-cli's readings against the truth.
# Each target first installs what is missing on a Debian machine (scripts/setup.sh).
BUILD  := build
NATIVE := $(BUILD)/native
JOBS   ?= $(shell nproc)

CROSS_FLAGS  := -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DCMAKE_BUILD_TYPE=MinSizeRel \
                -DZORFR_NATIVE_DIR=$(abspath $(NATIVE))
NATIVE_FLAGS := -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo

# The build says only what a person needs: configuring prints nothing unless something is wrong (its warnings
# and errors go to standard error), compiling a line per file it compiles, and a compiler's message shows
# whole. --no-warn-unused-cli: a configured folder already has its toolchain, and CMake would warn that the
# file was passed again. --no-print-directory: each make below CMake's would say where it goes and leaves.
configure = cmake -S . -B $(1) --no-warn-unused-cli $(2) >/dev/null
compile   = cmake --build $(1) -j$(JOBS) $(if $(2),--target $(2)) -- --no-print-directory

.PHONY: all setup build test demo dist fuzz soak truth bench clean

all: build

# Then the source packages of the gateway's libraries into the build folder, which the cross build compiles
# (cmake/debian_source.cmake finds each by the same file).
setup:
	@scripts/setup.sh
	@scripts/debian-source.sh libmodbus $(BUILD)/third_party/libmodbus-src 'libmodbus-*/src/modbus.c'
	@scripts/debian-source.sh mosquitto $(BUILD)/third_party/mosquitto-src 'mosquitto-*/lib/mosquitto.c'
	@scripts/debian-source.sh civetweb $(BUILD)/third_party/civetweb-src 'civetweb-*/src/civetweb.c' \
	    scripts/civetweb-poll.patch

build: setup
	@$(call configure,$(NATIVE),$(NATIVE_FLAGS))
	@$(call compile,$(NATIVE))
	@$(call configure,$(BUILD),$(CROSS_FLAGS))
	@$(call compile,$(BUILD))

# On a terminal --progress keeps the passing tests to one line that it rewrites; a failure's output and the
# summary stay. (From inside the folder: --test-dir would print a line saying ctest goes there.)
test: build
	@cd $(BUILD) && ctest --output-on-failure --progress --no-label-summary -j$(JOBS)

demo: build
	@scripts/demo.sh $(BUILD)

# The package for Windows users: build/dist/zorfr-<version>-win32.zip (dist/pack.sh); only the cross build.
dist: setup
	@$(call configure,$(BUILD),$(CROSS_FLAGS))
	@$(call compile,$(BUILD),dist)

# FUZZ_SECONDS per target (default 120); new corpus entries and findings go to $(NATIVE)/fuzz.
fuzz: setup
	@$(call configure,$(NATIVE),$(NATIVE_FLAGS))
	@$(call compile,$(NATIVE))
	tests/fuzz/run_fuzz.sh $(or $(FUZZ_SECONDS),120) $(NATIVE)/bin/fuzz tests/fuzz/corpus $(NATIVE)/fuzz

# Figures of a request's cost against the line's limits (not a test); BENCH_RUNS per figure (default 21).
# Then the gateway's: a read from its cache against a bare libmodbus server, its round against the driver's,
# and a full line's round (99 panels) with and without scan classes; then zorfr-cli's: a poll's round with a
# dead panel, and a full scan; then what the truth of zorfr-cli's readings costs a poll.
bench: build
	tests/bench/run_bench.sh $(BUILD) $(NATIVE) $(if $(BENCH_RUNS),--runs $(BENCH_RUNS))
	tests/bench/gateway/gateway_bench.sh $(BUILD) $(NATIVE)
	tests/bench/gateway/full_line.sh $(BUILD) $(NATIVE)
	tests/bench/cli_line_costs.sh $(BUILD) $(NATIVE)
	tests/bench/mqtt/mqtt_bench.sh $(BUILD) $(NATIVE)
	tests/bench/truth/truth_price.sh $(BUILD) $(NATIVE)

# SOAK_REQUESTS requests (default 100,000) with injected faults, split over SOAK_PARTS processes of a pair
# of lines each (default three parts a core, as a part mostly waits on its lines, even with Wine emulated: at
# least 4, at most 24, as a part links eight of the prefix's COM numbers 20-250), in a Wine prefix and server of its
# own so that a ctest run beside it cannot end its server; SOAK_SEED repeats a run (with the same
# SOAK_REQUESTS and SOAK_PARTS). Each part's output and figures go to $(BUILD)/soak.
SOAK_PARTS ?= $(shell n=$$(( $$(nproc) * 3 )); echo $$(( n < 4 ? 4 : n > 24 ? 24 : n )))
soak: build
	WINEPREFIX=$(abspath $(BUILD))/soak-wine tests/soak/run_soak.sh --own-server --parts $(SOAK_PARTS) \
	    --requests $(or $(SOAK_REQUESTS),100000) $(if $(SOAK_SEED),--seed $(SOAK_SEED)) --out $(BUILD)/soak \
	    $(NATIVE)/bin/zorfr-sim $(BUILD)/tests/zorfr-soak.exe $(BUILD)/tests/zorfr-soak-report.exe --ticks 10
	tests/soak/gateway_soak.sh $(BUILD) $(NATIVE) $(if $(SOAK_GATEWAY_MINUTES),--minutes $(SOAK_GATEWAY_MINUTES))

# zorfr-cli's readings against what the simulator sent, over TRUTH_SEEDS seeds (default 12) of
# TRUTH_READINGS readings each (default 1000), TRUTH_JOBS side by side (default 4); the traces go to
# $(BUILD)/truth. Prints, per seed and in all, the readings shown good with a wrong value and the false alarms.
truth: build
	tests/cli/run_truth.sh $(BUILD) $(NATIVE) $(BUILD)/truth \
	    --seeds $$(seq -s, 101 $$((100 + $(or $(TRUTH_SEEDS),12)))) --readings $(or $(TRUTH_READINGS),1000) \
	    --jobs $(or $(TRUTH_JOBS),4)

clean:
	rm -rf $(BUILD)
