#pragma once

#include "core/LocalizedText.h"

// What a speaker identification run tells the user when it is refused or
// fails. The two save failures share their key; the comment tells them apart
// in the catalogue.
inline constexpr LocalizedText kSpeakerMeetingRevertEdits{
    "DiarizationManager", "speaker_meeting_revert_edits",
    "Meeting speaker detection requires the original origin-aligned transcript",
    "Revert transcript edits before detecting speakers"};
inline constexpr LocalizedText kSpeakerBusyTranscribing{"DiarizationManager", "speaker_busy_transcribing",
                                                        "Wait for the current transcription to finish",
                                                        "Wait for the current transcription to finish"};
inline constexpr LocalizedText kSpeakerNoAudio{"DiarizationManager", "speaker_no_audio",
                                               "Audio file is not available", "Audio file is not available"};
inline constexpr LocalizedText kSpeakerMeetingManifestUnavailable{
    "DiarizationManager", "speaker_meeting_manifest_unavailable",
    "Speaker detection requires the meeting manifest to preserve the local speaker",
    "Meeting transcript data is unavailable"};
// The speaker model cannot run in this build (no runtime, or no model build
// pinned), so no run is started.
inline constexpr LocalizedText kSpeakerIdentificationNotAvailable{
    "DiarizationManager", "speaker_identification_not_available",
    "Speaker identification cannot run: this build has no speaker model it can run",
    "Speaker identification is not available in this build"};
inline constexpr LocalizedText kSpeakerStateSaveFailed{
    "DiarizationManager", "speaker_result_save_failed", "Diarization receipt could not be persisted before inference",
    "Could not save speaker detection state"};
inline constexpr LocalizedText kSpeakerResultSaveFailed{"DiarizationManager", "speaker_result_save_failed",
                                                        "Diarization result persistence failed",
                                                        "Could not save speaker detection result"};
inline constexpr LocalizedText kSpeakerNoneFound{"DiarizationManager", "speaker_none_found",
                                                 "No speakers were detected in this audio",
                                                 "No speakers were detected in this audio"};
