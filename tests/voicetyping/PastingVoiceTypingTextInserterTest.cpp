/*
 * Checks how dictated text is pasted into another application by way of the clipboard, with fakes
 * and fake time in place of the desktop. An insertion waits its turn, puts a marked item on the
 * clipboard, lets it settle, checks session, target and clipboard, posts the paste chord, dwells,
 * and then puts the user's item back. PasteScene holds the fakes and starts insertions; tests
 * change its state before a run or at a set moment during it. Results are read from the returned
 * code, the posted keys, the clipboard and the trace line, whose times show which waits were
 * taken.
 */
#include "voicetyping/PastingVoiceTypingTextInserter.h"

#include "FakeTimeDriver.h"
#include "fakes/core/FakeClock.h"
#include "fakes/platform/FakeSettingsStore.h"
#include "fakes/platform/apps/FakeRunningApplications.h"
#include "fakes/platform/clipboard/FakePasteboard.h"
#include "fakes/platform/keyboard/FakeKeyEventPoster.h"
#include "fakes/voicetyping/FakeAccessibilityService.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QUuid>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <ostream>
#include <stop_token>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

// GoogleTest finds this by argument-dependent lookup, so it has to stand outside the unnamed
// namespace below; a failed comparison then prints status, message and code.
void PrintTo(const VoiceTypingInsertionResult& result, std::ostream* os) {
    *os << "(" << rawText(result.status).toStdString() << ", "
        << (result.message ? "\"" + result.message->toStdString() + "\"" : std::string("no message")) << ", "
        << result.diagnosticCode.toStdString() << ")";
}

// Prints every type with its bytes, so a failed clipboard comparison shows which of an item's
// types differs.
void PrintTo(const PasteboardItem& item, std::ostream* os) {
    *os << "{";
    for (const auto& [type, bytes] : item.data)
        *os << " " << type.toStdString() << "=\"" << bytes.toStdString() << "\"";
    *os << " }";
}

namespace {

using Status = VoiceTypingInsertionResult::Status;

// Process ids of the two applications in a scene; the editor is in front unless a test says
// otherwise.
constexpr qint32 kEditor = 100;
constexpr qint32 kBrowser = 200;

// The type that marks an item as written by an insertion; clipboardHoldsTransaction() looks for
// it.
const QString kTransactionType = u"com.corvalune.murmurscribe.voice-typing-transaction"_s;
const QString kTracePrefix = u"[VoiceTyping][paste] "_s;

// What the user had copied: one item offered under two types.
PasteboardItem usersItem() {
    // With two types on the item, a restore that brought back the plain text alone would fail the
    // comparison.
    return PasteboardItem{{{u"text/html"_s, "<b>mine</b>"}, {u"text/plain"_s, "mine"}}};
}

PasteboardItem plainText(const QString& text) {
    return PasteboardItem{{{u"text/plain"_s, text.toUtf8()}}};
}

// The inserter over fakes: an editor frontmost, the user's item on the
// clipboard, fake time.
struct PasteScene {
    // The user's item is copied as if by another client, so it counts as foreign content that an
    // insertion has to save and put back.
    PasteScene() {
        applications.add(kEditor, u"org.example.Editor"_s);
        applications.add(kBrowser, u"org.example.Browser"_s);
        applications.frontmostPID = kEditor;
        clipboard.copyByAnotherClient(usersItem());
        // Takes a copy of the clipboard just before a key event is posted, which is what the
        // target application would read. A test that sets its own hook replaces this one and must
        // do the recording itself if it needs it.
        keys.beforePost = [this] { clipboardAtPost.append(clipboard.items()); };
    }

    QCoro::Task<VoiceTypingInsertionResult> insert(const QString& text, std::optional<ApplicationTarget> startPID,
                                                   VoiceTypingPasteTarget target =
                                                       VoiceTypingPasteTarget::dictationStartApp) {
        // The session check goes through the scene's member at each call, so a test can swap
        // sessionCurrent halfway through a run and the insertion sees the new answer.
        return inserter.insert(
            text, startPID, target, [this] { return sessionCurrent(); }, [this] { ++pastesIssued; },
            stop.get_token());
    }
    VoiceTypingInsertionResult run(const QString& text, std::optional<ApplicationTarget> startPID,
                                   VoiceTypingPasteTarget target = VoiceTypingPasteTarget::dictationStartApp) {
        return time.run(insert(text, startPID, target));
    }

    // Runs `action` when fake time reaches `at` milliseconds from now.
    void at(std::chrono::milliseconds when, std::function<void()> action) {
        // The timer is kept in the scene, as it would otherwise be destroyed on return, before its
        // moment came.
        timers.push_back(clock.singleShot(when, nullptr, std::move(action)));
    }

    bool clipboardHoldsTransaction() const {
        if (clipboard.items().isEmpty())
            return false;
        // Looks at the first item alone, which is where an insertion puts its marker type.
        for (const auto& [type, bytes] : clipboard.items().first().data)
            if (type == kTransactionType)
                return true;
        return false;
    }

