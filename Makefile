BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all deps configure build program run test clean robustness

all: build

deps:
	@scripts/install-deps

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

configure: deps $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# The program and what it runs (vqcmd, vqplaycheck, update, the game, plugins/), no test program.
program: configure
	cmake --build $(BUILD) -j $(JOBS) --target Velloquin

# Builds the program and starts it; without a graphical session scripts/start says so and ends
# with status 3 ("built, not started"), which make reports as its own error.
run: program
	@sh scripts/start $(BUILD)

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS) --timeout 600

clean:
	rm -rf $(BUILD)

# The robustness tests again, built with AddressSanitizer and UBSan in a folder of their own.
ASAN_BUILD ?= build-asan
robustness: deps
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVQ_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS) --target test_robustness
	cd $(ASAN_BUILD)/tests && QT_QPA_PLATFORM=offscreen \
	  ASAN_OPTIONS=detect_leaks=0:max_allocation_size_mb=1024:allocator_may_return_null=0 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ./test_robustness
