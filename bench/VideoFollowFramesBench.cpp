// The video page's cue column over a note of 10,000 timed cues (two to six
// seconds each, one in eight followed by a short pause, texts of three to
// forty words), offscreen with the software renderer, 420 points wide as the
// page's right-hand pane. The column runs over the real page object on the
// app-wide state (the state tests' harness, a fake player that never plays
// by itself): the note's cues are loaded as the page shows them, from its
// appearing to the list's first frame; then the video is played at twice
// its speed, the player's ten time updates a second each moving the
// playhead 0.2 s, every update going through the page's following as the
// player's would. Each update that changes the playing cue is timed to the
// frame that shows it (the row banded, the list starting its scroll to
// centre the row); the scroll is then brought to its end, which it reaches
// long before the next cue at that pace, and that frame is timed too. Aimed
// under 16 ms at the median and the 99th percentile.
#include "BenchSmoke.h"
#include "FrameTimings.h"
#include "ThemedPageView.h"

#include "core/InFlightEditFlusher.h"
#include "library/record/Message.h"
#include "state/StateHarness.h"
#include "state/VirevidState.h"
#include "ui/video/HarnessVideoPage.h"
#include "ui/video/SubtitleCueListModel.h"
#include "ui/video/VideoPageFollow.h"
#include "ui/video/VideoSubtitleEditorViewModel.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickItem>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>
#include <random>
#include <vector>

Q_IMPORT_QML_PLUGIN(Murmurscribe_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Murmurscribe_UiPlugin)
Q_IMPORT_QML_PLUGIN(Murmurscribe_ViewModelsPlugin)

using namespace Qt::Literals::StringLiterals;

