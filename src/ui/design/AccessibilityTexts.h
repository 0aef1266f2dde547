/*
 * Holds the wording of the spoken labels and announcements as compile-time constants, each with a
 * translation context and key. The builders in AccessibilityLabels.cpp fetch a text and fill it:
 * "%n" takes the count that selects the plural form, while "%1" and "%2" are replaced through
 * QString's arg. A translation has to keep these placeholders, or the value is missing from the
 * speech. Two announcements are copied from StatusTexts instead of being declared anew.
 */
#pragma once

#include "core/LocalizedText.h"
#include "library/status/StatusTexts.h"

// What the screen reader says for the design kit: spoken labels and values,
// and the announcements. Declared once here; the label builders and the
// announcers use these.

// Spoken durations: whole hours, minutes and seconds.
inline constexpr LocalizedPluralText kSpokenHoursText{"AccessibilityLabels", "duration_hours",
                                                     "Spoken duration part: a number of hours", "%n hour",
                                                     "%n hours"};
// Also spoken with a count of zero, when hours come before it: 3600 seconds read "1 hour, 0
// minutes, 0 seconds".
inline constexpr LocalizedPluralText kSpokenMinutesText{"AccessibilityLabels", "duration_minutes",
                                                       "Spoken duration part: a number of minutes", "%n minute",
                                                       "%n minutes"};
// The one unit present in every spoken duration, including "0 seconds".
inline constexpr LocalizedPluralText kSpokenSecondsText{"AccessibilityLabels", "duration_seconds",
                                                       "Spoken duration part: a number of seconds", "%n second",
                                                       "%n seconds"};

// Labels and values.
inline constexpr LocalizedText kTimestampPositionText{
    "AccessibilityLabels", "a11y_timestamp_position",
    "VoiceOver label for a position inside a recording, e.g. 'At 12 seconds'", "At %1"};
// Names the slider and does not change during playback; the moving part is the value, built from
// kPlaybackProgressText.
inline constexpr LocalizedText kPlaybackPositionText{"AccessibilityLabels", "a11y_playback_position",
                                                     "VoiceOver label of a playback scrubber", "Playback position"};
// "%1" is the elapsed time and "%2" the full length, both already spoken phrases. They are matched
// by number, so a translation may put the length first.
inline constexpr LocalizedText kPlaybackProgressText{"AccessibilityLabels", "a11y_playback_progress",
                                                     "VoiceOver value of a playback scrubber; %1$@ elapsed, %2$@ total",
                                                     "%1 of %2"};
// Used for a blank title as well as a missing one, since the title is trimmed before the choice.
inline constexpr LocalizedText kNoteNounText{"AccessibilityLabels", "a11y_note",
                                             "VoiceOver noun for a note with no title", "Note"};
// Takes a finished phrase, not a number: 65 seconds become "Duration 1 minute, 5 seconds".
inline constexpr LocalizedText kNoteDurationText{"AccessibilityLabels", "a11y_duration",
                                                 "VoiceOver: recording length; %@ is a spoken duration",
                                                 "Duration %1"};
// The colon and the sentence are appended by playFromSentenceActionName, so this text has neither
// a placeholder nor closing punctuation.
inline constexpr LocalizedText kPlayFromHereText{"AccessibilityLabels", "Play from here",
                                                 "VoiceOver custom action: play the note from this sentence"};
// Also used for a negative count, which searchResultCountText treats like zero.
inline constexpr LocalizedText kSearchNoMatchText{"AccessibilityLabels", "search_no_match", "No match", "No match"};
// The number is part of the wording and nothing is filled in; searchResultCountText picks this
// text for exactly 1.
inline constexpr LocalizedText kSearchOneResultText{"AccessibilityLabels", "search_one_result", "1 result", "1 result"};
// The count goes into "%1" through arg, so the placeholder that matters is the one in the last
// string, not the "%d" before it. searchResultCountText uses it from 2 upwards: 5 gives "5
// results".
inline constexpr LocalizedText kSearchResultsText{"AccessibilityLabels", "search_n_results", "%d results",
                                                  "%1 results"};

