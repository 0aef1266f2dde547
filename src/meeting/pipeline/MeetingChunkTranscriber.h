#pragma once

#include "meeting/MeetingChunkTranscriptionOutcome.h"
#include "recognition/applespeech/AppleSpeechMeetingStreamHandle.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

// What the live pipeline transcribes its windows with. The program's is the
// app-wide state's gated meeting transcription; tests give scripted ones, so
// the pipeline runs without an engine. GUI thread.
class MeetingChunkTranscriber {
public:
    virtual ~MeetingChunkTranscriber() = default;
    // False once whatever transcribes has gone (the app-wide state at quit):
    // windows are then given up without recognition.
    virtual bool isAvailable() const = 0;
    // One window of 16 kHz mono samples; word times count from its first
    // sample. Never throws: a failure is the `failed` outcome.
    virtual QCoro::Task<MeetingChunkTranscriptionOutcome> transcribeChunk(std::vector<float> samples) = 0;

    // --- Continuous analysers of the system speech backend ---------------------------
    // A transcriber without them answers as a backend that has none: no
    // stream opens, so every window is transcribed.

    // A finished segment's final text with its start and end seconds on the
    // analyser's own clock; called on the GUI thread.
    using AnalyzerSegmentHandler = std::function<void(const QString& text, double start, double end)>;
    // Opens a continuous analyser stream when the active backend is the
    // system speech analyser and it is ready; none otherwise or when set-up
    // failed. Never throws.
    virtual QCoro::Task<std::optional<AppleSpeechMeetingStreamHandle>> startMeetingAppleSpeechStream(
        AnalyzerSegmentHandler onSegment);
    // Finalises the stream; true when the engine closed it without error.
    // Never throws; may take long, the caller bounds it.
    virtual QCoro::Task<bool> finishMeetingAppleSpeechStream(AppleSpeechMeetingStreamHandle handle);
    // Forgets the stream's input failure and cancels its session. Never throws.
    virtual QCoro::Task<> cancelMeetingLiveSession(AppleSpeechMeetingStreamHandle handle);
    // The failure the engine recorded for the stream's live input (it fell
    // behind, or the input ended), or none. Any thread.
    virtual std::optional<QString> meetingLiveInputFailure(const AppleSpeechMeetingStreamHandle& handle) const;
    // With a recorded input failure: how many samples the analyser took
    // before it; it still finishes those. None when not known. Any thread.
    virtual std::optional<qint64> meetingLiveInputHeardSamples(const AppleSpeechMeetingStreamHandle& handle) const;
    // How far the stream's analyser has read into its input (a count that
    // grows while it works through it, also while its finish runs); none
    // when not known. The stop gives a finaliser whose count still grows
    // more time. The pipeline's thread.
    virtual std::optional<qint64> meetingLiveInputProgress(const AppleSpeechMeetingStreamHandle& handle) const;
};
