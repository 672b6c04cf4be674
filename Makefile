# The shop's commands. `make test` and `make demo` set up everything they need.
BUILD ?= build
JOBS ?= $(shell nproc)
ASAN_BUILD ?= build-asan
PORT ?= 8080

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

# The demo shop in var/demo, served on 127.0.0.1:$(PORT). Builds only what a
# shop runs (the shop_site target), as `make shop` does: no tests, fuzz
# targets or benchmarks stand between a newcomer and the first page.
demo:
	@scripts/install-deps demo
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build $(BUILD) -j $(JOBS) --target shop_site
	deploy/demo-shop $(BUILD)/bin $(PORT)

# Lay out or update a shop site in DIR (programs replaced, data kept). Builds
# only what a shop runs (the shop_site target), no tests or benchmarks.
shop:
	@test -n "$(DIR)" || { echo "usage: make shop DIR=path" >&2; exit 2; }
	@scripts/install-deps demo
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build $(BUILD) -j $(JOBS) --target shop_site
	deploy/layout-shop $(BUILD)/bin $(DIR)

# Serve the shop site in DIR on ADDR:PORT with SERVER (lighttpd, apache or
# nginx); TLS=1 serves HTTPS. MODE=cgi starts one program per request;
# MODE=fastcgi has the shop's responder (DIR/shop/bazaro-fcgi) answer them.
ADDR ?= 127.0.0.1
SERVER ?= lighttpd
MODE ?= cgi
TLS ?=
serve:
	@test -n "$(DIR)" || { echo "usage: make serve DIR=path [PORT=8080] [ADDR=127.0.0.1] [SERVER=lighttpd|apache|nginx] [MODE=cgi|fastcgi] [TLS=1]" >&2; exit 2; }
	deploy/serve --server '$(SERVER)' --mode '$(MODE)' $(if $(filter 1 yes,$(TLS)),--tls) '$(DIR)' '$(PORT)' '$(ADDR)'
