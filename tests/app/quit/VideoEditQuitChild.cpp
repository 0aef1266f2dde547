// A program for the end-to-end test of an open edit at the program's
// termination: the video page of a note of three cues over the app-wide
// state (the state tests' harness), one cue open in its editor with a draft,
// or, when argv[3] is "card", the note's card with its inline edit open with
// a draft; and the real termination signals, quit controller and watchdog,
// the editor's registry of open edits the shared one, as in the program. It
// writes "ready" once the edit is open; the termination flush writes each
// timed line of the note the library was asked to save as "saved <line>",
// and its text as "saved text <text>". A forced exit, or an ordered exit
// whose save failed, leaves the open edits' drafts in the state folder
// argv[2] names, as the program does in its own. Then it does what argv[1]
// asks:
//   idle             keep the GUI thread free
//   blocked          block the GUI thread for 20 s
//   blocked-in-save  block the GUI thread in the termination flush, once the
//                    edits were committed, for 60 s
//   save-fails       keep the GUI thread free; the termination flush fails
#include "QuitOverNulls.h"
#include "VideoEditQuitNote.h"

#include "core/LinuxFileOps.h"
#include "core/OpenEditDraftFile.h"
#include "diagnostics/DiagnosticsHooks.h"
#include "library/record/Message.h"
#include "models/DeviceMemoryUtil.h"
#include "platform/signals/TerminationSignals.h"
#include "state/StateHarness.h"
#include "support/HangBound.h"
#include "state/VirevidState.h"
#include "ui/notecard/NoteCardViewModel.h"
#include "ui/video/HarnessVideoPage.h"
#include "ui/video/VideoSubtitleEditorViewModel.h"

#include <QGuiApplication>
#include <QTimer>

#include <cerrno>
#include <chrono>
#include <memory>
#include <optional>
#include <time.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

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
    if (argc < 3)
        return 2;
    const QString stateFolder = QString::fromLocal8Bit(argv[2]);
    const bool editsTheCard = argc > 3 && QString::fromLocal8Bit(argv[3]) == u"card"_s;

    StateHarness harness;
    std::unique_ptr<VirevidState> state = harness.makeState();
    const QString timed = u"[00:00:01.000 --> 00:00:02.000] One\n"
                          u"[00:00:03.000 --> 00:00:04.000] Two\n"
                          u"[00:00:05.000 --> 00:00:06.500] Three"_s;
    auto note = std::make_shared<Message>(QUuid::fromString(QLatin1StringView(kVideoEditQuitNoteID)),
                                          u"2026-12-31 09:00"_s, 1'798'707'600.0, MessageSourceType::imported,
                                          u"talk.mp4"_s);
    note->setTitle(QString::fromUtf8(kVideoEditQuitNoteTitle));
    note->setOriginalVideoURLString(u"file:///gone/talk.mp4"_s);
    note->setRawText(u"One Two Three"_s);
    note->setText(u"One Two Three"_s);
    note->setRawTimestampedText(timed);
    note->setTimestampedText(timed);
    state->setMessages({note});

    NullQuitServices nulls;
    std::optional<HarnessVideoPage> made;
    std::unique_ptr<NoteCardViewModel> card;
    if (editsTheCard) {
        card = std::make_unique<NoteCardViewModel>(
            NoteCardViewModel::Services{*state, harness.clock, nulls.dialogs, harness.settings, nullptr, {}, {},
                                        &harness.pasteboard},
            note, state->bubbleObservedState(*note, false, QString()), QString());
        card->beginInlineEdit();
        card->setEditBuffer(QString::fromUtf8(kCardEditQuitDraft));
    } else {
        made.emplace(harness, *state, note, InFlightEditFlusher::shared());
        VideoSubtitleEditorViewModel& page = made->page;
        page.handleAppear();
        made->waitForCues(kHangBound);
        page.beginEditingSegment(1);
        page.setSubtitleDraft(QString::fromUtf8(kVideoEditQuitDraft));
    }

    NullStallReporter stalls;
    DeviceMemoryUtil deviceMemory(harness.settings, harness.clock, {});
    TerminationSignals signals;
    const auto saved = [&harness, &mode] {
        if (mode == u"blocked-in-save")
            blockThread(std::chrono::seconds(60));
        // A committed edit may await its save (the video page's cues) or
        // block on it (the card's): either way the library was asked.
        QList<QList<std::shared_ptr<Message>>> asked = harness.messageIndex.backgroundSaves;
        for (const FakeMessageIndexStore::BlockingSave& save : harness.messageIndex.blockingSaves)
            asked.append(save.messages);
        for (const QList<std::shared_ptr<Message>>& messages : asked) {
            for (const std::shared_ptr<Message>& listed : messages) {
                for (const QString& line : listed->timestampedText().value_or(QString()).split(u'\n'))
                    writeLine(u"saved "_s + line);
                writeLine(u"saved text "_s + listed->text());
            }
        }
        return mode != u"save-fails";
    };
    QuitController quit(
        quitOverNulls(nulls, saved, harness.osFeatures, harness.clock, harness.settings, deviceMemory, signals));
    quit.installTerminationInterceptors();
    MainThreadWatchdog::shared().keepOpenEditDraftsAtForcedExit(
        InFlightEditFlusher::shared(),
        OpenEditDraftFile(LinuxFileOps::shared(), OpenEditDraftFile::pathInStateFolder(stateFolder)));
    MainThreadWatchdog::shared().start(deviceMemory, stalls);

    QTimer::singleShot(0, &app, [&mode] {
        writeLine(u"ready"_s);
        if (mode == u"blocked")
            blockThread(std::chrono::seconds(20));
    });
    return app.exec();
}
