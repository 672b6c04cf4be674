# The shop's commands. `make test` and `make demo` set up everything they need.
BUILD ?= build
JOBS ?= $(shell nproc)
ASAN_BUILD ?= build-asan

.PHONY: all build deps test fuzz demo shop serve clean

all: build

deps:
	@scripts/install-deps build

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

test:
	@scripts/install-deps test
	$(MAKE) build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	JOBS=$(JOBS) scripts/test-sanitized $(ASAN_BUILD)

# Every fuzz target for SECONDS seconds each (clang and libFuzzer, in build-fuzz).
SECONDS ?= 60
fuzz:
	@scripts/install-deps test
	JOBS=$(JOBS) scripts/fuzz $(SECONDS)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) build-fuzz
