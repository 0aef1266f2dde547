/*
 * Gives a test one transcript held in two hands: the test edits the segments through the shared
 * pointer, and nothing tells observers until it publishes through the live wrapper. The services
 * are built over the same fakes the test can read, so a copy, a setting or a time shows up there.
 */
#pragma once

#include "core/Clock.h"
#include "fakes/core/FakeClock.h"
#include "fakes/platform/FakeSettingsStore.h"
#include "fakes/platform/clipboard/FakePasteboard.h"
#include "meeting/store/MeetingTranscript.h"
#include "ui/meetingpanel/LiveMeetingTranscript.h"
#include "ui/meetingpanel/MeetingLiveListServices.h"

#include <QString>
#include <QUuid>

#include <memory>

// What the lists' tests share: a live transcript the test changes and
// publishes, and the lists' services over fakes.
struct LiveListFixture {
    std::shared_ptr<MeetingTranscript> meeting = [] {
        auto transcript = std::make_shared<MeetingTranscript>();
        transcript->meetingName = QStringLiteral("Weekly planning");
        transcript->isRecording = true;
        return transcript;
    }();
    LiveMeetingTranscript live{meeting};
    FakeSettingsStore defaults;
    FakePasteboard pasteboard;
    FakeClock clock;
    MeetingLiveListServices services{defaults, pasteboard, clock};

    static TranscriptSegment segment(SpeakerLabel speaker, double start, const QString& text) {
        return {QUuid::createUuid(), std::move(speaker), start, start + 2, text, std::nullopt};
    }
    // The reference points into the segment list, so use it before the next append, which may move
    // the elements.
    TranscriptSegment& add(SpeakerLabel speaker, double start, const QString& text) {
        meeting->segments.append(segment(std::move(speaker), start, text));
        live.publishChange();
        return meeting->segments.last();
    }
};
