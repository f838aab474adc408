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
MAKEFLAGS += --no-print-directory

# Package times come from the last commit, so that the same source makes
# the same packages, wherever and whenever it is built.
SOURCE_DATE_EPOCH ?= $(shell git log -1 --format=%ct 2>/dev/null)
ifneq ($(SOURCE_DATE_EPOCH),)
export SOURCE_DATE_EPOCH
endif

# The Debian architectures packaged besides this machine's own (from the
# table in packaging/architectures), each with Debian's cross compiler for
# it. Each tool is asked for when the recipe that needs it runs, after
# scripts/deps has installed what was missing.
DEBARCH := $(shell dpkg --print-architecture 2>/dev/null)
ARCHTABLE := packaging/architectures
CROSSARCHES := $(filter-out $(DEBARCH),$(shell awk '!/^\#/ && NF { print $$1 }' $(ARCHTABLE)))
triplet = $(shell awk '$$1 == "$(1)" { print $$2 }' $(ARCHTABLE))
found = $(shell command -v $(1) 2>/dev/null)
DEBS = $(if $(call found,dpkg-buildflags),$(DEBARCH) \
	$(foreach a,$(CROSSARCHES),$(if $(call found,$(call triplet,$(a))-g++),$(a))))
HAVECROSS = $(call found,i686-w64-mingw32-g++-win32)
# A toolchain file is given only when a build folder is first configured.
toolchain = $(if $(wildcard $(1)/CMakeCache.txt),,-DCMAKE_TOOLCHAIN_FILE=$(2))

PREFIX ?= /usr/local

# DESTDIR and PREFIX reach the shell in single quotes and CMake as strings,
# so a space is fine; a quote, a backslash or a semicolon would break out
# of either, and such a value is refused before anything is built or
# installed.
UNSAFE := ' " \ ;
unsafein = $(strip $(foreach c,$(UNSAFE),$(findstring $(c),$(1))))
refuseplace = $(foreach v,DESTDIR PREFIX,$(if $(call unsafein,$($(v))),$(error $(v)=$($(v)) \
	is refused: it holds $(call unsafein,$($(v))), which make install cannot pass on)))

.PHONY: all build run test deps clean picture win32 winzip bench package debs installbuild \
	install uninstall zip tarballs

# make alone builds what make install installs, so that an install as
# root afterwards finds it current and writes nothing in the build.
all: installbuild

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON $(CMAKEFLAGS)
	cmake --build $(BUILD) -j $(JOBS)

# Only what the clock itself needs is installed and built; the screen is
# cleared here, not by the clock, so that the dial stands alone. make has
# nothing to add to the clock's ending: Ctrl+C is no error, and where
# something went wrong the clock says so itself. So its ending is ignored,
# silently (-s), and make's own words stay off the screen; make run then
# ends with the status of a Ctrl+C, or 0.
ifeq ($(MAKECMDGOALS),run)
MAKEFLAGS += -s
endif
run:
	@scripts/deps --build
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF $(CMAKEFLAGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target bcdclock >/dev/null
	@printf '\033[H\033[2J'
	@-exec ./$(BUILD)/bcdclock

deps:
	scripts/deps

# One step after the other, whatever -j says: the tools first, then the
# builds that need them. It ends, failing or not, with one line of how
# many tests passed, failed and were skipped, and why each was skipped
# (no root, a tool that could not be installed); where a step before the
# tests fails, that line says no test ran. LABELS=unix runs only
# the suites of the Unix program this build makes (ctest's labels, set in
# tests/CMakeLists.txt), and builds no package for the others.
SKIPPED = $(BUILD)/Testing/skipped.txt
TESTLOG = $(BUILD)/Testing/ctest.log
LABELS ?=
CTEST = ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) $(if $(LABELS),-L '$(LABELS)')
test:
	@scripts/deps && $(MAKE) build && \
		$(if $(LABELS),:,$(MAKE) debs && $(MAKE) tarballs && $(MAKE) winzip) || \
		{ echo "make test: 0 passed, 0 failed, 0 skipped: a step before the tests failed (above), so no test ran"; exit 1; }
	@rm -f $(SKIPPED) $(TESTLOG)
	@echo $(CTEST)
	@$(CTEST) -O $(TESTLOG); status=$$?; tests/scripts/summary.sh $(TESTLOG) $(SKIPPED); exit $$status

win32:
	cmake -S . -B build-win32 $(call toolchain,build-win32,cmake/mingw-w64-i686.cmake) \
		-DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON $(WERROR)
	cmake --build build-win32 -j $(JOBS)

