// A program for the end-to-end test of an open cue edit at the program's
// termination: the video page of a note of three cues over the app-wide
// state (the state tests' harness), one cue open in its editor with a draft,
// and the real termination signals, quit controller and watchdog, the page's
// registry of open edits the shared one, as in the program. It writes
// "ready" once the edit is open; the termination flush writes each timed
// line of the note the library was asked to save as "saved <line>". Then it
// does what argv[1] asks:
//   idle     keep the GUI thread free
//   blocked  block the GUI thread for 20 s
#include "api/LocalApiControl.h"
#include "app/quit/QuitController.h"
#include "app/watchdog/MainThreadWatchdog.h"
#include "audio/SoundCues.h"
#include "core/InFlightEditFlusher.h"
#include "core/LinuxFileOps.h"
#include "diagnostics/DiagnosticsHooks.h"
#include "fakes/platform/FakeDialogService.h"
#include "fakes/platform/FakeVideoPlayback.h"
#include "library/record/Message.h"
#include "library/record/MessageCommit.h"
#include "library/status/TranscriptionStatusRules.h"
#include "meeting/MeetingControl.h"
#include "models/DeviceMemoryUtil.h"
#include "platform/bookmarks/SecurityScopedBookmarks.h"
#include "platform/media/FfmpegVideoMedia.h"
#include "platform/signals/TerminationSignals.h"
#include "state/StateHarness.h"
#include "state/VirevidState.h"
#include "state/hud/FloatingRecorderControl.h"
#include "ui/players/CursorStack.h"
#include "ui/players/VideoSubtitleSettings.h"
#include "ui/video/VideoSubtitleEditorViewModel.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QThreadPool>
#include <QTimer>

#include <cerrno>
#include <chrono>
#include <time.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The pointer cursor of an offscreen window is nobody's.
class NoCursors final : public CursorStack {
public:
    void push(Qt::CursorShape) override {}
    void pop() override {}
};

void writeLine(const QString& text) {
    // One write(2) per line, so that the exit cuts none.
    const QByteArray line = text.toUtf8() + '\n';
    const ssize_t written = ::write(STDOUT_FILENO, line.constData(), static_cast<size_t>(line.size()));
    (void)written;
}

void blockThread(std::chrono::seconds duration) {
    timespec remaining{static_cast<time_t>(duration.count()), 0};
    while (clock_nanosleep(CLOCK_MONOTONIC, 0, &remaining, &remaining) == EINTR) {
    }
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : u"idle"_s;

    StateHarness harness;
    std::unique_ptr<VirevidState> state = harness.makeState();
    const QString timed = u"[00:00:01.000 --> 00:00:02.000] One\n"
                          u"[00:00:03.000 --> 00:00:04.000] Two\n"
                          u"[00:00:05.000 --> 00:00:06.500] Three"_s;
    auto note = std::make_shared<Message>(QUuid::createUuid(), u"2026-12-31 09:00"_s, 1'798'707'600.0,
                                          MessageSourceType::imported, u"talk.mp4"_s);
    note->setOriginalVideoURLString(u"file:///gone/talk.mp4"_s);
    note->setRawText(u"One Two Three"_s);
    note->setText(u"One Two Three"_s);
    note->setRawTimestampedText(timed);
    note->setTimestampedText(timed);
    state->setMessages({note});

    FakeDialogService dialogs;
    FakeVideoPlaybackFactory players;
    VideoSubtitleSettings subtitleSettings{harness.settings};
    NoCursors cursors;
    QThreadPool pool;
    MessageCommit commit{harness.clock, TranscriptionStatusRules::shared(),
                         [] { return QList<VocabularyReplacementRule>(); }};
    const VideoPageServices video{FfmpegVideoMedia::shared(), LinuxFileOps::shared(), PlainPathBookmarks::shared(),
                                  players, subtitleSettings, cursors, harness.clock, pool, commit,
                                  InFlightEditFlusher::shared()};
    VideoSubtitleEditorViewModel page(
        VideoSubtitleEditorViewModel::Services{*state, harness.settings, harness.clock, dialogs,
                                               {dialogs, nullptr, nullptr, {}}, video, nullptr},
        note, {});
    page.handleAppear();
    if (page.isLoading()) {
        QEventLoop loop;
        QObject::connect(&page, &VideoSubtitleEditorViewModel::cuesChanged, &loop, [&] {
            if (!page.isLoading())
                loop.quit();
        });
        loop.exec();
    }
    page.beginEditingSegment(1);
    page.setSubtitleDraft(u"Two, as the draft has it"_s);

    NullMeetingControl meetings;
    NullFloatingRecorderControl floatingRecorder;
    NullSoundCues sounds;
    NullLocalApiControl api;
    NullStallReporter stalls;
    DeviceMemoryUtil deviceMemory(harness.settings, harness.clock, {});
    TerminationSignals signals;
    MainThreadWatchdog& watchdog = MainThreadWatchdog::shared();
    QuitController quit({
        .isRecording = [] { return false; },
        .flushLibraryForTermination =
            [&harness] {
                for (const FakeMessageIndexStore::BlockingSave& save : harness.messageIndex.blockingSaves) {
                    for (const std::shared_ptr<Message>& saved : save.messages) {
                        for (const QString& line : saved->timestampedText().value_or(QString()).split(u'\n'))
                            writeLine(u"saved "_s + line);
                    }
                }
                return true;
            },
        .meetings = meetings,
        .osFeatures = harness.osFeatures,
        .clock = harness.clock,
        .dialogs = dialogs,
        .floatingRecorder = floatingRecorder,
        .soundCues = sounds,
        .localApi = api,
        .settings = harness.settings,
        .deviceMemory = deviceMemory,
        .watchdog = watchdog,
        .editFlusher = InFlightEditFlusher::shared(),
        .isInstallingUpdate = [] { return false; },
        .hostedByTestRunner = false,
        .exitProcess = {},
        .terminationSignals = &signals,
    });
    quit.installTerminationInterceptors();
    watchdog.start(deviceMemory, stalls);

    QTimer::singleShot(0, &app, [&mode] {
        writeLine(u"ready"_s);
        if (mode == u"blocked")
            blockThread(std::chrono::seconds(20));
    });
    return app.exec();
}