namespace {

const int kCues = bench::sized(10'000, 100);
// The player's update every 100 ms, at twice the video's speed.
constexpr int kUpdateVideoMs = 200;
constexpr int kPauseMs = 400;
constexpr double kFrameGoalMs = 16;
constexpr int kFrameWaitMs = 1000;
constexpr int kLoadWaitMs = 120'000;
constexpr int kColumnWidth = 420;
constexpr int kColumnHeight = 700;

// "hh:mm:ss.mmm".
QString clockText(qint64 ms) {
    return u"%1:%2:%3.%4"_s.arg(ms / 3'600'000, 2, 10, QChar(u'0'))
        .arg(ms / 60'000 % 60, 2, 10, QChar(u'0'))
        .arg(ms / 1000 % 60, 2, 10, QChar(u'0'))
        .arg(ms % 1000, 3, 10, QChar(u'0'));
}

// The note's timed text, one "[start --> end] text" line a cue, and where
// the last cue ends.
QString timedCues(int count, qint64& endMs) {
    static const QStringList words = {u"the"_s,     u"speaker"_s, u"said"_s,    u"that"_s,   u"video"_s,
                                      u"notes"_s,   u"should"_s,  u"follow"_s,  u"along"_s,  u"quietly"_s,
                                      u"while"_s,   u"playing"_s, u"subtitle"_s, u"cues"_s,  u"remain"_s,
                                      u"readable"_s, u"every"_s,  u"second"_s,  u"of"_s,     u"it"_s};
    std::mt19937 random(20'270'101);
    QStringList lines;
    lines.reserve(count);
    qint64 start = 0;
    for (int cue = 0; cue < count; ++cue) {
        const qint64 end = start + 2000 + qint64(random() % 4001);
        QStringList text;
        const int length = 3 + int(random() % 38);
        for (int word = 0; word < length; ++word)
            text.append(words.at(int(random() % words.size())));
        lines.append(u"["_s + clockText(start) + u" --> "_s + clockText(end) + u"] "_s + text.join(u' ') + u'.');
        start = end + (cue % 8 == 7 ? kPauseMs : 0);
        endMs = end;
    }
    return lines.join(u'\n');
}

} // namespace

int main(int argc, char** argv) {
    const bench::MachineLoad load;
    bench::useOffscreenSoftwareFrames();
    QGuiApplication app(argc, argv);

    StateHarness harness;
    std::unique_ptr<VirevidState> state = harness.makeState();
    qint64 lastEndMs = 0;
    const QString timed = timedCues(kCues, lastEndMs);
    auto note = std::make_shared<Message>(QUuid::createUuid(), u"2027-01-01 10:00"_s, 1'798'794'000.0,
                                          MessageSourceType::imported, u"lecture.mp4"_s);
    note->setRawText(u"The lecture."_s);
    note->setText(u"The lecture."_s);
    note->setRawTimestampedText(timed);
    note->setTimestampedText(timed);
    state->setMessages({note});

    InFlightEditFlusher flusher;
    HarnessVideoPage made(harness, *state, note, flusher);
    VideoSubtitleEditorViewModel& page = made.page;
    VideoPageFollow& follow = *page.follow();

    bench::ThemedPageView themed;
    if (!themed.load(u"qrc:/Murmurscribe/Ui/video/VideoCueColumn.qml"_s, &page, u"page"_s))
        return 1;
    QQuickView& view = themed.view;
    view.resize(kColumnWidth, kColumnHeight);
    bench::FrameClock clock(view);
    view.show();
    if (!clock.waitForFrame(5000)) {
        std::fprintf(stderr, "the column drew no frame\n");
        return 1;
    }
    QQuickItem* list = bench::findItem(view.contentItem(), u"videoCueList"_s);
    if (!list) {
        std::fprintf(stderr, "the cue list is not there\n");
        return 1;
    }
    // The list's follow scroll, to bring to its end.
    QObject* scroll = nullptr;
    for (QObject* child : list->findChildren<QObject*>(Qt::FindDirectChildrenOnly)) {
        if (child->inherits("QQuickNumberAnimation"))
            scroll = child;
    }
    if (!scroll) {
        std::fprintf(stderr, "the list's follow scroll is not there\n");
        return 1;
    }

    // Loading: the parse runs on the pool, the list is stored on its return.
    QElapsedTimer timer;
    timer.start();
    page.handleAppear();
    made.waitForCues(std::chrono::milliseconds(kLoadWaitMs));
    const double loadMs = bench::msSince(timer);
    const bool loaded = !page.isLoading() && page.cues()->count() == kCues;
    const bool listFrame = loaded && clock.waitForFrame(kFrameWaitMs);
    const double firstFrameMs = bench::msSince(timer);
    std::printf("video_follow_frames_bench: %d cues, %.0f s of video, played at 2x in %d ms steps of video\n",
                kCues, double(lastEndMs) / 1000, kUpdateVideoMs);
    if (!loaded || !listFrame) {
        std::printf("  the page did not load its %d cues and show them (%d loaded)\n", kCues, page.cues()->count());
        return 1;
    }

    // The loaded page found the playhead, at the start, in the first cue.
    int lastCue = follow.activeSegmentIndexOrNone();
    bool inOrder = lastCue == 0;
    int scrollRequests = 0;
    QObject::connect(&follow, &VideoPageFollow::scrollToSegmentRequested, [&scrollRequests] { ++scrollRequests; });
    std::vector<double> cueFrames;
    std::vector<double> pauseFrames;
    std::vector<double> landingFrames;
    int updates = 0;
    int missedFrames = 0;
    for (qint64 at = 0; at <= lastEndMs + kUpdateVideoMs; at += kUpdateVideoMs, ++updates) {
        const int before = follow.activeSegmentIndexOrNone();
        timer.restart();
        follow.updateActiveSegment(double(at) / 1000);
        const int now = follow.activeSegmentIndexOrNone();
        if (now == before)
            continue;
        if (now >= 0) {
            inOrder = inOrder && now == lastCue + 1;
            lastCue = now;
        }
        // A frame that does not come counts as the whole wait.
        const bool drawn = clock.waitForFrame(kFrameWaitMs);
        missedFrames += drawn ? 0 : 1;
        (now < 0 ? pauseFrames : cueFrames).push_back(drawn ? bench::msSince(timer) : kFrameWaitMs);
        if (!scroll->property("running").toBool())
            continue;
        timer.restart();
        QMetaObject::invokeMethod(scroll, "complete");
        const bool landed = clock.waitForFrame(kFrameWaitMs);
        missedFrames += landed ? 0 : 1;
        landingFrames.push_back(landed ? bench::msSince(timer) : kFrameWaitMs);
    }
    const bool reachedEnd = list->property("atYEnd").toBool();

    std::printf("  loading: appear to %d cues stored %.1f ms, to their first frame %.1f ms\n", kCues, loadMs,
                firstFrameMs);
    std::printf("  time updates: %d, cues followed: %d\n", updates, scrollRequests);
    bench::report("a new cue, update to its frame", cueFrames);
    bench::report("a pause between cues, update to frame", pauseFrames);
    bench::report("the follow scroll's end, to its frame", landingFrames);
    std::vector<double> frames = cueFrames;
    frames.insert(frames.end(), pauseFrames.begin(), pauseFrames.end());
    frames.insert(frames.end(), landingFrames.begin(), landingFrames.end());
    bench::report("all of them", frames);
    std::printf("  frames that never came: %d; the last cue shown at the end: %s (%s)\n", missedFrames,
                reachedEnd ? "yes" : "NO", bench::loadNow().c_str());
    if (!inOrder || lastCue != kCues - 1 || static_cast<int>(cueFrames.size()) != kCues - 1 ||
        scrollRequests != kCues - 1 || !reachedEnd) {
        std::printf("  the run did not follow every cue to the end\n");
        return 1;
    }
    const bool met = bench::reportFramesGoal("a cue followed to its frame", frames, kFrameGoalMs);
    return bench::timedGoalHolds(met) ? 0 : 1;
}