// Announcements.
inline constexpr LocalizedText kRecordingStartedAnnouncement{
    "VoiceOverAnnouncements", "a11y_recording_started", "VoiceOver announcement when a recording starts / stops",
    "Recording started"};
// Shares its description with the start announcement but has its own key, so the two are
// translated separately.
inline constexpr LocalizedText kRecordingStoppedAnnouncement{
    "VoiceOverAnnouncements", "a11y_recording_stopped", "VoiceOver announcement when a recording starts / stops",
    "Recording stopped"};
inline constexpr LocalizedText kTranscriptionFinishedAnnouncement{
    "VoiceOverAnnouncements", "a11y_transcription_finished", "VoiceOver: a transcription finished",
    "Transcription finished"};
// A copy of the status text, so the reader says the same words as the status, and a change of
// wording or key there carries over to here.
inline constexpr LocalizedText kTranscriptionFailedAnnouncement = StatusTexts::kTranscriptionFailed;
// Taken from the status texts for the same reason; a separate wording here would let speech and
// status drift apart.
inline constexpr LocalizedText kNoSpeechAnnouncement = StatusTexts::kNoSpeechDetected;
// The count is the size of the batch: 1 gives "Importing 1 file", 3 gives "Importing 3 files".
inline constexpr LocalizedPluralText kImportStartedAnnouncement{
    "VoiceOverAnnouncements", "a11y_import_started", "VoiceOver: an import batch started; %n is the number of files",
    "Importing %n file", "Importing %n files"};
// Counted by the batch's files, "%1" the files done.
inline constexpr LocalizedPluralText kImportProgressAnnouncement{
    "VoiceOverAnnouncements", "a11y_import_progress", "VoiceOver: files of an import batch done; %1 done, %n total",
    "%1 of %n file imported", "%1 of %n files imported"};
// Has no count, so it reads the same for a batch of any size and needs no plural forms.
inline constexpr LocalizedText kImportFinishedAnnouncement{"VoiceOverAnnouncements", "a11y_import_finished",
                                                           "VoiceOver: an import batch finished", "Import finished"};
inline constexpr LocalizedText kTranslationReadyAnnouncement{
    "VoiceOverAnnouncements", "a11y_translation_ready", "VoiceOver: the translation finished", "Translation ready"};
// The wording has no percent sign of its own, so the second value must bring one to be heard as
// "40% complete". The model's name goes first, by number, and a translation may move it.
inline constexpr LocalizedText kModelDownloadProgressAnnouncement{
    "VoiceOverAnnouncements", "a11y_model_download_progress",
    "VoiceOver download progress; %1$@ is a model name, %2$@ a percentage", "%1 download %2 complete"};
// Unlike the progress text it has no placeholder, so the model is not named in the speech.
inline constexpr LocalizedText kModelDownloadFailedAnnouncement{"VoiceOverAnnouncements", "a11y_model_download_failed",
                                                              "VoiceOver: a model download failed",
                                                              "Model download failed"};
// Also without a placeholder: a name passed to it would have nowhere to go.
inline constexpr LocalizedText kModelInstalledAnnouncement{"VoiceOverAnnouncements", "a11y_model_installed",
                                                           "VoiceOver: a model finished installing", "Model installed"};
inline constexpr LocalizedText kSpeakersIdentifiedAnnouncement{"VoiceOverAnnouncements", "a11y_speakers_identified",
                                                               "VoiceOver: speaker identification finished",
                                                               "Speakers identified"};
// States the failure without a cause; there is no placeholder for one.
inline constexpr LocalizedText kSpeakerIdentificationFailedText{"VoiceOverAnnouncements", "speaker_failed_title",
                                                                "Speaker identification failed",
                                                                "Speaker identification failed"};
// The back-to-current pill's label, which is also what the reader reads for it.
inline constexpr LocalizedText kBackToCurrentText{"BackToCurrentPill", "back_to_current",
                                                  "Button that scrolls back to the sentence being played",
                                                  "Return to the sentence being played"};
