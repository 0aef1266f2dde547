#pragma once

#include "audio/devices/RegistryHarness.h"
#include "audio/recorder/AUHALRecorder.h"
#include "fakes/audio/FakeVoiceTypingRecorderHooks.h"
#include "fakes/platform/FakeAudioDevices.h"
#include "fakes/platform/FakeAudioRecordStreams.h"
#include "fakes/platform/FakeRecordingFiles.h"
#include "fakes/platform/FakeSystemSleepEvents.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <cmath>
#include <exception>
#include <functional>
#include <memory>
#include <numbers>
#include <optional>
#include <stdexcept>
#include <vector>

// The recorder over the fake sound layer, files, sleep events and clock, on
// the test's thread. Time moves in 10 ms steps; in each step the running
// stream gets 10 ms of the current signal, as a sound server would hand it.
struct RecorderRig : RegistryHarness {
    // One sample of the signal at a sample index; none: the device delivers nothing.
    using Signal = std::function<qint16(std::size_t index, double rate)>;

    static Signal sine(double amplitude, double frequency = 440) {
        return [=](std::size_t index, double rate) {
            return qint16(std::lround(amplitude * 32767.0 * std::sin(2 * std::numbers::pi * frequency * double(index) / rate)));
        };
    }
    static Signal constant(qint16 value) {
        return [=](std::size_t, double) { return value; };
    }

    RecorderRig() {
        microphones = makeManager(devices);
        recorder = std::make_unique<AUHALRecorder>(AUHALRecorder::Services {
            devices, *microphones, permission, settings, streams, files, sleep, clock, clock, hooks, hooks, &monitor,
            AUHALRecorder::Thread::caller});
    }

    AudioDeviceId addDevice(const QString& uid, quint32 transport, double rate = 48000, bool makeDefault = true) {
        AudioDeviceInfo info = FakeAudioDevices::input(uid, uid + QStringLiteral(" Microphone"), transport);
        info.sampleRate = rate;
        const AudioDeviceId id = devices.addSource(info);
        if (makeDefault)
            devices.setDefaultSource(id);
        settle();
        return id;
    }

    // Runs what is queued on the event loop (resumed waits, posted work).
    static void settle() {
        for (int round = 0; round < 4; ++round)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
    }

    void step(int milliseconds = 10) {
        FakeAudioRecordStreams::Stream* stream = streams.current();
        if (stream && stream->running && signal) {
            const auto frames = std::size_t(std::lround(stream->device.sampleRate * milliseconds / 1000.0));
            std::vector<qint16> slice(frames);
            for (std::size_t i = 0; i < frames; ++i)
                slice[i] = signal(delivered + i, stream->device.sampleRate);
            delivered += frames;
            stream->deliver(slice);
        }
        clock.advance(std::chrono::milliseconds(milliseconds));
        settle();
    }

    void run(double seconds) {
        for (int i = 0; i < int(std::lround(seconds * 100)); ++i)
            step();
    }

    // Drives the task with 10 ms steps until it ends; rethrows its error.
    template <typename T>
    T complete(QCoro::Task<T> task) {
        std::optional<T> result;
        std::exception_ptr error;
        bool done = false;
        auto driver = [](QCoro::Task<T> t, std::optional<T>* r, std::exception_ptr* e, bool* d) -> QCoro::Task<> {
            try {
                r->emplace(co_await std::move(t));
            } catch (...) {
                *e = std::current_exception();
            }
            *d = true;
        }(std::move(task), &result, &error, &done);
        drive(done);
        if (error)
            std::rethrow_exception(error);
        return std::move(*result);
    }

    void complete(QCoro::Task<> task) {
        std::exception_ptr error;
        bool done = false;
        auto driver = [](QCoro::Task<> t, std::exception_ptr* e, bool* d) -> QCoro::Task<> {
            try {
                co_await std::move(t);
            } catch (...) {
                *e = std::current_exception();
            }
            *d = true;
        }(std::move(task), &error, &done);
        drive(done);
        if (error)
            std::rethrow_exception(error);
    }

    void drive(const bool& done) {
        settle();
        // `done` is set by the task that step() resumes.
        int steps = 0;
        while (!done) {
            if (steps++ > 100'000)
                throw std::runtime_error("the recorder's task did not end");
            step();
        }
    }

    void start(const QString& path = QStringLiteral("/private/rec.wav"), bool preferBuiltIn = false,
               std::optional<QUuid> session = std::nullopt) {
        complete(recorder->startRecording(path, preferBuiltIn, session));
    }
    void stop() { complete(recorder->stopRecording()); }

    FakeAudioDevices devices;
    std::unique_ptr<MicrophoneManager> microphones;
    FakeAudioRecordStreams streams;
    FakeRecordingFiles files;
    FakeSystemSleepEvents sleep;
    FakeVoiceTypingRecorderHooks hooks;
    Signal signal = sine(0.3);
    std::size_t delivered = 0;
    // Last, so that it goes first.
    std::unique_ptr<AUHALRecorder> recorder;
};
