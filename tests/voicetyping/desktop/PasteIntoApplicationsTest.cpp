// A dictation's paste into real applications on the tests' X server: a Qt
// text field, xterm and a Tk window, under openbox, with other clients on the
// clipboard.
#include "DesktopVoiceTyping.h"

#include "platform/clipboard/XvfbClipboard.h"
#include "support/PrintTo.h"
#include "support/PrivateOpenbox.h"
#include "support/QtTextField.h"
#include "support/TkTextWindow.h"
#include "support/RunTask.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kClipboardClient = QStringLiteral(CLIPBOARD_CLIENT_PATH);
const QString kPlainText = u"text/plain"_s;
const QString kTransactionType = u"com.corvalune.murmurscribe.voice-typing-transaction"_s;

const PasteboardItem kTheirItem{{{kPlainText, QByteArrayLiteral("their text")},
                                 {u"text/html"_s, QByteArrayLiteral("<b>their</b> text")},
                                 {u"application/x-their-own"_s, QByteArray("\x00\x01\xff bytes", 9)}}};

bool hasType(const PasteboardItem& item, const QString& type) {
    return std::ranges::any_of(item.data, [&](const auto& entry) { return entry.first == type; });
}

// Every type of `expected` is in `item` with the same data.
::testing::AssertionResult holdsEveryType(const PasteboardItem& item, const PasteboardItem& expected) {
    for (const auto& entry : expected.data) {
        if (!item.data.contains(entry))
            return ::testing::AssertionFailure() << "missing or different: " << entry.first.toStdString();
    }
    return ::testing::AssertionSuccess();
}

// What another application reads from the selection now.
PasteboardItem readByAnotherClient(const QString& selection = u"clipboard"_s) {
    OtherClipboardClient reader(OtherClipboardClient::reading(selection), kClipboardClient);
    return reader.readItem();
}

VoiceTypingInsertionResult inserted() {
    return {VoiceTypingInsertionResult::Status::inserted, std::nullopt, u"inserted"_s};
}

} // namespace

class PasteIntoApplicationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_DESKTOP_PROGRAMS({u"openbox"_s, u"xterm"_s});
        m_windowManager = std::make_unique<PrivateOpenbox>(display());
        ASSERT_TRUE(m_windowManager->isReady());
        m_layers = std::make_unique<DesktopLayers>(display());
    }

    QString display() const { return desktopTestServer()->display(); }

    // A Qt text field in front, with the keyboard focus.
    std::unique_ptr<QtTextField> frontField() {
        auto field = std::make_unique<QtTextField>(QCoreApplication::applicationFilePath(), display());
        EXPECT_TRUE(field->waitUntilReady());
        return field;
    }

    // The paste as the dictation's delivery asks for it. `onPasteIssued`
    // runs right after the chord was posted, before the dwell.
    VoiceTypingInsertionResult paste(const QString& text, std::optional<ApplicationTarget> dictationStartPID,
                                     VoiceTypingPasteTarget target, std::function<void()> onPasteIssued = {}) {
        return runTask(m_layers->inserter.insert(text, dictationStartPID, target, [] { return true; },
                                                 std::move(onPasteIssued), {}));
    }

    std::unique_ptr<PrivateOpenbox> m_windowManager;
    std::unique_ptr<DesktopLayers> m_layers;
    LogCapture m_log;
};