# The packages users install, in dist/: a Debian package for this machine's
# architecture and for each one whose cross compiler is installed, each
# built with Debian's hardening flags for its architecture; where rpmbuild
# is installed, an RPM from the amd64 and the arm64 builds; and, where the
# Windows cross compiler is installed, the zip of the program that make
# win32 built and the tests ran. What they are built with is installed
# first, where it is missing (scripts/deps --package says what). Last,
# every file in dist/ is named, one a line.
package:
	@scripts/deps --package
	@$(MAKE) debs
	@$(MAKE) tarballs
	@$(MAKE) winzip
	@set -- $$(cd dist 2>/dev/null && LC_ALL=C ls); \
	if [ $$# = 0 ]; then echo "make package: dist/ is empty: no package was made"; \
	else echo "make package: dist/ holds $$# file$$([ $$# = 1 ] || echo s):"; printf '  dist/%s\n' "$$@"; fi

debs: $(addprefix deb-,$(DEBS))
	@:

zip: win32
	cd build-win32 && cpack

# The zip where the Windows cross compiler is installed; asked for here, in
# a make of its own, after scripts/deps has run.
winzip:
	@$(if $(HAVECROSS),$(MAKE) zip,echo "make: no Windows cross compiler: no Windows program")

BUILDFLAGS = DEB_HOST_ARCH=$* DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get
deb-%:
	cmake -S . -B build-deb-$* \
		$(if $(filter $*,$(DEBARCH)),,$(call toolchain,build-deb-$*,cmake/linux-cross.cmake) -DCROSS_ARCH=$*) \
		-DCMAKE_BUILD_TYPE=None -DBUILD_TESTING=OFF -DCMAKE_INSTALL_PREFIX=/usr $(WERROR) \
		-DCMAKE_CXX_FLAGS="$$($(BUILDFLAGS) CPPFLAGS) $$($(BUILDFLAGS) CXXFLAGS)" \
		-DCMAKE_EXE_LINKER_FLAGS="$$($(BUILDFLAGS) LDFLAGS)"
	cmake --build build-deb-$* -j $(JOBS)
	cd build-deb-$* && DEB_HOST_ARCH=$* cpack

# The static programs for any Linux, one archive for each architecture of
# STATICARCHES whose compiler is installed, in dist/
# (bcdclock-VERSION-linux-x86_64.tar.gz and the others): linked with
# glibc, built with the flags of that architecture's Debian package.
STATICARCHES := amd64 arm64 armhf
tarballs: $(addprefix tarball-,$(filter $(STATICARCHES),$(DEBS)))
	@:

tarball-%:
	cmake -S . -B build-static-$* \
		$(if $(filter $*,$(DEBARCH)),,$(call toolchain,build-static-$*,cmake/linux-cross.cmake) -DCROSS_ARCH=$*) \
		-DCMAKE_BUILD_TYPE=None -DBUILD_TESTING=OFF -DBCDCLOCK_STATIC=ON $(WERROR) \
		-DCMAKE_CXX_FLAGS="$$($(BUILDFLAGS) CPPFLAGS) $$($(BUILDFLAGS) CXXFLAGS)" \
		-DCMAKE_EXE_LINKER_FLAGS="$$($(BUILDFLAGS) LDFLAGS)"
	cmake --build build-static-$* -j $(JOBS) --target tarball

# The program and its man page for systems without the packages, under
# PREFIX and inside DESTDIR when given, built with the tools that are
# there: a missing one is named, and nothing is installed. Each place
# (DESTDIR and PREFIX) has a manifest of its own of what its installs put
# there, failed ones too, and uninstall removes what that one lists
# (cmake/install.cmake). The build folder is one of its own for each build
# (compiler, sanitizers), so that changing them starts it afresh; it is
# configured again only when PREFIX changes.
INSTALLBUILD = $(BUILD)-install
PLACE = -DBUILD='$(INSTALLBUILD)' -DDESTDIR='$(DESTDIR)' -DPREFIX='$(PREFIX)' -P cmake/install.cmake
installbuild:
	@:$(refuseplace)
	@scripts/deps --check
	@grep -qsxF 'CMAKE_INSTALL_PREFIX:PATH=$(PREFIX)' '$(INSTALLBUILD)/CMakeCache.txt' || \
		cmake -S . -B '$(INSTALLBUILD)' -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
		'-DCMAKE_INSTALL_PREFIX=$(PREFIX)' $(CMAKEFLAGS)
	cmake --build '$(INSTALLBUILD)' -j $(JOBS)

install: installbuild
	@cmake -DACTION=install $(PLACE)

uninstall:
	@:$(refuseplace)
	@cmake -DACTION=uninstall $(PLACE)

# Running costs of the release build; BENCH_SECONDS sets how long its
# first run lasts. Only the clock and the benchmark, and what they need,
# are installed and built for it; the Windows program is measured where
# make win32 has built it.
BENCH_SECONDS ?= 20
bench:
	@scripts/deps --bench
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON $(CMAKEFLAGS)
	cmake --build $(BUILD) -j $(JOBS) --target bench
	./$(BUILD)/bench/bench $(BENCH_SECONDS)

# Every build folder this Makefile makes, the install builds among them,
# and dist/, the packages.
# What root wrote there (a build made by sudo make install before make
# ran) only root can remove: make clean then names the folders left, each
# once, in one line with what removes them, in place of rm's line for
# each file.
clean:
	@left=; for d in $(sort build $(wildcard build-*) $(BUILD) $(INSTALLBUILD) dist); do \
		rm -rf "$$d" 2>/dev/null || left="$$left $$d"; done; \
	[ -z "$$left" ] && exit 0; \
	if [ -n "$$(find $$left -user 0 -print -quit 2>/dev/null)" ]; then \
		echo "make clean: root's files (from sudo make install) are left in$$left;" \
			"sudo make clean removes them" >&2; \
	else rm -rf $$left; fi; exit 1

# The README's picture, captured from the running clock in the test terminal.
picture: build
	./$(BUILD)/tests/programs/capture/capture > docs/dial.svg
