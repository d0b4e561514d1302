# Brivola: `make run` starts the application, `make test` runs every test suite.
# Both install what is missing first (Debian packages, npm packages).

BUILD      ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: all deps web build run test test-unit test-asan test-fuzz test-web test-e2e bench clean

all: build

deps:
	@bash tools/install-deps.sh

web: deps
	@if [ -f tools/build-web.sh ]; then bash tools/build-web.sh; fi

build: web
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD)

run: build
	@bash tools/run.sh $(BUILD)/bin/brivola

test: build
	@bash tools/test.sh

bench: build
	@bash tools/bench.sh

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
