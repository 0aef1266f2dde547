// The home list's note cards over 10,000 notes with timed lines (one a
// sentence) and an audio file on disk, offscreen with the software renderer:
// the main window's first frame (aimed under 300 ms), the time of each frame
// while the list scrolls end to end and back, and a playing card's 20-Hz
// clock ticks across its lines, and a query typed and cleared a character at
// a time (each frame aimed at 16 ms at most at the median and the 99th
// percentile, and so is the worst frame's own work, the GUI thread's CPU
// time). While the card plays, the other cards must not render again: the
// benchmark counts what they and the list model send during the ticks, which
// must be nothing, in a smoke run too.
#include "BenchSmoke.h"
#include "ContentWindow.h"
#include "FrameGoals.h"
#include "FrameTimings.h"
#include "TypedQuery.h"
#include "ui/mainwindow/MainWindowFixture.h"
#include "ui/mainwindow/WindowContentHarness.h"

#include "state/BackgroundQueue.h"
#include "state/ProgressTicker.h"
#include "state/recording/RecordingState.h"
#include "support/TempDir.h"
#include "text/TimestampedTranscriptLines.h"
#include "ui/mainwindow/HomeListViewModel.h"
#include "ui/mainwindow/HomeMessageListModel.h"
#include "ui/notecard/NoteCardViewModel.h"

#include <QElapsedTimer>
#include <QFile>
#include <QMetaEnum>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickView>
#include <QUrl>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

Q_IMPORT_QML_PLUGIN(Murmurscribe_ViewModelsPlugin)
Q_IMPORT_QML_PLUGIN(Murmurscribe_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Murmurscribe_UiPlugin)

using namespace Qt::Literals::StringLiterals;

