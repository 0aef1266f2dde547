/*
 * Runs one transcription at a time against a fake runtime, so that a test can script the decoding
 * and then compare what the engine recorded. A test queues decode scripts on the runtime, calls
 * transcribe(), which returns once the run has ended, and then reads receipt(), the engine's
 * segments and the runtime's call logs. SetUp() makes the first engine, and a later makeEngine()
 * replaces it without clearing those logs.
 */
#pragma once

#include "VirevidEngineFixture.h"

#include "recognition/virevid/VirevidSegments.h"
#include "support/RunTask.h"
#include "support/TestFiles.h"

#include <QString>

#include <unistd.h>

// A loaded Virevid engine object on the scripted runtime, and one run of it.
class VirevidRunFixture : public VirevidEngineFixture {
protected:
    using Segment = FakeVirevidRuntime::ScriptedSegment;
    using ResultTerminal = VirevidExecutionResultReceipt::Terminal;
    using WindowTerminal = VirevidWindowReceipt::Terminal;
    // Samples per second: a clip of 12 s is 192'000 samples, and the window bounds in the receipts
    // are counted in this unit.
    static constexpr qint64 kRate = 16'000;

    // The defaults give a run in a fixed language without a prompt, voice-activity detection or
    // live segments. A test sets operationID only when it has to know the run's number beforehand,
    // as when it cancels a run before the start.
    struct Run {
        QString language = QStringLiteral("en");
        QString prompt;
        QString mode = QStringLiteral("fast");
        bool useVAD = false;
        std::optional<QString> vadModelPath;
        bool emitSegments = false;
        std::optional<quint64> operationID;
    };

    void SetUp() override { makeEngine(); }

    // A new engine object; the calls the runtime saw so far are not the
    // new object's (see decodes() and detections()).
    void makeEngine(int logicalProcessors = 8) {
        // The old engine goes before the marks are taken, so that whatever it calls on the runtime
        // while being destroyed falls before them.
        engine.reset();
        m_decodeMark = runtime.decodeCalls().size();
        m_detectionMark = runtime.speechDetections().size();
        modelPath = models.path() + QStringLiteral("/ggml-small.bin");
        writeFileBytes(modelPath, FakeVirevidRuntime::fixtureModelBytes());
        VirevidContext::Services made = services(logicalProcessors);
        // The count is not reset here, so it adds up over every engine the test makes.
        made.mainThreadHeartbeat = [this] { ++heartbeats; };
        engine = std::make_unique<VirevidContext>(made, VirevidContext::loadModel(made, modelPath));
    }

    // Every sample has the same nonzero value, and a fraction of a sample is cut off by the cast.
    static VirevidAudioSamples seconds(double duration) {
        return VirevidAudioSamples(std::vector<float>(static_cast<std::size_t>(duration * kRate), 0.25f));
    }

    VirevidLanguageRoute transcribe(VirevidAudioSamples samples) { return transcribe(std::move(samples), Run()); }
    VirevidLanguageRoute transcribe(VirevidAudioSamples samples, const Run& run) {
        return runTask(engine->fullTranscribe(std::move(samples), run.language, run.prompt, run.mode, run.useVAD,
                                              run.vadModelPath, run.emitSegments, run.operationID));
    }

    // A missing receipt fails the test but does not stop it: the caller gets a default receipt,
    // and its comparisons still run without reading an empty optional.
    VirevidExecutionReceipt receipt() const {
        const std::optional<VirevidExecutionReceipt> stored = engine->lastExecutionReceipt();
        if (!stored)
            ADD_FAILURE() << "no receipt stored";
        return stored.value_or(VirevidExecutionReceipt {});
    }

    // The fingerprint the run's receipt must carry for accumulated segments
    // [begin, end).
    std::optional<QString> fingerprint(qsizetype begin, qsizetype end) const {
        // The operation ID comes from the latest receipt, so this must be called after the run in
        // question and before the next one.
        return VirevidSegments::outputFingerprint(engine->accumulatedSegments(), begin, end, receipt().operationID);
    }

    // The output fingerprint stays unset. A test that expects segments in the window has to add
    // it, since it depends on the finished run.
    static VirevidWindowReceipt window(qsizetype index, qint64 start, qint64 end, WindowTerminal terminal,
                                       std::optional<qint32> rc, qint64 segments = 0) {
        VirevidWindowReceipt made;
        made.windowID = VirevidWindowReceipt::windowIDForIndex(index);
        made.startSample = start;
        made.endSample = end;
        made.attempt = 1;
        made.terminal = terminal;
        made.backendRC = rc;
        made.segmentCount = segments;
        return made;
    }

    // The library's transcriptions and voice-activity detections since the
    // last makeEngine().
    std::vector<FakeVirevidRuntime::DecodeCall> decodes() const {
        // The runtime's log spans all engines of the test, so the part before the mark is cut from
        // a copy and the log itself stays whole.
        std::vector<FakeVirevidRuntime::DecodeCall> all = runtime.decodeCalls();
        all.erase(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(m_decodeMark));
        return all;
    }
    std::vector<FakeVirevidRuntime::SpeechDetection> detections() const {
        std::vector<FakeVirevidRuntime::SpeechDetection> all = runtime.speechDetections();
        all.erase(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(m_detectionMark));
        return all;
    }

    // Both keys must agree: the flag alone could belong to another process. The defaults, false
    // and 0, make absent keys count as no sentinel, because 0 is not this process's ID.
    bool sentinelOnDisk() const {
        return settings.boolValue(DeviceMemoryUtil::virevidMetal().flag, false) &&
               settings.intValue(DeviceMemoryUtil::virevidMetal().owner, 0) == ::getpid();
    }

    QString modelPath;
    int heartbeats = 0;
    std::size_t m_decodeMark = 0;
    std::size_t m_detectionMark = 0;
    // Declared last, so it is destroyed first: the heartbeat counter above and the inherited
    // runtime and settings are still there while the engine shuts down.
    std::unique_ptr<VirevidContext> engine;
};
