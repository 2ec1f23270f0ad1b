# Set-up, build and tests in one place: every target installs what is missing.
# Three build folders, each configured one way only, so that none flips
# another's cache: the editor alone (make run), what ships (make install,
# make package), and everything (make test, make bench).
BUILD         ?= build
BUILD_EDITOR  ?= build-editor
BUILD_SHIP    ?= build-ship
BUILD_ASAN    ?= build-asan
BUILD_FUZZ    ?= build-fuzz
BUILD_TOOLS   ?= build-tools
PREFIX        ?= /usr/local
FUZZ_SECONDS  ?= 600
JOBS          ?= $(shell nproc)
SUDO          := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

# Debian packages. Building and running the editor needs only the compiler,
# CMake and FLTK (whose CMake files name fluid, so CMake fails without it).
RUN_PACKAGES := g++ cmake make libfltk1.3-dev fluid
# What ships adds the map command's libraries (arguments, XML, JSON, zlib,
# zstd, libpng, libpng also drawing the icons, libgit2 for diff and merge,
# found through pkgconf, toml++ for a team's rules), gettext for its message catalogues, gzip for the
# manual pages, and what makes the Debian package.
SHIP_PACKAGES := $(RUN_PACKAGES) libcli11-dev libpugixml-dev nlohmann-json3-dev zlib1g-dev libzstd-dev \
                 libpng-dev libgit2-dev libtomlplusplus-dev pkgconf gettext gzip dpkg-dev file
# The tests, benchmarks and fuzzer need besides: the test and benchmark
# libraries; the private X server, X libraries and clipboard tool the tests
# drive the editor with, and fontconfig, to make the system's font cache
# whole (without it, every start of the editor scans the fonts itself,
# which under the sanitizers takes seconds); clang with its runtime for the
# fuzzer; the desktop's validators and man, which check what is installed,
# and locales, whose es_ES the tests generate to ask for Spanish as a user
# does (its libc-l10n translates the system's own error texts);
# the ACL and attribute tools the save tests judge with; Tiled, whose own
# tools judge the maps the command exports and imports; git and GNU diff
# judge its diff and merge; strace counts what it reads; what makes the file systems the saves are
# tried on (ext2, ext4, btrfs and xfs images, loop mounts, FUSE mounts of a
# folder and of a FAT image);
# Chromium, the browser that opens the reviews' pages, and cmark-gfm, a
# Markdown renderer as the code hosts' that reads them; curl and jq, which
# the CI recipes post comments with; and the shells whose completions are
# tried, with tmux, the terminal they are typed in.
PACKAGES := $(SHIP_PACKAGES) libgtest-dev libbenchmark-dev tiled \
            libx11-dev libxtst-dev xvfb xfonts-base xclip util-linux fontconfig \
            clang libclang-rt-14-dev \
            desktop-file-utils appstream man-db groff-base locales \
            acl attr e2fsprogs btrfs-progs xfsprogs dosfstools mount bindfs fusefat git diffutils strace \
            chromium cmark-gfm curl jq bash-completion zsh fish tmux

# $(call instalar,PACKAGES): installs those of the Debian packages that are
# missing.
define instalar
@missing=$$(for p in $(1); do \
    dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q '^install ok installed' || echo $$p; \
  done); \
if [ -n "$$missing" ]; then \
  echo "Installing:" $$missing; \
  $(SUDO) apt-get update && \
  DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y $$missing && \
  if command -v fc-cache > /dev/null; then $(SUDO) fc-cache -s; fi; \
fi
endef

# $(call fuzzear,SECONDS): builds the fuzzers and runs each that long.
# libFuzzer writes what it finds to the scratch corpus in the build folder;
# the seed corpora in fuzz/corpus (map files), fuzz/tiled and the import
# tests' fixtures (Tiled maps) stay as they are. A crash input it finds
# belongs in the seed corpus as a regression case.
define fuzzear
cmake -S fuzz -B $(BUILD_FUZZ) -DCMAKE_CXX_COMPILER=clang++
cmake --build $(BUILD_FUZZ) -j $(JOBS)
mkdir -p $(BUILD_FUZZ)/corpus $(BUILD_FUZZ)/corpus-tiled $(BUILD_FUZZ)/corpus-minimas
./$(BUILD_FUZZ)/lineas_fuzz -max_total_time=$(1) -print_final_stats=1 \
  -artifact_prefix=$(BUILD_FUZZ)/ $(BUILD_FUZZ)/corpus fuzz/corpus
./$(BUILD_FUZZ)/minimas_fuzz -max_total_time=$(1) -print_final_stats=1 \
  -artifact_prefix=$(BUILD_FUZZ)/minimas- $(BUILD_FUZZ)/corpus-minimas
./$(BUILD_FUZZ)/tiled_fuzz -max_total_time=$(1) -print_final_stats=1 -rss_limit_mb=1024 \
  -artifact_prefix=$(BUILD_FUZZ)/tiled- $(BUILD_FUZZ)/corpus-tiled fuzz/tiled tests/comando/fixtures
endef

.PHONY: all deps deps-ship deps-run build build-editor build-ship run test uninstall test-plain test-asan \
        test-fuzz fuzz bench tools deps-npm install package package-test screenshot tiled-screenshot map-picture clean

all: build

deps-run:
	$(call instalar,$(RUN_PACKAGES))

deps-ship:
	$(call instalar,$(SHIP_PACKAGES))

deps:
	$(call instalar,$(PACKAGES))

