# Vantrel (zelmo). `make run` and `make test` do the whole set-up on Debian 12.
BUILD ?= build
export BUILD
UI_SOURCES := $(shell find ui/src ui/public ui/index.html ui/vite.config.ts ui/vite.hook.config.ts ui/scripts ui/tsconfig.json ui/package.json -type f 2>/dev/null)

.PHONY: all setup ui build run test test-cpp test-ui test-e2e test-window bench fuzz clean

all: build

# Every phase runs through scripts/timed, which logs its time for scripts/ci_timing.
setup:
	scripts/timed --new installs scripts/setup

ui/dist/index.html: $(UI_SOURCES) ui/package-lock.json
	cd ui && ../scripts/timed "interface build" npm run build
	@touch $@

ui: ui/dist/index.html

$(BUILD)/build.ninja: CMakeLists.txt
	scripts/timed configure cmake -S . -B $(BUILD) -G Ninja

build: ui $(BUILD)/build.ninja
	scripts/timed "desktop build" scripts/build_desktop

run: setup build
	./$(BUILD)/zelmo

test: setup build
	scripts/timed "tests, side by side" scripts/test all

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
	node bench/page/global_epg_link_sync_bench.mjs --binary $(BUILD)/zelmo
	node bench/page/portal_guide_bench.mjs --binary $(BUILD)/zelmo
	node bench/page/guide_scroll_bench.mjs --binary $(BUILD)/zelmo
	node bench/page/guide_blank_bench.mjs --binary $(BUILD)/zelmo
	node bench/page/channel_change_bench.mjs --binary $(BUILD)/zelmo
	node bench/page/now_playing_bench.mjs --binary $(BUILD)/zelmo
	node bench/page/multiview_paint_bench.mjs --binary $(BUILD)/zelmo
	node bench/page/hls_cell_fetch_bench.mjs --binary $(BUILD)/zelmo
	node bench/page/spatial_move_bench.mjs
	node bench/page/changelog_render_bench.mjs --binary $(BUILD)/zelmo

fuzz: setup ui
	scripts/fuzz

clean:
	rm -rf $(BUILD) ui/dist
