#pragma once

#include "core/LocalizedText.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>

class DiarizationNoteHost;
class Message;

// Gives a note that has no usable timed transcript one before speaker
// identification is asked for: its audio is transcribed again for the timed
// lines, which then follow the user's edited wording, and the note is saved.
// GUI thread.

enum class SpeakerTimestampOutcome {
    // The note has usable timed lines: it had them, or they were rebuilt and saved.
    ready,
    // No usable timed lines could be had, or the note is gone.
    rebuildFailed,
    // Timed lines were rebuilt but the library could not be saved; the note is as before.
    saveFailed,
};

inline constexpr LocalizedText kSpeakerTimestampRebuildFailedText{
    "SpeakerTimestampPreparation", "speaker_timestamp_rebuild_failed",
    "Timestamp preparation for speaker identification failed",
    "Murmurscribe could not rebuild timestamps from this audio. Try again after confirming the selected "
    "transcription model is available."};
inline constexpr LocalizedText kSpeakerTimestampSaveFailedText{
    "SpeakerTimestampPreparation", "speaker_timestamp_save_failed",
    "Timestamp persistence for speaker identification failed",
    "Murmurscribe rebuilt the timestamps but could not save them."};

// The note's timed transcript is absent or only whitespace and line breaks.
bool needsSpeakerTimestampRebuild(const Message& note);

// Ready at once when the note needs no rebuild; otherwise recovers the timed
// lines through the host (under the transcription gate, so it may wait
// behind other transcriptions), stores them and awaits their save. A failed
// save puts both timed fields back while they still hold what was stored.
// `host` must outlive the task.
QCoro::Task<SpeakerTimestampOutcome> prepareSpeakerTimestamps(std::shared_ptr<Message> note,
                                                              DiarizationNoteHost& host);

// The user text of a failed outcome; none for `ready`.
std::optional<QString> speakerTimestampFailureText(SpeakerTimestampOutcome outcome);