deps-npm:
	$(call instalar,npm)

# What the tests judge with from npm: Microsoft's SARIF validator, at the
# version the lock file pins. npm runs no install scripts (npm 11 refuses
# them unasked), so the validator's program is made executable here.
# Debian's npm, unless a Node.js that brings its own is there already.
SARIF_VALIDATOR := $(abspath $(BUILD_TOOLS))/node_modules/@microsoft/sarif-multitool-linux/Sarif.Multitool
tools: deps
	command -v npm > /dev/null || $(MAKE) --no-print-directory deps-npm
	mkdir -p $(BUILD_TOOLS)
	if ! cmp -s tests/support/npm/package-lock.json $(BUILD_TOOLS)/package-lock.json || [ ! -e $(SARIF_VALIDATOR) ]; then \
	  cp tests/support/npm/package.json tests/support/npm/package-lock.json $(BUILD_TOOLS)/ && \
	  cd $(BUILD_TOOLS) && npm ci --ignore-scripts --no-audit --no-fund; \
	fi
	chmod u+x $(SARIF_VALIDATOR)

# Everything: the editor, the map command, the tests and the benchmarks.
build: deps tools
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DQUINDREL_TESTS=ON -DQUINDREL_BENCH=ON -DQUINDREL_INSTALABLES=ON -DQUINDREL_MAPA=ON \
	  -DQUINDREL_SARIF_VALIDATOR=$(SARIF_VALIDATOR)
	cmake --build $(BUILD) -j $(JOBS)

# The editor alone: no map command, tests, benchmarks, icons or manual pages.
build-editor: deps-run
	cmake -S . -B $(BUILD_EDITOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DQUINDREL_TESTS=OFF -DQUINDREL_BENCH=OFF -DQUINDREL_INSTALABLES=OFF -DQUINDREL_MAPA=OFF
	cmake --build $(BUILD_EDITOR) -j $(JOBS) --target quindrel-map-generator

# What ships: the editor, the map command, the icons and the manual pages.
build-ship: deps-ship
	cmake -S . -B $(BUILD_SHIP) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DQUINDREL_TESTS=OFF -DQUINDREL_BENCH=OFF -DQUINDREL_INSTALABLES=ON -DQUINDREL_MAPA=ON
	cmake --build $(BUILD_SHIP) -j $(JOBS)

run: build-editor
	./$(BUILD_EDITOR)/quindrel-map-generator

# The tests run twice: as shipped, and under AddressSanitizer and UBSan;
# then the map-file reader and writer, and the map command's reading of
# Tiled maps, are fuzzed for a minute each.
test: test-plain test-asan test-fuzz

test-plain: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-asan: deps tools
	cmake -S . -B $(BUILD_ASAN) -DCMAKE_BUILD_TYPE=Debug -DQUINDREL_SANITIZE=ON \
	  -DQUINDREL_SARIF_VALIDATOR=$(SARIF_VALIDATOR)
	cmake --build $(BUILD_ASAN) -j $(JOBS)
	cd $(BUILD_ASAN) && ctest --output-on-failure -j $(JOBS)

fuzz: deps
	$(call fuzzear,$(FUZZ_SECONDS))

test-fuzz: deps
	$(call fuzzear,60)

bench: build
	./$(BUILD)/bench/map_bench

# DESTDIR, when given, is put before every installed path. What was
# installed is kept in .instalado, so that uninstall (with the same PREFIX
# and DESTDIR) removes exactly that, also after make clean.
install: build-ship
	DESTDIR=$(DESTDIR) scripts/instalar.sh $(BUILD_SHIP) $(PREFIX)

uninstall:
	DESTDIR=$(DESTDIR) scripts/desinstalar.sh $(PREFIX)

# Every date in the package is the last commit's (without git, the
# changelog's), so that the same commit always gives the same package.
SOURCE_DATE_EPOCH ?= $(shell git log -1 --format=%ct 2>/dev/null || \
  date -d "$$(sed -n 's/^ -- .*>  //p' packaging/changelog | head -n1)" +%s)
export SOURCE_DATE_EPOCH

package: build-ship
	cd $(BUILD_SHIP) && cpack -G DEB

# Lintian judges the package, then it is installed in a pristine Debian.
# Needs Debian's archive: not part of make test.
package-test: package
	$(call instalar,lintian debootstrap x11-utils)
	lintian -I --fail-on error,warning,info $(BUILD_SHIP)/quindrel-map-generator_*.deb
	scripts/package-test.sh $(BUILD_SHIP)/quindrel-map-generator_*.deb

screenshot: build
	$(call instalar,x11-utils imagemagick)
	scripts/screenshot.sh $(BUILD)/quindrel-map-generator docs/editor.png

# The README's picture of the long example circuit open in Tiled through
# the extension.
tiled-screenshot: build
	$(call instalar,x11-utils imagemagick)
	scripts/tiled-screenshot.sh $(BUILD) examples/nivel-largo.txt docs/tiled.png

# The README's picture of the long example circuit, drawn by the map command.
map-picture: build
	./$(BUILD)/bin/quindrel-map render examples/nivel-largo.txt -o docs/nivel-largo.png
	./$(BUILD)/bin/quindrel-map render examples/nivel-largo.txt -o docs/nivel-largo-vista.png --fit 1200x800

clean:
	rm -rf $(BUILD) $(BUILD_EDITOR) $(BUILD_SHIP) $(BUILD_ASAN) $(BUILD_FUZZ) $(BUILD_TOOLS)