namespace {

const int kNoteCount = bench::sized(10'000, 100);
const int kScrollFrames = bench::sized(1'000, 5);
const double kLineSeconds = bench::sized(3.0, 0.3);
constexpr int kTickMs = 50;
constexpr double kFirstFrameGoalMs = 300;
constexpr double kFrameGoalMs = 16;

const QString kSentences[] = {
    u"We agreed to move the release to Thursday."_s,
    u"The notes are written up before the review."_s,
    u"Everyone has read them by then, so the meeting stays short."_s,
    u"Anna checks the translations once more on Wednesday."_s,
};

// A note of two to four sentences, the first naming the note, with one timed
// line a sentence.
struct NoteText {
    QString text;
    QString timestampedText;
    int lines = 0;
};

NoteText noteText(int number) {
    NoteText made;
    made.lines = 2 + number % 3;
    QStringList sentences;
    for (int line = 0; line < made.lines; ++line) {
        const QString sentence = line == 0 ? u"Note %1: "_s.arg(number) + kSentences[0] : kSentences[line];
        sentences.append(sentence);
        made.timestampedText += u"[%1 --> %2] %3\n"_s.arg(formatLineTime(line * kLineSeconds),
                                                           formatLineTime((line + 1) * kLineSeconds), sentence);
    }
    made.text = sentences.join(u' ');
    return made;
}

// Every card the list's delegates hold, those in the reuse pool too.
QList<NoteCardViewModel*> cardsOf(QQuickItem& list) {
    QList<NoteCardViewModel*> cards;
    for (QQuickItem* item : list.property("contentItem").value<QQuickItem*>()->childItems()) {
        if (auto* card = item->property("card").value<NoteCardViewModel*>())
            cards.append(card);
    }
    return cards;
}

// The delegates of the rows the list shows or keeps ready.
QList<QQuickItem*> delegatesInView(QQuickItem& list) {
    QList<QQuickItem*> shown;
    const int count = list.property("count").toInt();
    for (int row = 0; row < count; ++row) {
        QQuickItem* item = nullptr;
        QMetaObject::invokeMethod(&list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, row));
        if (item)
            shown.append(item);
        else if (!shown.isEmpty())
            break;
    }
    return shown;
}

// Delegates in view whose card belongs to another note than their row's.
int staleCardsInView(QQuickItem& list) {
    int stale = 0;
    for (QQuickItem* item : delegatesInView(list)) {
        auto* card = item->property("card").value<NoteCardViewModel*>();
        stale += card && card->noteId() != item->property("noteId").toString() ? 1 : 0;
    }
    return stale;
}

// What the cards and the list model send while one note plays.
struct Signals {
    int playingChanged = 0;
    int playingHighlights = 0;
    int otherChanged = 0;
    int otherHighlights = 0;
    int otherCards = 0;
    qsizetype playingRows = 0;
    qsizetype otherRows = 0;
    int staleCards = 0;
};

class SignalCount {
public:
    SignalCount(QQuickItem& list, HomeMessageListModel& rows, const QUuid& playing) {
        const int playingRow = rows.rowOf(playing);
        m_connections.append(QObject::connect(
            &rows, &QAbstractItemModel::dataChanged, [this, playingRow](const QModelIndex& top, const QModelIndex& bottom) {
                const bool covers = top.row() <= playingRow && playingRow <= bottom.row();
                m_counts.playingRows += covers ? 1 : 0;
                m_counts.otherRows += bottom.row() - top.row() + 1 - (covers ? 1 : 0);
            }));
        for (NoteCardViewModel* card : cardsOf(list)) {
            const bool isPlaying = card->message()->id() == playing;
            if (!isPlaying)
                ++m_counts.otherCards;
            m_connections.append(QObject::connect(card, &NoteCardViewModel::changed, [this, isPlaying] {
                ++(isPlaying ? m_counts.playingChanged : m_counts.otherChanged);
            }));
            m_connections.append(QObject::connect(card, &NoteCardViewModel::highlightChanged, [this, isPlaying] {
                ++(isPlaying ? m_counts.playingHighlights : m_counts.otherHighlights);
            }));
        }
    }
    ~SignalCount() {
        for (const QMetaObject::Connection& connection : std::as_const(m_connections))
            QObject::disconnect(connection);
    }
    const Signals& counts() const { return m_counts; }

private:
    Signals m_counts;
    QList<QMetaObject::Connection> m_connections;
};

QQuickItem* delegateAt(QQuickItem& list, int row) {
    QQuickItem* item = nullptr;
    QMetaObject::invokeMethod(&list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, row));
    return item;
}

struct TickRun {
    std::vector<double> frames;
    std::vector<double> cpu;
    int ticks = 0;
    int ticksWithFrame = 0;
    int extraFrames = 0;
    Signals counts;
    std::optional<double> startFrame;
    Signals startCounts;
    QString textArea;
};

// One note plays from its start to past its last line, its clock stepped
// every 50 ms as the playback timer steps it.
TickRun playAcrossLines(bench::FrameClock& frames, WindowContentHarness& content, QQuickItem& list,
                        const std::shared_ptr<Message>& note, int lines, const std::function<void()>& start) {
    TickRun run;
    HomeMessageListModel& rows = content.mainWindow->list()->noteRows();
    {
        SignalCount starting(list, rows, note->id());
        run.startFrame = frames.measure(start);
        // The play control's loading indicator fades out for 0.25 s.
        frames.runFor(500);
        run.startCounts = starting.counts();
    }
    SignalCount ticking(list, rows, note->id());
    const double end = lines * kLineSeconds + 0.5;
    for (double t = 0.05; t <= end; t += kTickMs / 1000.0) {
        QElapsedTimer paced;
        paced.start();
        ++run.ticks;
        const std::optional<double> frame =
            frames.measure([&] { content.state->recording().playbackClock->setCurrentTime(t); }, kTickMs);
        if (frame) {
            ++run.ticksWithFrame;
            run.frames.push_back(*frame);
            run.cpu.push_back(frames.lastCpuMs());
            // Anything more drawn before the next tick.
            while (paced.elapsed() < kTickMs && frames.waitForFrame(static_cast<int>(kTickMs - paced.elapsed())))
                ++run.extraFrames;
        }
    }
    run.counts = ticking.counts();
    run.counts.staleCards = staleCardsInView(list);
    for (NoteCardViewModel* card : cardsOf(list)) {
        if (card->message()->id() == note->id())
            run.textArea = QString::fromLatin1(
                QMetaEnum::fromType<NoteCardViewModel::TextArea>().valueToKey(card->textArea()));
    }
    content.state->recording().stopPlayback();
    frames.runFor(200);
    return run;
}

void reportTicks(const char* how, const TickRun& run) {
    std::printf("  %s:\n", how);
    std::printf("    start: %s; the card shows %s\n",
                run.startFrame ? qPrintable(u"frame after %1 ms"_s.arg(*run.startFrame, 0, 'f', 2)) : "no frame",
                qPrintable(run.textArea));
    const Signals& s = run.startCounts;
    std::printf("    at the start: playing card changed %d, highlight %d; other cards changed %d, highlight %d; "
                "list rows changed %lld, other rows %lld\n",
                s.playingChanged, s.playingHighlights, s.otherChanged, s.otherHighlights,
                static_cast<long long>(s.playingRows), static_cast<long long>(s.otherRows));
    std::printf("    %d ticks, %d drew a frame (%d frames more between ticks)\n", run.ticks, run.ticksWithFrame,
                run.extraFrames);
    bench::report("    tick to frame", run.frames);
    const Signals& c = run.counts;
    std::printf("    during the ticks: playing card changed %d, highlight %d; list rows changed %lld\n",
                c.playingChanged, c.playingHighlights, static_cast<long long>(c.playingRows));
    std::printf("    the %d other cards: changed %d, highlight %d; other list rows changed %lld (aim: 0)\n",
                c.otherCards, c.otherChanged, c.otherHighlights, static_cast<long long>(c.otherRows));
    std::printf("    delegates on screen holding another note's card: %d (aim: 0)\n", c.staleCards);
}

} // namespace

