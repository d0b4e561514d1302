# Brivola: `make run` starts the application, `make test` runs every test suite.
# Both install what is missing first (Debian packages, npm packages).
# `make test-NAME` runs one stage of tools/test.sh (unit, e2e, network, web,
# sanitized, asan, fuzz, ...) with the stages it waits for.

BUILD      ?= build
ASAN_BUILD ?= build-asan
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: all deps web build run test bench clean FORCE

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

# The stages build what they test themselves, side by side.
TEST_ENV = BUILD='$(BUILD)' ASAN_BUILD='$(ASAN_BUILD)' CMAKE_FLAGS='$(CMAKE_FLAGS)'

test: web
	@$(TEST_ENV) bash tools/test.sh

test-%: web FORCE
	@$(TEST_ENV) bash tools/test.sh $*

bench: build
	@bash tools/bench.sh

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) build-fuzz build-tsan
