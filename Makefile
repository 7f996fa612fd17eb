# Thin driver over CMake: `make` builds everything, `make test` builds and runs every test.
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
# SANITIZE=1: the CI build, every test under AddressSanitizer and UndefinedBehaviorSanitizer.
ifeq ($(SANITIZE),1)
BUILD ?= build-san
CMAKE_FLAGS += -DTAVIK_SANITIZE=ON
else
BUILD ?= build
endif

.PHONY: all test clean fuzz install

all: $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)
	@echo "built:"; for f in $(BUILD)/tavik $(BUILD)/tavik-sim $(BUILD)/rawi2c $(BUILD)/tavik_tests $(BUILD)/libtavik_core.a; do [ -e $$f ] && echo "  $$f"; done; true

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug $(CMAKE_FLAGS)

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
	rm -rf build build-san build-fuzz
