# Vantrel (zelmo). `make run` and `make test` do the whole set-up on Debian 12.
BUILD ?= build
UI_SOURCES := $(shell find ui/src ui/public ui/index.html ui/vite.config.ts ui/tsconfig.json ui/package.json -type f 2>/dev/null)

.PHONY: all setup ui build run test test-cpp test-ui test-e2e test-window bench fuzz clean

all: build

setup:
	scripts/setup

ui/dist/index.html: $(UI_SOURCES) ui/package-lock.json
	cd ui && npm run build
	@touch $@

ui: ui/dist/index.html

$(BUILD)/build.ninja: CMakeLists.txt
	cmake -S . -B $(BUILD) -G Ninja

build: ui $(BUILD)/build.ninja
	cmake --build $(BUILD)

run: setup build
	./$(BUILD)/zelmo

test: setup build
	scripts/test all

test-cpp: build
	scripts/test cpp

test-ui: ui
	scripts/test ui

test-e2e: build
	scripts/test e2e

test-window: build
	scripts/test window

bench: setup ui $(BUILD)/build.ninja
	cmake --build $(BUILD) --target zelmo_bench zelmo fake_provider
	scripts/bench $(BUILD)/zelmo_bench
	node bench/page/bulk_page_bench.mjs --binary $(BUILD)/zelmo
	node bench/page/sources_sync_bench.mjs --binary $(BUILD)/zelmo
	node bench/page/guide_scroll_bench.mjs --binary $(BUILD)/zelmo

fuzz: setup ui
	scripts/fuzz

clean:
	rm -rf $(BUILD) ui/dist