// The clipboard around a paste into a Qt text field: what another client
// owned is back whole after the dwell, an empty clipboard is empty again, a
// copy made during the dwell is kept, and a transcript of spaces touches
// nothing. The paste waits in its callback until the field has read the
// clipboard: the dwell is what a target gets to read it, and a loaded test
// machine must not fail on it.
TEST_F(PasteIntoApplicationsTest, theClipboardAroundAPasteIntoAQtField) {
    struct Case {
        const char* name;
        QString text;
        std::optional<PasteboardItem> owned;
        std::optional<QString> copiedDuringDwell;
        VoiceTypingInsertionResult result;
        QString fieldText;
        std::optional<QString> traceClipboard;
        // What another client reads afterwards; none: nothing at all.
        std::optional<PasteboardItem> after;
    };
    const Case cases[] = {
        {"another client's item of several types", u"dictated into Qt"_s, kTheirItem, std::nullopt, inserted(),
         u"dictated into Qt"_s, u"restored"_s, kTheirItem},
        {"an empty clipboard", u"dictated again"_s, std::nullopt, std::nullopt, inserted(), u"dictated again"_s,
         u"restored"_s, std::nullopt},
        {"a copy during the dwell", u"dictated once more"_s, kTheirItem, u"copied during the dwell"_s, inserted(),
         u"dictated once more"_s, u"left_new"_s,
         PasteboardItem{{{kPlainText, QByteArrayLiteral("copied during the dwell")}}}},
        {"spaces only", u"   "_s, kTheirItem, std::nullopt,
         {VoiceTypingInsertionResult::Status::cancelled, std::nullopt, u"empty_transcript"_s}, QString(),
         std::nullopt, kTheirItem},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Nothing of ours from an earlier case.
        ASSERT_TRUE(m_layers->clipboard.writeItems({}));
        std::optional<OtherClipboardClient> owner;
        if (c.owned) {
            owner.emplace(OtherClipboardClient::owning(*c.owned), kClipboardClient);
            ASSERT_TRUE(owner->isReady());
        }
        const std::unique_ptr<QtTextField> field = frontField();
        ASSERT_TRUE(m_layers->waitUntilFrontmost(field->processID()));
        const qint64 countBefore = m_layers->clipboard.changeCount();

        std::optional<OtherClipboardClient> copier;
        const VoiceTypingInsertionResult result =
            paste(c.text, std::nullopt, VoiceTypingPasteTarget::frontmostApp, [&] {
                EXPECT_TRUE(spinUntil([&] { return field->text() == c.fieldText; })) << field->text().toStdString();
                if (c.copiedDuringDwell)
                    copier.emplace(QStringList{u"--own-clipboard"_s, *c.copiedDuringDwell}, kClipboardClient);
            });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(field->text(), c.fieldText);
        const QHash<QString, QString> trace = lastPasteTrace(m_log);
        EXPECT_EQ(trace.value(u"outcome"_s), c.result.diagnosticCode);
        EXPECT_EQ(trace.value(u"mode"_s), u"frontmost_app"_s);
        EXPECT_EQ(trace.contains(u"clipboard"_s) ? std::optional(trace.value(u"clipboard"_s)) : std::nullopt,
                  c.traceClipboard);
        if (c.result.diagnosticCode == u"empty_transcript") {
            EXPECT_EQ(m_layers->clipboard.changeCount(), countBefore);
        }

        const PasteboardItem after = readByAnotherClient();
        EXPECT_FALSE(hasType(after, kTransactionType));
        if (c.after) {
            EXPECT_TRUE(holdsEveryType(after, *c.after));
        } else {
            EXPECT_FALSE(hasType(after, kPlainText));
        }
    }
}

