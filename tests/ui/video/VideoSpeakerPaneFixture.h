#pragma once

#include "../detail/page/DetailSpeakersFixture.h"
#include "fakes/platform/FakeVideoPlayback.h"
#include "ui/players/VideoPlayerController.h"
#include "ui/video/VideoSpeakerTranscriptPane.h"

#include <QCoreApplication>
#include <QUrl>

#include <memory>

// A video's note on its detail page with the real speaker part over a real
// diarization manager, and the video page's player over a fake playback:
// the speaker pane is made from both.
struct VideoSpeakerPaneFixture : DetailSpeakersFixture {
    VideoSpeakerPaneFixture() { showsSpeakerView = true; }

    // Two seconds a piece, the first `s1Pieces` by S1 and the rest by S2;
    // eight pieces make a row, so nine and three give the rows b0-0, b0-1
    // (16 s to 18 s) and b1-0.
    std::shared_ptr<Message> speakerNote(int s1Pieces = 9, int s2Pieces = 3) {
        QList<DiarizationManagerAlignedSegment> pieces;
        const int total = s1Pieces + s2Pieces;
        for (int i = 0; i < total; ++i) {
            const QString speaker = i < s1Pieces ? QStringLiteral("S1") : QStringLiteral("S2");
            pieces.append({i, speaker, speaker, QStringLiteral("aligned:%1").arg(i), QStringLiteral("Line %1.").arg(i),
                           i * 2.0, i * 2.0 + 2});
        }
        harness.speakerAlignment.blocksOtherwise = pieces;
        const std::shared_ptr<Message> note = addNote(QStringLiteral("Line 0. Line 1."));
        note->setOriginalVideoURLString(QUrl::fromLocalFile(audio.path() + QStringLiteral("/clip.mp4")).toString());
        note->setTimestampedText(QStringLiteral("[00:00:00.000 --> 00:00:24.000] Line 0."));
        note->setSpeakerTurns(QList<SpeakerTurn>{{QUuid::createUuid(), QStringLiteral("S1"), 0, s1Pieces * 2.0},
                                                 {QUuid::createUuid(), QStringLiteral("S2"), s1Pieces * 2.0,
                                                  total * 2.0}});
        return note;
    }

    // The note's detail page and, over its speaker part, the pane.
    VideoSpeakerTranscriptPane& pane(const std::shared_ptr<Message>& note) {
        detailPage = &speakerPage(note);
        madePane = std::make_unique<VideoSpeakerTranscriptPane>(*speakerPart, player);
        return *madePane;
    }

    // The video loaded and, through a finished seek, at `seconds`.
    void videoAt(double seconds) {
        player.load(QUrl::fromLocalFile(audio.path() + QStringLiteral("/clip.mp4")));
        player.seek(seconds);
        video().completeSeek();
        QCoreApplication::sendPostedEvents();
    }

    FakeVideoPlayback& video() const { return *videos.last; }

    FakeVideoPlaybackFactory videos;
    VideoPlayerController player{videos, harness.clock};
    DetailedTranscriptionViewModel* detailPage = nullptr;
    std::unique_ptr<VideoSpeakerTranscriptPane> madePane;
};
