/*
 * Stands in for all the sources an evidence capture reads, with a single object behind every
 * interface. The test fills the public fields and passes on what sources() returns; each read then
 * goes through took(), which counts it and may advance the clock, before the scripted answer is
 * returned. The counters and the last microphone call can be compared as whole values afterwards.
 */
#pragma once

#include "fakes/core/FakeClock.h"
#include "meeting/detection/MeetingEvidenceSources.h"

#include <QSet>
#include <QString>

#include <optional>
#include <vector>

// Every source of an evidence capture, answering what the test scripts and
// counting what the capture read. Each read can move the fake clock on, so a
// capture takes a known time. One thread at a time.
class FakeMeetingEvidenceSources final : public MeetingApplicationSource,
                                         public MeetingFrontmostSource,
                                         public MeetingWindowSource,
                                         public MeetingInputDeviceSource {
public:
    // The defaulted comparison lets a test check the full reading pattern at once, including the
    // reads that must not happen.
    struct Reads {
        int applications = 0;
        int frontmost = 0;
        int onScreenWindows = 0;
        int allWindows = 0;
        // Both scopes in one reading.
        int bothWindowLists = 0;
        int inputDevice = 0;
        int titlesReadable = 0;
        int micProcesses = 0;
        bool operator==(const Reads&) const = default;
    };

    struct MicProcessCall {
        QSet<QString> hosts;
        qint32 ignoredProcessID = 0;
        QString ignoredBundleIdentifier;
        bool operator==(const MicProcessCall&) const = default;
    };

    explicit FakeMeetingEvidenceSources(FakeClock& clock) : m_clock(clock) {}

    std::vector<MeetingEvidenceApplication> running;
    std::optional<MeetingEvidenceApplication> front;
    std::vector<MeetingWindowListEntry> onScreen;
    std::vector<MeetingWindowListEntry> every;
    bool readableTitles = true;
    std::optional<bool> inputInUse;
    MicProcessEvidence micEvidence = MicProcessEvidence::available({});
    // Seconds each read takes on the fake clock.
    double secondsPerRead = 0.0;

    const Reads& reads() const { return m_reads; }
    const std::optional<MicProcessCall>& lastMicProcessCall() const { return m_lastMicCall; }

    // The sources as a capture takes them. `onGuiThread` unset leaves the
    // thread check to the capture.
    MeetingEvidenceSources sources(std::optional<bool> onGuiThread = false, bool withMicProcesses = true) {
        // The same object fills four roles, and the callback below captures it too, so it must
        // outlive the result.
        MeetingEvidenceSources result{*this, *this, *this, *this, {}, m_clock, {}};
        // When false, micProcesses stays an empty function.
        if (withMicProcesses) {
            result.micProcesses = [this](const QSet<QString>& hosts, qint32 ignoredProcessID,
                                         const QString& ignoredBundleIdentifier) {
                took(m_reads.micProcesses);
                // Overwrites the previous call; only the count tells how many there were.
                m_lastMicCall = MicProcessCall{hosts, ignoredProcessID, ignoredBundleIdentifier};
                return micEvidence;
            };
        }
        // Tests whether an answer was given, not its value: the default false still installs a
        // check that answers false. The value is copied into the lambda, as the parameter is gone
        // by the time it runs.
        if (onGuiThread)
            result.isOnGuiThread = [answer = *onGuiThread] { return answer; };
        return result;
    }

    std::vector<MeetingEvidenceApplication> runningApplications() const override {
        took(m_reads.applications);
        return running;
    }

    std::optional<MeetingEvidenceApplication> frontmostApplication() const override {
        took(m_reads.frontmost);
        return front;
    }

    std::vector<MeetingWindowListEntry> windowList(MeetingWindowScope scope) const override {
        // Any scope other than onScreen is counted and answered as all windows.
        if (scope == MeetingWindowScope::onScreen) {
            took(m_reads.onScreenWindows);
            return onScreen;
        }
        took(m_reads.allWindows);
        return every;
    }

    MeetingWindowLists windowLists() const override {
        // Counts as one read and one clock step: at 0.5 seconds per read this takes 0.5, where two
        // windowList calls take 1.0.
        took(m_reads.bothWindowLists);
        return {onScreen, every};
    }

    bool titlesReadable() const override {
        took(m_reads.titlesReadable);
        return readableTitles;
    }

    std::optional<bool> defaultInputDeviceInUse() const override {
        took(m_reads.inputDevice);
        return inputInUse;
    }

private:
    // Const because the source interfaces read through const methods; the counters are mutable for
    // that reason. With 0.25 seconds per read, four reads move the clock by one second, and with
    // the default 0 it stands still.
    void took(int& counter) const {
        ++counter;
        if (secondsPerRead > 0.0)
            m_clock.advance(secondsPerRead);
    }

    // Borrowed, not owned: the clock has to outlive this object.
    FakeClock& m_clock;
    mutable Reads m_reads;
    mutable std::optional<MicProcessCall> m_lastMicCall;
};
