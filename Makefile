# Sorvex Self-Extractor: the two commands are `make demo` and `make test`.
# Both install what they need (setup), build both flavours and run.
SHELL := /bin/bash
JOBS ?= $(shell nproc)
NATIVE := build/native
WIN32 := build/win32
WIN64 := build/win64
BENCH := build/bench
FUZZ := build/fuzz
RELEASE := build/release
PREFIX ?= /usr/local

.PHONY: setup build native win32 win64 release install package test unit wine-test fuzz-smoke demo bench fuzz clean

setup:
	@tools/setup.sh

build: native win32 win64

native:
	@cmake -S . -B $(NATIVE) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSORVEX_SANITIZE=ON >/dev/null
	@cmake --build $(NATIVE) -j $(JOBS)

win32:
	@cmake -S . -B $(WIN32) -G Ninja -DCMAKE_BUILD_TYPE=MinSizeRel \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake >/dev/null
	@cmake --build $(WIN32) -j $(JOBS)

# The 64-bit twin of the stub (and of the test driver), from the same sources.
win64:
	@cmake -S . -B $(WIN64) -G Ninja -DCMAKE_BUILD_TYPE=MinSizeRel \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake >/dev/null
	@cmake --build $(WIN64) -j $(JOBS)

# The tools as shipped: optimised, without the sanitizers and the tests.
release:
	@cmake -S . -B $(RELEASE) -G Ninja -DCMAKE_BUILD_TYPE=Release -DSORVEX_SANITIZE=OFF \
	  -DSORVEX_TESTS=OFF >/dev/null
	@cmake --build $(RELEASE) -j $(JOBS) --target sorvex-build sorvex-run

# sorvex-build and sorvex-run in $(PREFIX)/bin, both stubs in
# $(PREFIX)/share/sorvex, the man pages; DESTDIR=... stages the install.
install: release win32 win64
	@cmake --install $(RELEASE) --prefix $(PREFIX) --strip

# A Debian package of the same files (prefix /usr), in build/release. Its
# file times are the last commit's (or SOURCE_DATE_EPOCH's), so that two
# builds of one commit give the same package.
SOURCE_DATE_EPOCH ?= $(shell git log -1 --format=%ct 2>/dev/null || echo 0)
package: release win32 win64
	@cd $(RELEASE) && SOURCE_DATE_EPOCH=$(SOURCE_DATE_EPOCH) cpack -G DEB

# Every layer: native unit and end-to-end tests (CTest), the Wine tests, a
# short fuzz smoke.
test: setup build
	@tools/run-tests.sh

demo: setup build
	@tools/demo.sh

# The inflate and CRC-32 bench also as 32-bit code (i686, in $(BENCH)-i686),
# run where the kernel runs i386 programs natively.
bench: setup
	@cmake -S . -B $(BENCH) -G Ninja -DCMAKE_BUILD_TYPE=Release -DSORVEX_SANITIZE=OFF \
	  -DSORVEX_TESTS=OFF -DSORVEX_BENCH=ON >/dev/null
	@cmake --build $(BENCH) -j $(JOBS)
	@cmake -S . -B $(BENCH)-i686 -G Ninja -DCMAKE_BUILD_TYPE=Release -DSORVEX_SANITIZE=OFF \
	  -DSORVEX_TESTS=OFF -DSORVEX_BENCH=ON -DCMAKE_TOOLCHAIN_FILE=cmake/linux-i686.cmake >/dev/null
	@cmake --build $(BENCH)-i686 -j $(JOBS) --target sorvex_bench_inflate_native sorvex_bench_inflate_stub32
	@bench/run.sh $(BENCH)

fuzz: setup
	@cmake -S . -B $(FUZZ) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSORVEX_SANITIZE=OFF \
	  -DSORVEX_TESTS=OFF -DSORVEX_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang >/dev/null
	@cmake --build $(FUZZ) -j $(JOBS)
	@fuzz/run.sh $(FUZZ) --each $${FUZZ_SECONDS:-600}

clean:
	rm -rf build
