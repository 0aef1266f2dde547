# The two entry points of the README: `make run` and `make test`.
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
# The tests build apart, without debug information, so that CI stays fast,
# and their C++ with Clang, which compiles that unoptimised code in about two
# thirds of GCC's time and half its memory (the program itself, and C, build
# with the system's compiler): scripts/configure-tests.sh. Clang is looked for
# after the setup, which installs it; without it the tests build with the
# system's compiler too.
TEST_BUILD_DIR ?= build-check
JOBS ?= $(shell nproc)

.PHONY: setup configure build run install uninstall test bench build-cost clean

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

# The program, its helpers, libraries, data, desktop entry and icon under
# PREFIX (cmake/MurmurscribeInstall.cmake); `make uninstall` removes what the
# last install from this build put there.
PREFIX ?= $(HOME)/.local
install: build
	@cmake --install $(BUILD_DIR) --prefix "$(PREFIX)"

uninstall:
	@cmake --build $(BUILD_DIR) --target uninstall

# The build's and the tests' times on the clock come last, so that a slow
# suite shows which half grew.
test: setup
	@start=$$(date +%s); \
	./scripts/configure-tests.sh $(TEST_BUILD_DIR) >/dev/null && \
		cmake --build $(TEST_BUILD_DIR) -j $(JOBS) && \
		cmake --build $(TEST_BUILD_DIR) --target all_qmllint || \
		{ echo "make test: the build failed after $$(( $$(date +%s) - start )) s"; exit 1; }; \
	built=$$(date +%s); status=0; \
	./scripts/run-tests.sh $(TEST_BUILD_DIR) $(JOBS) || status=$$?; \
	end=$$(date +%s); \
	./scripts/print-test-times.sh $$(( built - start )) $$(( end - built )); \
	exit $$status

# The benchmarks in the order `make bench` builds and runs them. Each runs
# whatever the one before did; a benchmark that fails to build, fails or
# misses a goal is named at the end and fails the target.
BENCHMARKS := murmur_bench note_row_bench index_save_bench normalize_bench \
	recorder_callback_bench note_list_bench library_load_bench search_match_bench \
	text_alignment_bench text_rules_bench playback_band_bench design_list_bench \
	main_window_bench projection_bench local_timeline_patch_bench model_manager_bench \
	model_install_bench parakeet_chunk_bench streaming_preview_bench sensevoice_bench \
	qwen3_bench virevid_texts_bench applespeech_bench engine_run_memory_bench \
	notecard_text_bench notecard_bench live_typing_bench \
	vocabulary_rules_bench vocabulary_scroll_bench meeting_track_window_bench \
	apertium_translation_bench
# A plain paragraph of a note's page, 50 timed lines with a search and the
# playing band: each change composed and laid out, beside the plain text.
BENCHMARKS += segment_text_bench
# The translation under each paragraph of a three-hour note's page.
BENCHMARKS += translation_map_bench
# The video page's 10,000 cues parsed, and a time update beside a scan.
BENCHMARKS += subtitle_cue_bench
# The video page's cue list over 10,000 cues played at twice the speed:
# each new cue to the frame that shows the list following it.
BENCHMARKS += video_follow_frames_bench
# The system-audio monitor's callback beside the recorder's, and the system
# capture's 16 kHz conversion.
BENCHMARKS += system_audio_callback_bench system_audio_normalize_bench
# The meeting microphone's and the system audio's lengths against the
# monotonic clock on a private sound server, for DRIFT_SECONDS of real time:
# two hours, the length the figure is stated for (`make bench
# DRIFT_SECONDS=600` for a ten-minute look).
DRIFT_SECONDS ?= 7200

# Echo suppression over a two-hour meeting made at run time: the pass at the
# meeting's end and the live panel's refresh with a warm memo.
BENCHMARKS += meeting_echo_suppression_bench

# The start-up reconciliation of 1,000 one-hour meetings level with their
# manifests: one header peek each and no full load.
BENCHMARKS += meeting_mirror_reconciliation_bench

# A meeting transcribed while it records, fed at real pace for
# MEETING_BENCH_MINUTES of real time (then both track files run whole), and
# fed again through the continuous analysers: an hour each within `make
# bench`, the length its figures are stated for; then the microphone side's
# word error rate, live text beside the file run of the same "mic.wav" (a
# human reader, at most two minutes): about two and a half hours in all
# (`make bench MEETING_BENCH_MINUTES=5` takes a quarter of an hour).
MEETING_BENCH_MINUTES ?= 60

# The manifest of a three-hour meeting saved and loaded through the meeting store.
BENCHMARKS += meeting_store_bench

# A whole meeting evidence capture over this machine's /proc, a private X
# server with 100 windows and a private sound server with 20 record streams.
BENCHMARKS += meeting_evidence_capture_bench
# The GUI-thread part of a detection poll over a snapshot of 100 windows.
BENCHMARKS += meeting_poll_evaluation_bench