    FakePasteboard clipboard;
    FakePasteboard primary;
    FakeRunningApplications applications;
    FakeKeyEventPoster keys;
    FakeAccessibilityService accessibility;
    FakeSettingsStore settings;
    FakeClock clock;
    FakeTimeDriver time{clock};
    std::stop_source stop;
    std::function<bool()> sessionCurrent = [] { return true; };
    int pastesIssued = 0;
    QList<PasteboardSnapshot> clipboardAtPost;
    std::vector<std::unique_ptr<TimerSource::Timer>> timers;
    // This member comes last because it is built from the fakes above and is destroyed before
    // them. The one fake clock fills two of its dependencies, so all its times move together.
    PastingVoiceTypingTextInserter inserter{
        {clipboard, primary, applications, keys, accessibility, settings, clock, clock}};
};

QStringList traceLines(const LogCapture& log) {
    QStringList lines;
    // Other log lines are left out and the prefix is cut off, so tests can compare a trace as a
    // whole.
    for (const QString& line : log.lines())
        if (line.startsWith(kTracePrefix))
            lines.append(line.mid(kTracePrefix.size()));
    return lines;
}

} // namespace

// The whole round: the marked item on the clipboard at the paste, the paste
// chord, the dwell, and the user's item of two types put back as it was.
TEST(PastingVoiceTypingTextInserter, pastesTheMarkedItemAndPutsTheUsersItemBackWhole) {
    PasteScene scene;
    LogCapture log;

    const VoiceTypingInsertionResult result = scene.run(u"hello world"_s, kEditor);

    EXPECT_EQ(result, (VoiceTypingInsertionResult{Status::inserted, std::nullopt, u"inserted"_s}));
    EXPECT_EQ(scene.keys.posted, QStringList{u"paste:0"_s});
    EXPECT_EQ(scene.pastesIssued, 1);
    // The first() calls below need a non-empty list, so these size checks end the test instead of
    // letting it run into them.
    ASSERT_EQ(scene.clipboardAtPost.size(), 1);
    ASSERT_EQ(scene.clipboardAtPost.first().size(), 1);
    const auto& offered = scene.clipboardAtPost.first().first().data;
    // The order counts as well as the content: the text first, then the token, then two marker
    // types that carry no bytes.
    ASSERT_EQ(offered.size(), 4);
    EXPECT_EQ(offered[0], (std::pair<QString, QByteArray>{u"text/plain"_s, "hello world"}));
    EXPECT_EQ(offered[1].first, kTransactionType);
    // The token differs from run to run, so the test checks its form: a valid UUID in upper case.
    const QString token = QString::fromUtf8(offered[1].second);
    EXPECT_EQ(token, token.toUpper());
    EXPECT_FALSE(QUuid::fromString(token).isNull()) << token.toStdString();
    EXPECT_EQ(offered[2], (std::pair<QString, QByteArray>{u"org.nspasteboard.TransientType"_s, {}}));
    EXPECT_EQ(offered[3], (std::pair<QString, QByteArray>{u"org.nspasteboard.AutoGeneratedType"_s, {}}));
    EXPECT_EQ(scene.clipboard.items(), PasteboardSnapshot{usersItem()});
    EXPECT_FALSE(scene.inserter.isInserting());
    // The paste comes after a settle of 80 ms and the clipboard is put back 500 ms later, hence
    // 580 both for the restore and for the total.
    EXPECT_EQ(traceLines(log),
              QStringList{u"mode=dictation_start_app target=org.example.Editor slow=false switched_in_session=false "
                          u"cmdv_at_ms=80 dwell_ms=500 clipboard_restore_at_ms=580 clipboard=restored "
                          u"status=inserted outcome=inserted total_ms=580"_s});
}

TEST(PastingVoiceTypingTextInserter, anEmptyClipboardIsEmptyAgainAfterThePaste) {
    PasteScene scene;
    // The scene starts with the user's item, so it is cleared first; the insertion then has
    // nothing to put back and must leave the clipboard empty, without its own text.
    scene.clipboard.writeItems({});

    EXPECT_EQ(scene.run(u"hello"_s, kEditor).diagnosticCode, u"inserted"_s);

    EXPECT_EQ(scene.keys.posted, QStringList{u"paste:0"_s});
    EXPECT_TRUE(scene.clipboard.items().isEmpty());
}

