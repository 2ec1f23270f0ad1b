# Set-up, build and tests in one place: every target installs what is missing.
BUILD      ?= build
BUILD_ASAN ?= build-asan
JOBS       ?= $(shell nproc)
SUDO       := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

# Debian packages: the compiler and CMake, FLTK (whose CMake files name
# fluid, so CMake fails without it), the test and benchmark libraries, and the
# private X server, X libraries and clipboard tool the tests drive the editor
# with.
PACKAGES := g++ cmake make libfltk1.3-dev fluid libgtest-dev libbenchmark-dev \
            libx11-dev libxtst-dev xvfb xfonts-base xclip

.PHONY: all deps build run test test-plain test-asan bench screenshot clean

all: build

deps:
	@missing=$$(for p in $(PACKAGES); do \
	    dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q '^install ok installed' || echo $$p; \
	  done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing:" $$missing; \
	  $(SUDO) apt-get update && \
	  DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y $$missing; \
	fi

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/quindrel-map-generator

# The tests run twice: as shipped, and under AddressSanitizer and UBSan.
test: test-plain test-asan

test-plain: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-asan: deps
	cmake -S . -B $(BUILD_ASAN) -DCMAKE_BUILD_TYPE=Debug -DQUINDREL_SANITIZE=ON
	cmake --build $(BUILD_ASAN) -j $(JOBS)
	cd $(BUILD_ASAN) && ctest --output-on-failure -j $(JOBS)

bench: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUINDREL_BENCH=ON
	cmake --build $(BUILD) -j $(JOBS)
	./$(BUILD)/bench/map_bench

screenshot: build
	@$(MAKE) --no-print-directory deps PACKAGES="x11-utils imagemagick"
	scripts/screenshot.sh $(BUILD)/quindrel-map-generator docs/editor.png

clean:
	rm -rf $(BUILD) $(BUILD_ASAN)
