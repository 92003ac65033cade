# Two commands do all the set-up on a fresh Debian machine:
#   make run   builds Vorn and starts it
#   make test  builds everything and runs every test headless
BUILD    ?= build
TYPE     ?= RelWithDebInfo
SANITIZE ?= 0
JOBS     ?= $(shell nproc)
CMAKE_FLAGS ?=

# make test SANITIZE=1: the whole suite built with AddressSanitizer and
# UndefinedBehaviorSanitizer in build-sanitize; the first error fails its test. Leaks
# inside the platform's own libraries are listed in scripts/lsan-suppressions.txt.
ifeq ($(SANITIZE),1)
  BUILD := build-sanitize
  CMAKE_FLAGS += -DVORN_SANITIZE=ON
  export ASAN_OPTIONS ?= detect_leaks=1:check_initialization_order=1:detect_stack_use_after_return=1
  export UBSAN_OPTIONS ?= print_stacktrace=1:halt_on_error=1
  export LSAN_OPTIONS ?= suppressions=$(CURDIR)/scripts/lsan-suppressions.txt
endif

.PHONY: all deps configure build run test package bench fuzz clean format

all: build

deps:
	@bash scripts/install-deps.sh

$(BUILD)/CMakeCache.txt: | deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=$(TYPE) $(CMAKE_FLAGS)

configure: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=$(TYPE) $(CMAKE_FLAGS)

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

run: build
	@bash scripts/run.sh $(BUILD)

test: build
	QT_QPA_PLATFORM=offscreen ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The Debian package, build/vorn_<version>_<arch>.deb: apt install ./build/vorn_*.deb
package: build
	cd $(BUILD) && cpack -G DEB

bench: build
	@bash scripts/bench.sh $(BUILD)

fuzz: deps
	@bash scripts/fuzz.sh

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf build build-sanitize build-fuzz
