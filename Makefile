# The two everyday commands: `make run` starts the clock, `make test` sets up
# what is missing, builds and runs every test.
BUILD ?= build
WERROR := $(if $(filter true,$(CI)),-DBCDCLOCK_WERROR=ON)
CMAKEFLAGS ?=
CMAKEFLAGS += $(WERROR)
ifeq ($(SANITIZE),1)
BUILD := build-asan
CMAKEFLAGS += -DBCDCLOCK_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
endif
# make test COMPILER=clang: the whole suite on a build made with clang++.
ifeq ($(COMPILER),clang)
BUILD := $(BUILD)-clang
CMAKEFLAGS += -DCMAKE_CXX_COMPILER=clang++
endif
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# The Windows program is built, and tested under Wine, where the cross
# compiler is installed (scripts/deps --windows); the packages are made and
# tested where Debian's packaging tools are. Both are asked when the recipe
# runs, after scripts/deps has installed what was missing.
HAVECROSS = command -v i686-w64-mingw32-g++-win32 >/dev/null 2>&1
HAVEDPKG = command -v dpkg-buildflags >/dev/null 2>&1

.PHONY: all build run test deps clean picture win32 bench package

all: build

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON $(CMAKEFLAGS)
	cmake --build $(BUILD) -j $(JOBS)

# Only what the clock itself needs is installed and built; the screen is
# cleared here, not by the clock, so that the dial stands alone.
run:
	@scripts/deps --build
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF $(CMAKEFLAGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target bcdclock >/dev/null
	@printf '\033[H\033[2J'
	@exec ./$(BUILD)/bcdclock

deps:
	scripts/deps

win32:
	cmake -S . -B build-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake \
		-DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON $(WERROR)
	cmake --build build-win32 -j $(JOBS)

test: deps build
	@if $(HAVECROSS); then $(MAKE) --no-print-directory win32; fi
	@if $(HAVEDPKG); then $(MAKE) --no-print-directory package; fi
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The packages users install, in dist/: the Debian package, built with
# Debian's hardening flags, and, where the cross compiler is installed, the
# Windows zip of the program that make win32 built and the tests ran.
BUILDFLAGS = DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get
package: deps
	cmake -S . -B build-deb -DCMAKE_BUILD_TYPE=None -DBUILD_TESTING=OFF $(WERROR) \
		-DCMAKE_CXX_FLAGS="$$($(BUILDFLAGS) CPPFLAGS) $$($(BUILDFLAGS) CXXFLAGS)" \
		-DCMAKE_EXE_LINKER_FLAGS="$$($(BUILDFLAGS) LDFLAGS)"
	cmake --build build-deb -j $(JOBS)
	cd build-deb && cpack
	@if $(HAVECROSS); then $(MAKE) --no-print-directory win32 && cd build-win32 && cpack; fi

# Running costs of the release build; BENCH_SECONDS sets how long it runs.
BENCH_SECONDS ?= 20
bench: deps build
	./$(BUILD)/bench/bench $(BENCH_SECONDS)

clean:
	rm -rf build build-asan build-clang build-asan-clang build-win32 build-deb dist

# The README's picture, captured from the running clock in the test terminal.
picture: build
	./$(BUILD)/tests/capture > docs/dial.svg
