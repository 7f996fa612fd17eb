# Thin driver over CMake: `make` builds everything, `make test` builds and runs every test.
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
# The programs are built optimised with debug information; DEBUG=1 builds without optimisation
# into build-debug. SANITIZE=1: the CI build, every test under AddressSanitizer and
# UndefinedBehaviorSanitizer, unoptimised.
ifeq ($(SANITIZE),1)
BUILD ?= build-san
BUILD_TYPE ?= Debug
CMAKE_FLAGS += -DTAVIK_SANITIZE=ON
else ifeq ($(DEBUG),1)
BUILD ?= build-debug
BUILD_TYPE ?= Debug
else
BUILD ?= build
BUILD_TYPE ?= RelWithDebInfo
endif

.PHONY: all test clean fuzz install

# A build folder configured with another build type (an older unoptimised build/) is
# configured again. The programs come first, so `build/tavik` is ready while the tests, most
# of the build, are still compiling.
all: $(BUILD)/build.ninja
	@grep -qx 'CMAKE_BUILD_TYPE:STRING=$(BUILD_TYPE)' $(BUILD)/CMakeCache.txt || \
	  cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) >/dev/null
	cmake --build $(BUILD) -j $(JOBS) --target programs
	@echo "built:"; for f in $(BUILD)/tavik $(BUILD)/tavik-sim $(BUILD)/rawi2c; do [ -e $$f ] && echo "  $$f"; done; true
	cmake --build $(BUILD) -j $(JOBS)
	@echo "built:"; for f in $(BUILD)/tavik_tests $(BUILD)/libtavik_core.a; do [ -e $$f ] && echo "  $$f"; done; true

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_FLAGS)

# GoogleTest may have been installed since the build folder was configured: look again once.
test: all
	@grep -q '^TAVIK_HAVE_GTEST:INTERNAL=ON' $(BUILD)/CMakeCache.txt || cmake $(BUILD) >/dev/null
	@grep -q '^TAVIK_HAVE_GTEST:INTERNAL=ON' $(BUILD)/CMakeCache.txt || { \
	  echo "make test: GoogleTest and GoogleMock are needed for the tests (Debian: apt-get install libgtest-dev libgmock-dev)" >&2; exit 1; }
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# Installs the programs (tavik and rawi2c) under $(DESTDIR)$(PREFIX)/bin.
PREFIX ?= /usr/local
install: all
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

fuzz:
	cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DTAVIK_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build build-fuzz -j $(JOBS) --target fuzzers

clean:
	rm -rf build build-debug build-san build-fuzz
