# The two entry points of the README: `make run` and `make test`.
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
# The tests build apart, without debug information, so that CI stays fast.
TEST_BUILD_DIR ?= build-check
JOBS ?= $(shell nproc)

.PHONY: setup configure build run test bench clean

setup:
	@./scripts/setup.sh

configure: setup
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) >/dev/null

# The application and what it needs (its QML modules, the cue sounds); the
# test programs build only under `make test`.
build: configure
	@cmake --build $(BUILD_DIR) --target murmurscribe -j $(JOBS)

run: build
	@./scripts/run-app.sh $(BUILD_DIR)/src/app/murmurscribe

test: setup
	@cmake -S . -B $(TEST_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Check >/dev/null
	@cmake --build $(TEST_BUILD_DIR) -j $(JOBS)
	@cmake --build $(TEST_BUILD_DIR) --target all_qmllint
	@./scripts/run-tests.sh $(TEST_BUILD_DIR) $(JOBS)

bench: build
	@cmake --build $(BUILD_DIR) --target murmur_bench -j $(JOBS)
	@$(BUILD_DIR)/bench/murmur_bench
	@cmake --build $(BUILD_DIR) --target note_row_bench -j $(JOBS)
	@$(BUILD_DIR)/bench/note_row_bench
	@cmake --build $(BUILD_DIR) --target index_save_bench -j $(JOBS)
	@$(BUILD_DIR)/bench/index_save_bench
	@cmake --build $(BUILD_DIR) --target normalize_bench -j $(JOBS)
	@$(BUILD_DIR)/bench/normalize_bench
	@cmake --build $(BUILD_DIR) --target recorder_callback_bench -j $(JOBS)
	@$(BUILD_DIR)/bench/recorder_callback_bench
	@cmake --build $(BUILD_DIR) --target note_list_bench -j $(JOBS)
	@$(BUILD_DIR)/bench/note_list_bench
	@cmake --build $(BUILD_DIR) --target library_load_bench -j $(JOBS)
	@$(BUILD_DIR)/bench/library_load_bench
	@cmake --build $(BUILD_DIR) --target search_match_bench -j $(JOBS)
	@$(BUILD_DIR)/bench/search_match_bench
	@cmake --build $(BUILD_DIR) --target text_alignment_bench -j $(JOBS)
	@$(BUILD_DIR)/bench/text_alignment_bench
	@cmake --build $(BUILD_DIR) --target text_rules_bench -j $(JOBS)
	@$(BUILD_DIR)/bench/text_rules_bench
	@cmake --build $(BUILD_DIR) --target playback_band_bench -j $(JOBS)
	@$(BUILD_DIR)/bench/playback_band_bench
	@cmake --build $(BUILD_DIR) --target design_list_bench -j $(JOBS)
	@$(BUILD_DIR)/bench/design_list_bench
	@cmake --build $(BUILD_DIR) --target main_window_bench -j $(JOBS)
	@$(BUILD_DIR)/bench/main_window_bench
	@cmake --build $(BUILD_DIR) --target projection_bench -j $(JOBS)
	@$(BUILD_DIR)/bench/projection_bench
	@cmake --build $(BUILD_DIR) --target local_timeline_patch_bench -j $(JOBS)
	@$(BUILD_DIR)/bench/local_timeline_patch_bench
	@cmake --build $(BUILD_DIR) --target model_manager_bench -j $(JOBS)
	@$(BUILD_DIR)/bench/model_manager_bench
	@cmake --build $(BUILD_DIR) --target model_install_bench -j $(JOBS)
	@$(BUILD_DIR)/bench/model_install_bench
	@cmake --build $(BUILD_DIR) --target parakeet_chunk_bench -j $(JOBS)
	@$(BUILD_DIR)/bench/parakeet_chunk_bench
	@cmake --build $(BUILD_DIR) --target streaming_preview_bench -j $(JOBS)
	@$(BUILD_DIR)/bench/streaming_preview_bench
	@cmake --build $(BUILD_DIR) --target sensevoice_bench -j $(JOBS)
	@$(BUILD_DIR)/bench/sensevoice_bench
	@cmake --build $(BUILD_DIR) --target qwen3_bench -j $(JOBS)
	@$(BUILD_DIR)/bench/qwen3_bench
	@cmake --build $(BUILD_DIR) --target virevid_texts_bench -j $(JOBS)
	@$(BUILD_DIR)/bench/virevid_texts_bench
	@cmake --build $(BUILD_DIR) --target applespeech_bench -j $(JOBS)
	@$(BUILD_DIR)/bench/applespeech_bench
	@cmake --build $(BUILD_DIR) --target engine_run_memory_bench -j $(JOBS)
	@$(BUILD_DIR)/bench/engine_run_memory_bench
	@cmake --build $(BUILD_DIR) --target notecard_text_bench -j $(JOBS)
	@$(BUILD_DIR)/bench/notecard_text_bench
	@cmake --build $(BUILD_DIR) --target notecard_bench -j $(JOBS)
	@$(BUILD_DIR)/bench/notecard_bench
	@if cmake --build $(BUILD_DIR) --target help | grep -q '^virevid_run_bench:'; then \
		cmake --build $(BUILD_DIR) --target virevid_run_bench -j $(JOBS) && $(BUILD_DIR)/bench/virevid_run_bench; \
	fi

clean:
	@rm -rf $(BUILD_DIR) $(TEST_BUILD_DIR)