// xterm pastes the primary selection with Shift+Insert: the text reaches its
// program, auto-submit's Return follows as a line end, a transcript of line
// feeds is pasted as it is, and the selection another client owned is back
// whole.
TEST_F(PasteIntoApplicationsTest, xtermGetsThePrimarySelectionAndAutoSubmitsReturn) {
    struct Case {
        const char* name;
        QString text;
        bool autoSubmit;
        QString typed;
    };
    const Case cases[] = {
        {"auto-submit", u"hello from dictation"_s, true, u"hello from dictation\n"_s},
        {"line feeds only", u"\n\n"_s, false, u"\n\n"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OtherClipboardClient owner(OtherClipboardClient::owning(kTheirItem, u"primary"_s), kClipboardClient);
        ASSERT_TRUE(owner.isReady());
        XtermWithCat terminal(display());
        ASSERT_TRUE(terminal.waitUntilReady());
        ASSERT_TRUE(m_layers->waitUntilFrontmost(terminal.processID()));
        m_layers->settings.setValue(u"voiceTypingAutoSubmit"_s, c.autoSubmit);

        const QString pasted = c.autoSubmit ? c.text : c.typed;
        const VoiceTypingInsertionResult result =
            paste(c.text, terminal.processID(), VoiceTypingPasteTarget::dictationStartApp, [&] {
                EXPECT_TRUE(terminal.waitForTyped(pasted)) << terminal.typed().toStdString();
            });
        EXPECT_EQ(result, inserted());
        EXPECT_TRUE(terminal.waitForTyped(c.typed)) << terminal.typed().toStdString();
        const QHash<QString, QString> trace = lastPasteTrace(m_log);
        EXPECT_EQ(trace.value(u"target"_s), u"xterm"_s);
        EXPECT_EQ(trace.value(u"clipboard"_s), u"restored"_s);
        EXPECT_FALSE(trace.contains(u"restore_needed"_s));
        EXPECT_TRUE(holdsEveryType(readByAnotherClient(u"primary"_s), kTheirItem));
    }
}

// The dictation started in one application and another one came to the
// front since: the first is brought back, the text lands there, and the
// dwell is the longer one.
TEST_F(PasteIntoApplicationsTest, theDictationStartApplicationIsBroughtBackAndGetsTheText) {
    const std::unique_ptr<QtTextField> start = frontField();
    const std::unique_ptr<QtTextField> other = frontField();
    ASSERT_TRUE(m_layers->waitUntilFrontmost(other->processID()));

    const VoiceTypingInsertionResult result =
        paste(u"back where it started"_s, start->processID(), VoiceTypingPasteTarget::dictationStartApp,
              [&] { EXPECT_TRUE(spinUntil([&] { return start->text() == u"back where it started"; })); });
    EXPECT_EQ(result, inserted());
    EXPECT_EQ(start->text(), u"back where it started"_s);
    EXPECT_EQ(other->text(), QString());
    EXPECT_EQ(m_layers->frontmostProcessID(), start->processID());
    const QHash<QString, QString> trace = lastPasteTrace(m_log);
    EXPECT_EQ(trace.value(u"restore_needed"_s), u"true"_s);
    EXPECT_EQ(trace.value(u"restore_result"_s), u"frontmost"_s);
    EXPECT_EQ(trace.value(u"dwell_ms"_s), u"2000"_s);
}

// A Tk window names no process: it is the target by its window, in front
// at the dictation's start and still there at the paste, or brought back from
// another application.
TEST_F(PasteIntoApplicationsTest, aTkWindowWithoutAProcessIdGetsTheText) {
    REQUIRE_DESKTOP_PROGRAMS({u"wish"_s});
    struct Case {
        const char* name;
        VoiceTypingPasteTarget mode;
        bool otherInFront;
    };
    const Case cases[] = {
        {"frontmost mode", VoiceTypingPasteTarget::frontmostApp, false},
        {"dictation start, focus kept", VoiceTypingPasteTarget::dictationStartApp, false},
        {"dictation start, brought back", VoiceTypingPasteTarget::dictationStartApp, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TkTextWindow tk(display());
        ASSERT_TRUE(tk.waitUntilReady());
        const std::optional<quint32> tkWindow = tk.clientWindow();
        ASSERT_TRUE(tkWindow);
        // The Tk window itself, not just any window without a process: until
        // Openbox has named a window active, the frontmost application is the
        // holder of the keyboard focus, which is Openbox's own window, and
        // the paste would rightly see the front change under it.
        std::optional<RunningApplication> front;
        ASSERT_TRUE(spinUntil([&] {
            front = m_layers->applications.frontmostApplication();
            return front && front->processID == 0 && front->windowID == *tkWindow;
        })) << (front ? front->windowID : 0) << " in front instead of " << *tkWindow;
        const ApplicationTarget target = ApplicationTarget::of(*front);
        std::unique_ptr<QtTextField> other;
        if (c.otherInFront) {
            other = frontField();
            ASSERT_TRUE(m_layers->waitUntilFrontmost(other->processID()));
        }

        const QString text = u"into the Tk window"_s;
        const VoiceTypingInsertionResult result = paste(
            text, c.mode == VoiceTypingPasteTarget::dictationStartApp ? std::optional(target) : std::nullopt, c.mode);
        EXPECT_EQ(result, inserted());
        EXPECT_TRUE(tk.waitForTyped(text)) << tk.typed().toStdString();
        if (other) {
            EXPECT_EQ(other->text(), QString());
        }
        const QHash<QString, QString> trace = lastPasteTrace(m_log);
        EXPECT_EQ(trace.value(u"outcome"_s), u"inserted"_s);
        EXPECT_EQ(trace.value(u"restore_needed"_s), c.otherInFront ? u"true"_s : QString());
    }
}

// The dictation's application quit before the delivery: nothing is pasted
// anywhere, and the transcript stays on the clipboard as plain text alone.
TEST_F(PasteIntoApplicationsTest, aTargetThatQuitLeavesTheTranscriptOnTheClipboard) {
    auto gone = frontField();
    const qint32 goneProcessID = gone->processID();
    gone.reset();
    const std::unique_ptr<QtTextField> other = frontField();
    ASSERT_TRUE(m_layers->waitUntilFrontmost(other->processID()));

    const VoiceTypingInsertionResult result =
        paste(u"nowhere to go"_s, goneProcessID, VoiceTypingPasteTarget::dictationStartApp);
    EXPECT_EQ(result.status, VoiceTypingInsertionResult::Status::copiedButCouldNotPaste);
    EXPECT_EQ(result.diagnosticCode, u"target_app_gone"_s);
    EXPECT_EQ(result.message,
              std::optional(u"Text copied, but automatic paste was cancelled because the active app changed"_s));
    const PasteboardItem after = readByAnotherClient();
    EXPECT_TRUE(holdsEveryType(after, PasteboardItem{{{kPlainText, QByteArrayLiteral("nowhere to go")}}}));
    EXPECT_FALSE(hasType(after, kTransactionType));
    EXPECT_FALSE(hasType(after, u"org.nspasteboard.TransientType"_s));
    EXPECT_EQ(other->text(), QString());
}

// Without a window manager nobody answers the activation request; the direct
// raise and focus brings the dictation's application back by itself. This
// display is not the one whose clipboard the tests' application owns, so
// only the way back to the target is looked at, not the pasted text.
TEST_F(PasteIntoApplicationsTest, withoutAWindowManagerTheDirectRaiseBringsTheTargetBack) {
    const PrivateXvfb bare;
    DesktopLayers layers(bare.display());
    QtTextField start(QCoreApplication::applicationFilePath(), bare.display());
    ASSERT_TRUE(start.waitUntilReady());
    QtTextField other(QCoreApplication::applicationFilePath(), bare.display());
    ASSERT_TRUE(other.waitUntilReady());
    ASSERT_TRUE(layers.waitUntilFrontmost(other.processID()));

    const VoiceTypingInsertionResult result =
        runTask(layers.inserter.insert(u"raised directly"_s, start.processID(),
                                       VoiceTypingPasteTarget::dictationStartApp, [] { return true; }, {}, {}));
    EXPECT_EQ(result, inserted());
    EXPECT_EQ(layers.frontmostProcessID(), start.processID());
    const QHash<QString, QString> trace = lastPasteTrace(m_log);
    EXPECT_EQ(trace.value(u"restore_needed"_s), u"true"_s);
    EXPECT_EQ(trace.value(u"restore_result"_s), u"frontmost"_s);
    // The activation request was waited for in full before the raise.
    EXPECT_GE(trace.value(u"restore_ms"_s).toInt(), 300);
}