int main(int argc, char** argv) {
    const bench::MachineLoad load;
    bench::useOffscreenSoftwareFrames();
    QGuiApplication app(argc, argv);

    TempDir audio;
    // The search runs on the pool, as in the application.
    WindowContentHarness content({}, &ThreadPoolBackgroundQueue::shared());
    content.state->setModelLoaded(true);
    StateNotes notes(*content.state);
    QList<std::shared_ptr<Message>> added;
    added.reserve(kNoteCount);
    std::vector<int> lineCounts;
    lineCounts.reserve(kNoteCount);
    for (int i = 0; i < kNoteCount; ++i) {
        const MessageSourceType source = i % 4 == 0 ? MessageSourceType::imported : MessageSourceType::recorded;
        const NoteText text = noteText(i);
        std::shared_ptr<Message> note =
            notes.makeNote(source, text.text, i % 3 == 0 ? std::optional<QString>(u"Planning %1"_s.arg(i)) : std::nullopt);
        note->setTimestampedText(text.timestampedText);
        const QString path = audio.file(note->id().toString(QUuid::WithoutBraces) + u".m4a"_s);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write("audio") != 5) {
            std::fprintf(stderr, "cannot write the audio files\n");
            return 1;
        }
        note->setAudioFileURLString(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded));
        added.append(note);
        lineCounts.push_back(text.lines);
    }
    notes.add(added);

    bench::ContentWindow window;
    if (!window.open(content))
        return 1;
    QQuickView& view = window.view;
    bench::FrameClock& frames = window.frames;
    const double firstFrameMs = window.firstFrameMs;
    frames.runFor(500);
    // A still list draws nothing.
    int idleFrames = frames.swaps();
    frames.runFor(1000);
    idleFrames = frames.swaps() - idleFrames;
    // The header's recording badge is hidden while nothing records, yet its
    // blink may still run and draw a frame every 16 ms; stopped here so that
    // the frames below are the ones a scroll or a tick asks for.
    bool stoppedHiddenBlink = false;
    if (QObject* blink = view.rootObject()->findChild<QObject*>(u"recordingHeaderBadgeBlink"_s)) {
        if (blink->property("running").toBool()) {
            QMetaObject::invokeMethod(blink, "stop");
            stoppedHiddenBlink = true;
        }
    }
    frames.runFor(200);
    int idleFramesAfterStop = frames.swaps();
    frames.runFor(1000);
    idleFramesAfterStop = frames.swaps() - idleFramesAfterStop;

    QQuickItem* list = bench::findItem(view.contentItem(), u"homeNotes"_s);
    if (!list) {
        std::fprintf(stderr, "the note list is not there\n");
        return 1;
    }
    // The cards parse their timed lines 0.3 s after they appear, on the
    // state's timer source.
    const std::optional<double> parseFrame = frames.measure([&] { content.harness.clock.advance(0.4); }, 200);
    const int linkedCards = [&] {
        int linked = 0;
        for (NoteCardViewModel* card : cardsOf(*list))
            linked += card->links().isEmpty() ? 0 : 1;
        return linked;
    }();

    // End to end and back in even steps: each frame lays out cards it has
    // not shown yet.
    // The list's top is at originY, which moves as the estimate of the rows
    // not yet laid out is corrected.
    std::vector<double> scrolling;
    std::vector<double> scrollingCpu;
    int missedScrollFrames = 0;
    int emptyScrollFrames = 0;
    const auto scrollTo = [&](double fraction) {
        const double origin = list->property("originY").toDouble();
        const double end = list->property("contentHeight").toDouble() - list->height();
        list->setProperty("contentY", origin + std::max(0.0, fraction * end));
    };
    QElapsedTimer scrollClock;
    scrollClock.start();
    const auto scrollStep = [&](int step) {
        // The timer source keeps up with the time that went by, so a card's
        // deferred parse runs when it would.
        content.harness.clock.advance(std::chrono::milliseconds(scrollClock.restart()));
        const std::optional<double> frame = frames.measure([&] { scrollTo(double(step) / kScrollFrames); });
        if (frame) {
            scrolling.push_back(*frame);
            scrollingCpu.push_back(frames.lastCpuMs());
        } else
            ++missedScrollFrames;
        bool anyCard = false;
        for (double at : {0.25, 0.5, 0.75}) {
            int row = -1;
            QMetaObject::invokeMethod(list, "indexAt", Q_RETURN_ARG(int, row), Q_ARG(qreal, list->width() / 2),
                                      Q_ARG(qreal, list->property("contentY").toDouble() + at * list->height()));
            anyCard = anyCard || row >= 0;
        }
        emptyScrollFrames += anyCard ? 0 : 1;
    };
    for (int step = 1; step <= kScrollFrames; ++step)
        scrollStep(step);
    for (int step = kScrollFrames - 1; step >= 0; --step)
        scrollStep(step);
    frames.runFor(200);
    content.harness.clock.advance(0.4);
    frames.runFor(200);

    // A card on screen, its delegate made again by the scroll back.
    HomeMessageListModel& rows = content.mainWindow->list()->noteRows();
    QQuickItem* shown = delegateAt(*list, 1);
    if (!shown) {
        std::fprintf(stderr, "no card on screen (%d rows, at %.0f of %.0f, %lld delegates)\n",
                     list->property("count").toInt(), list->property("contentY").toDouble(),
                     list->property("contentHeight").toDouble(), static_cast<long long>(delegatesInView(*list).size()));
        return 1;
    }
    const QUuid shownId(shown->property("noteId").toString());
    const int row = rows.rowOf(shownId);
    const std::shared_ptr<Message> playing = rows.noteAt(row);
    const int lines = lineCounts[static_cast<std::size_t>(content.state->messages().indexOf(playing))];

    // Played from elsewhere than the card (its page, a shortcut): the state
    // plays the note, and the card hears of it through the state.
    const TickRun throughState = playAcrossLines(frames, content, *list, playing, lines, [&] {
        content.state->recording().playAudioForMessage(*playing, false);
    });
    // As a click on the card's play button does.
    const TickRun throughCard = playAcrossLines(frames, content, *list, playing, lines, [&] {
        auto* card = shown->property("card").value<NoteCardViewModel*>();
        if (card)
            card->toggle();
    });

    // Queries typed and cleared a character at a time: one that every note
    // matches, so each card on screen marks it in its text, and one that
    // narrows the list to a few notes.
    struct Typing {
        const char* what;
        QString query;
        bench::TypedQuery typed;
    };
    Typing typings[] = {{"typing and clearing \"the release\"", u"the release"_s, {}},
                        {"typing and clearing \"planning 12\"", u"planning 12"_s, {}}};
    for (Typing& typing : typings) {
        QElapsedTimer typingClock;
        typingClock.start();
        typing.typed = bench::typeAndClear(frames, *content.mainWindow, *list, typing.query, [&] {
            content.harness.clock.advance(std::chrono::milliseconds(typingClock.restart()));
        });
        frames.runFor(200);
    }

    std::printf("note cards, %d notes with timed lines and audio, 1000x700 (software renderer, offscreen):\n",
                kNoteCount);
    std::printf("  first frame: %.1f ms; %d cards made, %d with timed-line links\n", firstFrameMs,
                static_cast<int>(cardsOf(*list).size()), linkedCards);
    std::printf("  their timed lines parsed: %s\n",
                parseFrame ? qPrintable(u"frame after %1 ms"_s.arg(*parseFrame, 0, 'f', 2)) : "no frame");
    std::printf("  frames drawn in a second of a still list: %d (aim: 0)\n", idleFrames);
    if (stoppedHiddenBlink)
        std::printf("    the hidden recording badge's blink was running; %d frames a second once it stopped, which "
                    "the figures below are measured with\n",
                    idleFramesAfterStop);
    bench::report("scrolling end to end and back", scrolling);
    std::printf("    scroll steps that drew no frame: %d, that showed no card in the middle: %d\n", missedScrollFrames,
                emptyScrollFrames);
    std::printf("  a card on screen (row %d, %d timed lines) playing, its clock stepped every %d ms:\n", row, lines,
                kTickMs);
    reportTicks("played by the state (playAudioForMessage)", throughState);
    reportTicks("played by the card's play button", throughCard);
    for (const Typing& typing : typings)
        bench::reportTyped(typing.what, typing.typed);
    // What the run drew and sent, which no load changes: these fail a smoke run too.
    bool sound = bench::reportGoal({"frames drawn in a second of a still list", 0, "", bench::GoalBound::AtMost, 0},
                                   idleFrames);
    long long otherRenders = 0;
    long long staleCards = 0;
    for (const TickRun* run : {&throughState, &throughCard}) {
        otherRenders += run->counts.otherChanged + run->counts.otherHighlights + run->counts.otherRows;
        staleCards += run->counts.staleCards;
    }
    sound = bench::reportGoal({"other cards' and rows' changes while one card plays", 0, "",
                               bench::GoalBound::AtMost, 0},
                              static_cast<double>(otherRenders)) &&
            sound;
    sound = bench::reportGoal({"delegates on screen holding another note's card", 0, "", bench::GoalBound::AtMost, 0},
                              static_cast<double>(staleCards)) &&
            sound;
    bool met = bench::reportGoal({"first frame", kFirstFrameGoalMs, "ms", bench::GoalBound::AtMost, 1}, firstFrameMs);
    met = bench::reportFrameGoals("scrolling", scrolling, &scrollingCpu, kFrameGoalMs) && met;
    // Played by the state, a card already on screen does not follow: it
    // draws no tick frames, and has no goal of them.
    if (!throughState.frames.empty())
        met = bench::reportFrameGoals("ticks played by the state", throughState.frames, &throughState.cpu,
                                      kFrameGoalMs) && met;
    met = bench::reportFrameGoals("ticks played by the card", throughCard.frames, &throughCard.cpu, kFrameGoalMs) &&
          met;
    for (const Typing& typing : typings)
        met = bench::reportFrameGoals(typing.what, typing.typed.frames, &typing.typed.cpu, kFrameGoalMs) && met;
    return sound && bench::timedGoalHolds(met) ? 0 : 1;
}