# The live meeting panel opened over a three-hour meeting: its first frame.
BENCHMARKS += meeting_panel_open_bench
# The live panel's lists over a three-hour meeting, pinned, offscreen:
# scrolled end to end, and appends and tail changes at ten times the live
# pace, each frame timed to its swap.
BENCHMARKS += meeting_panel_list_bench

# Three hours of synthetic audio through the speaker activity pass on the
# toy speaker model, one BLAS thread: the pass's own work and its memory.
BENCHMARKS += speaker_diarizer_bench

# The speaker work on the GUI thread over a three-hour meeting and note: a
# run's result step, the speaker view in each alignment mode, the WebVTT.
BENCHMARKS += speaker_view_bench
# The speaker rows of a three-hour note: their rebuild with both maps and
# one playback step; then in their view, scrolled and played, to the frame.
BENCHMARKS += speaker_rows_bench speaker_view_frames_bench
# A three-hour note played on its page: each tick's highlight step and the
# frame that shows the list following.
BENCHMARKS += playback_follow_bench

# The Word file of a three-hour meeting beside its parts zipped by zip.
BENCHMARKS += docx_package_bench
# The export texts of a three-hour note and meeting: each format and speaker
# layout from the call to the text.
BENCHMARKS += export_writers_bench

# The key layer's typing into another program, a whole dictation from key
# release to text, a long video's import steps beside ffmpeg, the detection
# poll's /proc and window parts, and the meeting phases of a library load.
BENCHMARKS += key_typing_bench dictation_latency_bench video_audio_extraction_bench \
	proc_application_watcher_bench meeting_window_capture_bench meeting_recovery_load_bench

# The audio player's waveform data of a half-hour and a three-hour file
# beside ffmpeg decoding the shorter one.
BENCHMARKS += waveform_data_bench
# The status item's menu rebuilt at each opening over 20,000 notes.
BENCHMARKS += status_menu_bench
# The storage section's sizes over 20,000 files beside du -sb of the same tree.
BENCHMARKS += managed_storage_size_bench
# The settings page's first frame and scroll frames; a 400 MB loopback model
# download with that page open and closed; the acknowledgements scrolled.
BENCHMARKS += settings_page_bench speech_model_download_bench acknowledgements_scroll_bench
# The local API under a flood of requests and its history search over a
# large library.
BENCHMARKS += local_api_flood_bench local_api_history_search_bench
# A long note's page loaded paragraph by paragraph; the floating recorder's
# frames while a dictation records.
BENCHMARKS += paragraph_loading_bench floating_recorder_bench
# The GUI thread's pause while its stack is sampled, and the diagnostics
# report over a large library.
BENCHMARKS += stack_capture_pause_bench diagnostics_report_bench

# The Virevid, Parakeet, llama bridge, chat panel and ONNX runner benchmarks
# exist only where the build has the libraries and their model tooling.
OPTIONAL_BENCHMARKS := virevid_run_bench parakeet_run_bench llama_bridge_bench ai_chat_panel_bench \
	sensevoice_runner_bench speaker_diarization_runner_bench
# The runs at real pace, hours long, come last: a run cut short has every
# other figure. The benchmarks measure their full sizes here: a smoke mode
# left in the caller's environment (see bench/BenchSmoke.h) does not reach
# them (the suite's smoke runs set it themselves).
unexport MURMUR_BENCH_SMOKE
bench: build
	@failed=""; \
	for b in $(BENCHMARKS); do \
		{ cmake --build $(BUILD_DIR) --target $$b -j $(JOBS) && $(BUILD_DIR)/bench/$$b; } || failed="$$failed $$b"; \
	done; \
	for b in $(OPTIONAL_BENCHMARKS); do \
		if cmake --build $(BUILD_DIR) --target help | grep -q "^$$b:"; then \
			{ cmake --build $(BUILD_DIR) --target $$b -j $(JOBS) && $(BUILD_DIR)/bench/$$b; } || failed="$$failed $$b"; \
		fi; \
	done; \
	{ cmake --build $(BUILD_DIR) --target meeting_microphone_drift_bench -j $(JOBS) && \
		$(BUILD_DIR)/bench/meeting_microphone_drift_bench $(DRIFT_SECONDS); } || failed="$$failed meeting_microphone_drift_bench"; \
	{ cmake --build $(BUILD_DIR) --target meeting_transcription_bench -j $(JOBS) && \
		$(BUILD_DIR)/bench/meeting_transcription_bench $(MEETING_BENCH_MINUTES); } || failed="$$failed meeting_transcription_bench"; \
	if [ -n "$$failed" ]; then echo "benchmarks that failed or missed a goal:$$failed"; exit 1; fi

# The CPU time of a clean build, per target, in its own tree without ccache.
build-cost: setup
	@./scripts/build-cost.sh build-cost $(JOBS) $$(./scripts/configure-tests.sh --compiler)

clean:
	@rm -rf $(BUILD_DIR) $(TEST_BUILD_DIR) build-cost