// Line feeds alone are a meant transcript (they press Return); blanks are
// not, and leave the clipboard as it was.
TEST(PastingVoiceTypingTextInserter, pastesLineFeedsButNotBlanks) {
    struct Case {
        QString text;
        QString code;
        bool pasted;
    };
    // Text made of line feeds alone counts as a transcript; one space or carriage return beside a
    // line feed is enough to make it blank.
    const Case cases[] = {
        {u"\n"_s, u"inserted"_s, true},
        {u"\n\n\n"_s, u"inserted"_s, true},
        {u"   "_s, u"empty_transcript"_s, false},
        {u" \n"_s, u"empty_transcript"_s, false},
        {u"\r\n"_s, u"empty_transcript"_s, false},
        {QString(), u"empty_transcript"_s, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        PasteScene scene;
        // Setting up the scene may already have written, so the test compares the count with this
        // one and not with zero.
        const qsizetype writesBefore = scene.clipboard.itemWrites.size();

        const VoiceTypingInsertionResult result = scene.run(c.text, kEditor);

        EXPECT_EQ(result.diagnosticCode, c.code);
        EXPECT_EQ(result.status, c.pasted ? Status::inserted : Status::cancelled);
        EXPECT_EQ(scene.keys.posted.size(), c.pasted ? 1 : 0);
        if (c.pasted) {
            ASSERT_EQ(scene.clipboardAtPost.size(), 1);
            // The text goes out unchanged: three line feeds arrive as three, with no trimming.
            EXPECT_EQ(scene.clipboardAtPost.first().first().data.first().second, c.text.toUtf8());
        } else {
            EXPECT_EQ(scene.clipboard.itemWrites.size(), writesBefore) << "the clipboard is not touched";
        }
        EXPECT_EQ(scene.clipboard.items(), PasteboardSnapshot{usersItem()});
    }
}

// Every way an insertion can end without a paste, with its message and what
// the clipboard holds afterwards.
TEST(PastingVoiceTypingTextInserter, eachFailureEndsWithItsCodeMessageAndClipboard) {
    // The three possible contents after an ending without a paste. A cancelled insertion gives the
    // user's item back, while one that could not paste leaves the transcript there to be pasted by
    // hand, unless its write failed or someone else has copied since.
    enum class Afterwards { usersItem, transcript, othersCopy };
    const QString activeAppChanged = u"Text copied, but automatic paste was cancelled because the active app changed"_s;
    struct Case {
        const char* code;
        std::function<void(PasteScene&)> arrange;
        Status status;
        std::optional<QString> message;
        Afterwards clipboard;
        // The defaults describe the usual run, so a case states a start, a mode or a missing trace
        // only where it differs.
        std::optional<qint32> startPID = kEditor;
        VoiceTypingPasteTarget target = VoiceTypingPasteTarget::dictationStartApp;
        bool traced = true;
    };
    // The moment of a change decides the code. At 40 ms the insertion is inside its 80 ms settle,
    // so the change is found by the checks before the paste. The session that ends as soon as the
    // marked item is on the clipboard passes the first check and fails the one after the write.
    const Case cases[] = {
        {"session_superseded_before_prepare", [](PasteScene& s) { s.sessionCurrent = [] { return false; }; },
         Status::cancelled, std::nullopt, Afterwards::usersItem, kEditor, VoiceTypingPasteTarget::dictationStartApp,
         false},
        {"pasteboard_prepare_failed", [](PasteScene& s) { s.clipboard.failNextWrite = true; },
         Status::copiedButCouldNotPaste, u"Text was saved, but automatic paste could not be prepared safely"_s,
         Afterwards::usersItem},
        {"session_superseded_after_prepare",
         [](PasteScene& s) { s.sessionCurrent = [&s] { return !s.clipboardHoldsTransaction(); }; }, Status::cancelled,
         std::nullopt, Afterwards::usersItem},
        {"accessibility_denied", [](PasteScene& s) { s.accessibility.granted = false; }, Status::copiedButCouldNotPaste,
         u"Text copied, but this desktop does not let Murmurscribe paste into other apps"_s, Afterwards::transcript},
        {"insertion_task_cancelled_before_paste", [](PasteScene& s) { s.at(40ms, [&s] { s.stop.request_stop(); }); },
         Status::cancelled, std::nullopt, Afterwards::usersItem},
        {"session_superseded_before_paste",
         [](PasteScene& s) { s.at(40ms, [&s] { s.sessionCurrent = [] { return false; }; }); }, Status::cancelled,
         std::nullopt, Afterwards::usersItem},
        {"session_superseded_during_target_restore",
         [](PasteScene& s) {
             // With the browser in front the insertion has to bring the editor back first; 200 ms
             // falls within that wait, after the 80 ms settle.
             s.applications.frontmostPID = kBrowser;
             s.at(200ms, [&s] { s.sessionCurrent = [] { return false; }; });
         },
         Status::cancelled, std::nullopt, Afterwards::usersItem},
        {"target_app_gone", [](PasteScene& s) { s.applications.quit(kEditor); s.applications.frontmostPID = kBrowser; },
         Status::copiedButCouldNotPaste, activeAppChanged, Afterwards::transcript},
        {"target_restore_timed_out", [](PasteScene& s) { s.applications.frontmostPID = kBrowser; },
         Status::copiedButCouldNotPaste, activeAppChanged, Afterwards::transcript},
        {"target_restore_failed",
         [](PasteScene& s) {
             // Both ways of raising the editor are refused here, which gives a failure code. The
             // case above, where the requests are taken but the editor does not come to the front,
             // ends in a timeout.
             s.applications.frontmostPID = kBrowser;
             s.applications.activateAccepted = false;
             s.applications.setFrontmostError = EPERM;
         },
         Status::copiedButCouldNotPaste, activeAppChanged, Afterwards::transcript},
        {"target_changed", [](PasteScene& s) { s.at(40ms, [&s] { s.applications.frontmostPID = kBrowser; }); },
         Status::copiedButCouldNotPaste, activeAppChanged, Afterwards::transcript, std::nullopt,
         VoiceTypingPasteTarget::frontmostApp},
        {"clipboard_changed", [](PasteScene& s) { s.at(40ms, [&s] { s.clipboard.copyByAnotherClient(u"theirs"_s); }); },
         Status::copiedButCouldNotPaste, u"Automatic paste was cancelled because the clipboard changed"_s,
         Afterwards::othersCopy},
        {"command_v_failed", [](PasteScene& s) { s.keys.available = false; }, Status::copiedButCouldNotPaste,
         u"Text copied, but could not paste into the active app"_s, Afterwards::transcript},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        PasteScene scene;
        // No fake time has passed yet, so the delays given to at() count from the start of the
        // insertion.
        c.arrange(scene);
        LogCapture log;

        const VoiceTypingInsertionResult result = scene.run(u"hello world"_s, c.startPID, c.target);

        EXPECT_EQ(result, (VoiceTypingInsertionResult{c.status, c.message, QString::fromUtf8(c.code)}));
        // Neither a key event nor the callback for an issued paste may occur on these paths, and
        // the inserter must be free for the next insertion.
        EXPECT_EQ(scene.keys.posted, QStringList{}) << "nothing is pasted";
        EXPECT_EQ(scene.pastesIssued, 0);
        EXPECT_FALSE(scene.inserter.isInserting());
        switch (c.clipboard) {
        case Afterwards::usersItem:
            EXPECT_EQ(scene.clipboard.items(), PasteboardSnapshot{usersItem()});
            break;
        case Afterwards::transcript:
            // The item is compared whole, so a marker type left behind would fail here even though
            // the text is right.
            EXPECT_EQ(scene.clipboard.items(), PasteboardSnapshot{plainText(u"hello world"_s)})
                << "the transcript as plain text alone, without token or markers";
            break;
        case Afterwards::othersCopy:
            EXPECT_EQ(scene.clipboard.items(), PasteboardSnapshot{plainText(u"theirs"_s)});
            break;
        }
        const QStringList traces = traceLines(log);
        if (c.traced) {
            // A run that got as far as preparing the clipboard prints one trace with the same
            // status and code as its result; the one superseded before that prints none.
            ASSERT_EQ(traces.size(), 1);
            EXPECT_TRUE(traces.first().contains(u" status=%1 outcome=%2 "_s.arg(rawText(c.status),
                                                                                QString::fromUtf8(c.code))))
                << traces.first().toStdString();
        } else {
            EXPECT_TRUE(traces.isEmpty());
        }
    }
}

// A second insertion waits until the first has put the user's clipboard back
// after its dwell, so it never takes the first's transcript for the user's.
TEST(PastingVoiceTypingTextInserter, aSecondInsertionWaitsForTheFirstToEndItsDwell) {
    PasteScene scene;
    QList<qint64> postedAt;
    // This replaces the scene's own hook, so it records the clipboard as well as the time of each
    // post.
    scene.keys.beforePost = [&] {
        scene.clipboardAtPost.append(scene.clipboard.items());
        postedAt.append(scene.time.elapsedMilliseconds(1000.0));
    };
    // Both insertions are started before either is finished, so the second finds the first under
    // way and has to wait.
    const auto first = scene.time.start(scene.insert(u"one"_s, kEditor));
    const auto second = scene.time.start(scene.insert(u"two"_s, kEditor));
    EXPECT_TRUE(scene.inserter.isInserting());

    EXPECT_EQ(scene.time.finish(first).diagnosticCode, u"inserted"_s);
    EXPECT_EQ(scene.time.finish(second).diagnosticCode, u"inserted"_s);

    ASSERT_EQ(postedAt.size(), 2);
    EXPECT_EQ(postedAt[0], 80);
    // The first ends at 580 ms and the second then settles for 80 ms, so it cannot paste before
    // 660. The upper bound of 680 allows one wait of up to 20 ms before it notices that its turn
    // has come.
    EXPECT_GE(postedAt[1], 580 + 80) << "after the first's dwell and its own settle";
    EXPECT_LE(postedAt[1], 600 + 80) << "within one poll of the first's end";
    EXPECT_EQ(scene.clipboardAtPost[1].first().data.first().second, "two");
    // Had the second saved the clipboard during the first's dwell, "one" would be back here
    // instead of the user's item.
    EXPECT_EQ(scene.clipboard.items(), PasteboardSnapshot{usersItem()});
}

TEST(PastingVoiceTypingTextInserter, aWaitingInsertionEndsUntouchedWhenItsSessionEndsOrItIsStopped) {
    struct Case {
        const char* code;
        bool stopInstead;
    };
    const Case cases[] = {
        {"session_superseded_before_prepare", false},
        {"insertion_task_cancelled_before_prepare", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        PasteScene scene;
        LogCapture log;
        // The second insertion has a session flag and a stop source of its own, so ending it
        // leaves the first untouched.
        bool secondCurrent = true;
        std::stop_source secondStop;
        const auto first = scene.time.start(scene.insert(u"one"_s, kEditor));
        const auto second = scene.time.start(scene.inserter.insert(
            u"two"_s, kEditor, VoiceTypingPasteTarget::dictationStartApp, [&] { return secondCurrent; },
            [] { ADD_FAILURE() << "the waiting insertion never pastes"; }, secondStop.get_token()));
        // At 150 ms the first has pasted, at 80 ms, and dwells until 580 ms, so the second is
        // still waiting for its turn.
        scene.time.advance(150ms);
        if (c.stopInstead)
            secondStop.request_stop();
        else
            secondCurrent = false;
        // One polling step is enough for the waiting insertion to notice that it should end.
        scene.time.advance(20ms);

        ASSERT_TRUE(second.done()) << "it ends while the first still dwells";
        EXPECT_FALSE(first.done());
        EXPECT_EQ(second.result(), (VoiceTypingInsertionResult{Status::cancelled, std::nullopt,
                                                               QString::fromUtf8(c.code)}));
        EXPECT_EQ(scene.time.finish(first).diagnosticCode, u"inserted"_s);
        // The two writes are the first insertion's text and its restore of the user's item; a
        // write by the second would show up as a third entry.
        EXPECT_EQ(scene.clipboard.writes, (QStringList{u"one"_s, u"mine"_s})) << "only the first wrote";
        EXPECT_EQ(traceLines(log).size(), 1) << "the waiting one prints no trace";
    }
}

TEST(PastingVoiceTypingTextInserter, aCopyDuringTheDwellStaysAndTheInsertionStillCounts) {
    PasteScene scene;
    // 300 ms lies between the paste at 80 ms and the restore due at 580 ms. The text has been
    // delivered by then, so the newer copy is kept and the result is still a success.
    scene.at(300ms, [&] { scene.clipboard.copyByAnotherClient(u"theirs"_s); });
    LogCapture log;

    const VoiceTypingInsertionResult result = scene.run(u"hello"_s, kEditor);

    EXPECT_EQ(result, (VoiceTypingInsertionResult{Status::inserted, std::nullopt, u"inserted"_s}));
    EXPECT_EQ(scene.clipboard.items(), PasteboardSnapshot{plainText(u"theirs"_s)});
    ASSERT_EQ(traceLines(log).size(), 1);
    // The trace tells this ending apart from a normal restore, which reads clipboard=restored.
    EXPECT_TRUE(traceLines(log).first().contains(u" clipboard=left_new "_s));
}

// The user moved to another application before the paste: the dictation-start
// application comes back by activation or, failing that, by the direct raise;
// the paste goes to it after the post-restore settle, with the long dwell.
TEST(PastingVoiceTypingTextInserter, bringsTheDictationStartApplicationBackBeforePasting) {
    // The two flags decide which request really brings the editor to the front in the fake;
    // frontmostSets lists the direct raises expected from that.
    struct Case {
        const char* name;
        bool frontOnActivate;
        bool frontOnSetFrontmost;
        QList<ApplicationTarget> frontmostSets;
        QString trace;
    };
    // Activation works at once, so the paste comes at 460 ms: the 80 ms settle and 380 ms after
    // the restore. When activation has no effect, 300 ms pass before the direct raise, and the
    // same sum gives 760. The dwell of 2,000 ms is added for the clipboard's restore.
    const Case cases[] = {
        {"activation", true, false, {},
         u"restore_needed=true restore_ms=0 restore_result=frontmost cmdv_at_ms=460 dwell_ms=2000 "
         u"clipboard_restore_at_ms=2460"_s},
        {"direct raise", false, true, {kEditor},
         u"restore_needed=true restore_ms=300 restore_result=frontmost cmdv_at_ms=760 dwell_ms=2000 "
         u"clipboard_restore_at_ms=2760"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PasteScene scene;
        scene.applications.frontmostPID = kBrowser;
        scene.applications.frontOnActivate = c.frontOnActivate;
        scene.applications.frontOnSetFrontmost = c.frontOnSetFrontmost;
        LogCapture log;

        EXPECT_EQ(scene.run(u"hello"_s, kEditor).diagnosticCode, u"inserted"_s);

        EXPECT_EQ(scene.applications.activations, QList<ApplicationTarget>{kEditor});
        // An empty list in the first case shows that the direct raise is a second step, not made
        // when activation was enough.
        EXPECT_EQ(scene.applications.frontmostSets, c.frontmostSets);
        EXPECT_EQ(scene.keys.posted, QStringList{u"paste:0"_s});
        ASSERT_EQ(traceLines(log).size(), 1);
        EXPECT_TRUE(traceLines(log).first().contains(c.trace)) << traceLines(log).first().toStdString();
        EXPECT_EQ(scene.clipboard.items(), PasteboardSnapshot{usersItem()});
    }
}

// An application that publishes no process id (a Tk window) is known by its
// window: a paste into it while it stays in front goes through, in either
// mode, and only another window in front is a change of target.
TEST(PastingVoiceTypingTextInserter, knowsATargetWithoutAProcessByItsWindow) {
    // Window ids for two windows that share one name, so they can be told apart by id alone.
    constexpr quint32 kWish = 0x1200001;
    constexpr quint32 kOtherWish = 0x1400001;
    struct Case {
        const char* name;
        VoiceTypingPasteTarget mode;
        std::optional<ApplicationTarget> start;
        ApplicationTarget front;
        // The window in front from the paste checks on, when it changes.
        std::optional<ApplicationTarget> frontAtPaste;
        bool frontOnActivate;
        QString outcome;
        QList<ApplicationTarget> activations;
    };
    const ApplicationTarget wish = ApplicationTarget::ofWindow(kWish);
    const ApplicationTarget otherWish = ApplicationTarget::ofWindow(kOtherWish);
    // In frontmost mode a new window in front ends the insertion at once as target_changed. In
    // dictation start mode the same event first leads to an attempt to bring the window back,
    // which is why wish is listed as activated before the timeout.
    const Case cases[] = {
        {"frontmost mode, focus never moved", VoiceTypingPasteTarget::frontmostApp, std::nullopt, wish, std::nullopt,
         false, u"inserted"_s, {}},
        {"dictation start, focus never moved", VoiceTypingPasteTarget::dictationStartApp, wish, wish, std::nullopt,
         false, u"inserted"_s, {}},
        {"dictation start, brought back from another window", VoiceTypingPasteTarget::dictationStartApp, wish,
         otherWish, std::nullopt, true, u"inserted"_s, {wish}},
        {"dictation start, brought back from a process", VoiceTypingPasteTarget::dictationStartApp, wish,
         kBrowser, std::nullopt, true, u"inserted"_s, {wish}},
        {"frontmost mode, another window came to the front", VoiceTypingPasteTarget::frontmostApp, std::nullopt,
         wish, otherWish, false, u"target_changed"_s, {}},
        {"dictation start, another window came to the front for good", VoiceTypingPasteTarget::dictationStartApp,
         wish, wish, otherWish, false, u"target_restore_timed_out"_s, {wish}},
        {"dictation start, the window closed", VoiceTypingPasteTarget::dictationStartApp,
         ApplicationTarget::ofWindow(0x1600001), kEditor, std::nullopt, true, u"target_app_gone"_s, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PasteScene scene;
        // These two windows are all the scene knows, so the id used by the case of the closed
        // window belongs to no window and ends as target_app_gone.
        scene.applications.addWindow(kWish, u"wish"_s);
        scene.applications.addWindow(kOtherWish, u"wish"_s);
        scene.applications.frontmostPID = c.front;
        scene.applications.frontOnActivate = c.frontOnActivate;
        if (c.frontAtPaste) {
            // The settle is the last wait before the paste checks.
            scene.at(10ms, [&scene, &c] { scene.applications.frontmostPID = c.frontAtPaste; });
        }
        LogCapture log;

        const VoiceTypingInsertionResult result = scene.run(u"hello"_s, c.start, c.mode);

        EXPECT_EQ(result.diagnosticCode, c.outcome);
        // Any outcome other than inserted must leave the list of posted keys empty.
        EXPECT_EQ(scene.keys.posted, c.outcome == u"inserted"_s ? QStringList{u"paste:0"_s} : QStringList{});
        EXPECT_EQ(scene.applications.activations, c.activations);
        ASSERT_EQ(traceLines(log).size(), 1);
        // The trace takes a target's name from its window, so a window that is gone can only be
        // called unknown.
        EXPECT_TRUE(traceLines(log).first().contains(c.outcome == u"target_app_gone"_s ? u"target=unknown"_s
                                                                                        : u"target=wish"_s))
            << traceLines(log).first().toStdString();
    }
}

TEST(PastingVoiceTypingTextInserter, aFailedRestoreTakesBothWaitsBeforeGivingUp) {
    PasteScene scene;
    scene.applications.frontmostPID = kBrowser;
    LogCapture log;

    EXPECT_EQ(scene.run(u"hello"_s, kEditor).diagnosticCode, u"target_restore_timed_out"_s);

    ASSERT_EQ(traceLines(log).size(), 1);
    // The 1,500 ms are the 300 ms given to activation and 1,200 ms more after the direct raise;
    // with the 80 ms settle before them the total is 1,580. No paste or dwell times appear, since
    // nothing was pasted.
    EXPECT_EQ(traceLines(log).first(),
              u"mode=dictation_start_app target=org.example.Editor slow=false switched_in_session=false "
              u"restore_needed=true restore_ms=1500 restore_result=target_restore_timed_out "
              u"status=copiedButCouldNotPaste outcome=target_restore_timed_out total_ms=1580"_s);
}

// In frontmostApp mode the application in front at delivery is the target,
// even when the dictation started elsewhere; nothing is brought back.
TEST(PastingVoiceTypingTextInserter, theFrontmostModePastesWhereTheUserIsAndNeverRestores) {
    PasteScene scene;
    scene.applications.frontmostPID = kBrowser;
    LogCapture log;

    // The dictation started in the editor and the browser is in front, so the trace says
    // switched_in_session=true. The switch brings the dwell of 2,000 ms although nothing was
    // restored, and the paste still comes at 80 ms because there is no wait for a window.
    EXPECT_EQ(scene.run(u"hello"_s, kEditor, VoiceTypingPasteTarget::frontmostApp).diagnosticCode,
              u"inserted"_s);

    EXPECT_TRUE(scene.applications.activations.isEmpty());
    EXPECT_TRUE(scene.applications.frontmostSets.isEmpty());
    EXPECT_EQ(traceLines(log),
              QStringList{u"mode=frontmost_app target=org.example.Browser slow=false switched_in_session=true "
                          u"cmdv_at_ms=80 dwell_ms=2000 clipboard_restore_at_ms=2080 clipboard=restored "
                          u"status=inserted outcome=inserted total_ms=2080"_s});
}

TEST(PastingVoiceTypingTextInserter, theTraceNamesAnUnknownTargetAndOtherInstances) {
    PasteScene scene;
    // Neither a start application nor one in front is known, so the insertion runs through its
    // settle and then ends at 80 ms for want of a target.
    scene.applications.frontmostPID.reset();
    // The count includes this process itself, so three instances appear in the trace as two
    // others.
    scene.applications.ownInstances = 3;
    LogCapture log;

    EXPECT_EQ(scene.run(u"hello"_s, std::nullopt).diagnosticCode, u"target_changed"_s)
        << "with nothing in front there is no target";

    EXPECT_EQ(traceLines(log),
              QStringList{u"mode=dictation_start_app target=unknown slow=false switched_in_session=false "
                          u"other_instances=2 status=copiedButCouldNotPaste outcome=target_changed total_ms=80"_s});
}

TEST(PastingVoiceTypingTextInserter, autoSubmitPressesReturnOnlyWhileTheTargetStaysInFront) {
    // An empty optional leaves its setting out of the store, which tests the default and not a
    // stored false.
    struct Case {
        const char* name;
        std::optional<bool> autoSubmit;
        std::optional<bool> useCommand;
        bool switchAway;
        QStringList posted;
        bool skipLine;
    };
    // A posted key reads as its key code and then its modifier flags, so the two Return cases
    // differ in the last part alone.
    const Case cases[] = {
        {"off by default", std::nullopt, std::nullopt, false, {u"paste:0"_s}, false},
        {"Return", true, std::nullopt, false, {u"paste:0"_s, u"key:36:0"_s}, false},
        {"Command+Return", true, true, false, {u"paste:0"_s, u"key:36:100000"_s}, false},
        {"the target lost the front", true, false, true, {u"paste:0"_s}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PasteScene scene;
        if (c.autoSubmit)
            scene.settings.seed(u"voiceTypingAutoSubmit"_s, *c.autoSubmit);
        if (c.useCommand)
            scene.settings.seed(u"voiceTypingAutoSubmitUseCommand"_s, *c.useCommand);
        // The paste goes out at 80 ms and Return would follow at 230 ms; a switch at 150 ms falls
        // between them, so the text is delivered but Return is held back.
        if (c.switchAway)
            scene.at(150ms, [&] { scene.applications.frontmostPID = kBrowser; });
        QList<qint64> postedAt;
        scene.keys.beforePost = [&] { postedAt.append(scene.time.elapsedMilliseconds(1000.0)); };
        LogCapture log;

        EXPECT_EQ(scene.run(u"hello"_s, kEditor).diagnosticCode, u"inserted"_s);

        EXPECT_EQ(scene.keys.posted, c.posted);
        if (c.posted.size() == 2) {
            // Return follows the paste by 150 ms, which gives the target time to take in the text
            // before it is submitted.
            EXPECT_EQ(postedAt, (QList<qint64>{80, 230}));
        }
        // The log line is expected just in the case where the switch stopped Return; with
        // auto-submit off, its absence is normal and is not logged.
        EXPECT_EQ(log.contains(u"VoiceTyping: skipping auto-submit \u2014 frontmost app changed after paste"_s),
                  c.skipLine);
        EXPECT_EQ(scene.clipboard.items(), PasteboardSnapshot{usersItem()});
    }
}

// An Electron application gets the slow timings; the probe runs once per
// identifier and says so once.
TEST(PastingVoiceTypingTextInserter, aSlowPasteApplicationGetsTheLongerTimesDecidedOnce) {
    PasteScene scene;
    const TempDir folder;
    // The probe recognises the application by a resources/app.asar file in its folder; an empty
    // file is enough.
    ASSERT_TRUE(QDir(folder.path()).mkpath(u"resources"_s));
    QFile archive(folder.file(u"resources/app.asar"_s));
    ASSERT_TRUE(archive.open(QIODevice::WriteOnly));
    archive.close();
    // Adding the same process id again gives the editor a new identifier and the folder for the
    // probe to look in.
    scene.applications.add(kEditor, u"org.example.Electron"_s, folder.path());
    scene.settings.seed(u"voiceTypingAutoSubmit"_s, true);
    LogCapture log;

    EXPECT_EQ(scene.run(u"one"_s, kEditor).diagnosticCode, u"inserted"_s);
    // With the archive gone a second probe would find an ordinary application, so slow=true in the
    // second trace shows that the first decision was kept.
    ASSERT_TRUE(QFile::remove(folder.file(u"resources/app.asar"_s)));
    EXPECT_EQ(scene.run(u"two"_s, kEditor).diagnosticCode, u"inserted"_s);

    EXPECT_EQ(log.count(u"[VoiceTyping] Slow-paste profile active for org.example.Electron"_s), 1);
    const QStringList traces = traceLines(log);
    ASSERT_EQ(traces.size(), 2);
    for (const QString& trace : traces) {
        EXPECT_TRUE(trace.contains(u" slow=true "_s)) << "the decision is kept for the process";
        // The slow times are 250 ms before the paste and 1,200 ms of dwell, against 80 and 500.
        // Those make 1,450, so with auto-submit on another 600 ms pass before the clipboard is put
        // back at 2,050.
        EXPECT_TRUE(trace.contains(u" cmdv_at_ms=250 dwell_ms=1200 clipboard_restore_at_ms=2050 "_s))
            << trace.toStdString();
    }
}

// xterm pastes the primary selection with Shift+Insert, so the whole
// transaction runs there and the clipboard is left alone; terminal emulators
// paste the clipboard with Ctrl+Shift+V.
TEST(PastingVoiceTypingTextInserter, eachTargetGetsItsPasteChordAndSelection) {
    struct Case {
        QString identifier;
        QString posted;
        bool primary;
    };
    // The number after "paste:" tells the chords apart: 0 for an ordinary application, 1 for
    // terminals that paste the clipboard, 2 for xterm with its primary selection.
    const Case cases[] = {
        {u"org.example.Editor"_s, u"paste:0"_s, false},
        {u"org.gnome.Terminal"_s, u"paste:1"_s, false},
        {u"konsole"_s, u"paste:1"_s, false},
        {u"xterm"_s, u"paste:2"_s, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.identifier.toStdString());
        PasteScene scene;
        scene.applications.add(kEditor, c.identifier);
        // The primary selection gets other content than the clipboard, so the test can tell which
        // of the two was used and that each got its own content back.
        scene.primary.copyByAnotherClient(u"selected"_s);
        QList<PasteboardSnapshot> primaryAtPost;
        // Both selections are recorded at the moment of the paste, because by the end of the run
        // each has been restored and no longer shows where the text went.
        scene.keys.beforePost = [&] {
            scene.clipboardAtPost.append(scene.clipboard.items());
            primaryAtPost.append(scene.primary.items());
        };

        EXPECT_EQ(scene.run(u"hello"_s, kEditor).diagnosticCode, u"inserted"_s);

        EXPECT_EQ(scene.keys.posted, QStringList{c.posted});
        ASSERT_EQ(primaryAtPost.size(), 1);
        // One selection must carry the transcript at the paste while the other still holds what
        // the user had there; the case decides which is which.
        const PasteboardSnapshot& used = c.primary ? primaryAtPost.first() : scene.clipboardAtPost.first();
        const PasteboardSnapshot& untouched = c.primary ? scene.clipboardAtPost.first() : primaryAtPost.first();
        EXPECT_EQ(used.first().data.first().second, "hello");
        EXPECT_EQ(untouched,
                  c.primary ? PasteboardSnapshot{usersItem()} : PasteboardSnapshot{plainText(u"selected"_s)});
        EXPECT_EQ(scene.clipboard.items(), PasteboardSnapshot{usersItem()});
        EXPECT_EQ(scene.primary.items(), PasteboardSnapshot{plainText(u"selected"_s)});
    }
}
