// The floating recorder's content offscreen: every state's capsule with its
// text, the toasts, plain text everywhere, nothing that takes focus, and the
// live text kept from the screen reader.

#include "fakes/core/FakeClock.h"
#include "ui/hud/FloatingRecorderViewModel.h"
#include "ui/hud/LiveTextLayout.h"

#include "ui/design/SymbolMap.h"
#include "fakes/core/FakeClock.h"
#include "support/SpinUntil.h"
#include "ui/view/QuickViewHarness.h"

#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

using Kind = FloatingRecorderState::Kind;

// Builds the recorder's view for one state at a time. The level and live text belong to the rig
// and outlast each view, so what a test puts into them before or between calls to show is still
// there in the next one.
struct RecorderViewRig : QuickViewHarness {
    // The view lives in the base class, which is destroyed after this struct's members. Dropping
    // it here keeps it from outliving the model, level and live text it displays.
    ~RecorderViewRig() { view.reset(); }

    void show(FloatingRecorderState state, std::optional<QString> deviceToast = {}, bool prominent = false,
              std::optional<QString> notice = {}, std::optional<QString> textOverride = {}, bool liveText = false,
              bool liveTextAnimatesIn = false) {
        // The old view must go before the model is replaced below, because it holds a plain
        // pointer to that model.
        view.reset();
        FloatingRecorderContent content{state,        deviceToast, prominent,         notice,
                                        textOverride, liveText,    liveTextAnimatesIn};
        model = std::make_unique<FloatingRecorderViewModel>(std::move(content), level, &live);
        loadUi(u"hud/FloatingRecorderView.qml"_s, {{u"viewModel"_s, QVariant::fromValue(model.get())}});
    }
    // An item that is not shown reads as empty text, so a match with non-empty words also proves
    // that the item is on screen.
    QString textOf(const QString& name) const {
        QQuickItem* found = shown(name);
        return found ? found->property("text").toString() : QString();
    }

    // The order matters: level is constructed from the clock, and the model, declared last, is
    // destroyed before the level and live text it was given.
    FakeClock clock;
    FloatingAudioLevelState level{clock};
    VoiceTypingLiveText live;
    std::unique_ptr<FloatingRecorderViewModel> model;
};

// The items below the content's root that could take the keyboard.
QStringList focusableItems(QQuickItem* root) {
    QStringList found;
    // Walks the item tree level by level, starting with the children, so the root itself is not
    // reported. Visibility is not consulted, which means a hidden item that accepts Tab is found
    // too.
    QList<QQuickItem*> pending = root->childItems();
    while (!pending.isEmpty()) {
        QQuickItem* next = pending.takeFirst();
        if (next->activeFocusOnTab() || next->hasActiveFocus())
            found.append(QString::fromLatin1(next->metaObject()->className()) + u' ' + next->objectName());
        pending.append(next->childItems());
    }
    return found;
}

} // namespace

// Every state and loading phase builds its capsule: the three without text
// their own capsules, the others the status row with the state's text,
// symbol or spinner.
TEST(FloatingRecorderView, everyStateBuildsItsCapsuleWithItsText) {
    struct Case {
        FloatingRecorderState state;
        const char16_t* capsule;
        // Null marks a state that has its own capsule and no status row.
        const char16_t* text;
        bool spinner;
    };
    const Case cases[] = {
        {{Kind::modelLoading, ModelLoadDiagnosticPhase::loading}, u"statusRow", u"Loading model...", true},
        {{Kind::modelLoading, ModelLoadDiagnosticPhase::firstOptimization}, u"statusRow",
         u"Optimizing model for this computer\u2026", true},
        {{Kind::modelLoading, ModelLoadDiagnosticPhase::suspectedRepeatedOptimization}, u"statusRow",
         u"This model is being prepared again\u2026", true},
        {{Kind::modelLoading, ModelLoadDiagnosticPhase::timedOut}, u"statusRow", u"Loading model...", true},
        {{Kind::recording}, u"recordingCapsule", nullptr, false},
        {{Kind::transcribing}, u"transcribingCapsule", nullptr, false},
        {{Kind::done}, u"doneCapsule", nullptr, false},
        {{Kind::noSpeech}, u"statusRow", u"No speech detected", false},
        {{Kind::pasteFailed}, u"statusRow", u"Text copied, paste failed", false},
        {{Kind::failedAudioSaved}, u"statusRow", u"Voice typing failed \u2014 audio saved", false},
        {{Kind::recordingNotSaved}, u"statusRow", u"Recording could not be saved", false},
        {{Kind::recordingStartFailed}, u"statusRow", u"Could not start recording", false},
        {{Kind::appleSpeechFallback}, u"statusRow", u"System speech not ready \u2014 transcribing with Parakeet",
         true},
        {{Kind::busy}, u"statusRow", u"Busy", false},
        {{Kind::microphoneRequired}, u"statusRow", u"Microphone required", false},
        {{Kind::accessibilityRequired}, u"statusRow", u"Keyboard access unavailable", false},
    };
    // One rig serves the whole table, since show discards the previous view and model.
    RecorderViewRig rig;
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.state.kind));
        rig.show(c.state);
        // Fatal, because the capsule is dereferenced below.
        ASSERT_TRUE(rig.shows(QString::fromUtf16(c.capsule)));
        EXPECT_FALSE(rig.shows(u"floatingRecorderToast"_s));
        if (!c.text) {
            EXPECT_EQ(rig.shown(QString::fromUtf16(c.capsule))->height(), 36);
            if (c.state.kind == Kind::done) {
                QQuickItem* tick = rig.shown(u"animatedCheckmark"_s);
                ASSERT_TRUE(tick);
                // The tick is animated, so its end is waited for and not read at once.
                EXPECT_TRUE(spinUntil([&] { return tick->property("trimEnd").toDouble() == 1; }))
                    << "the tick strokes itself to its end";
            }
            continue;
        }
        // Reached only by states with a status row; the textless ones have continued above.
        EXPECT_EQ(rig.textOf(u"statusText"_s), QString::fromUtf16(c.text));
        EXPECT_EQ(rig.shows(u"statusSpinner"_s), c.spinner);
        if (!c.spinner && c.state.kind != Kind::appleSpeechFallback) {
            QQuickItem* symbol = rig.shown(u"statusSymbol"_s);
            ASSERT_TRUE(symbol);
            EXPECT_FALSE(symbol->property("text").toString().isEmpty()) << "the symbol resolves to a glyph";
        }
    }
}

// The transcribing capsule is 112 wide with the meter alone, 360 with the
// detail on one line, cut at its head; the override replaces a state's text.
TEST(FloatingRecorderView, transcribingShowsTheDetailAndAnOverrideReplacesTheText) {
    RecorderViewRig rig;
    // No preview has been set yet, so the capsule has its narrow width.
    rig.show({Kind::transcribing});
    EXPECT_EQ(rig.shown(u"transcribingCapsule"_s)->width(), 112);
    EXPECT_FALSE(rig.shows(u"transcribingDetail"_s));
    QList<QQuickItem*> times = rig.items(u"elapsedTime"_s);
    // Items that are not visible are returned as well and are removed here. Zero opacity does not
    // make an item invisible in Qt Quick, so the transparent time remains, and with it the space
    // it takes up.
    times.removeIf([](QQuickItem* item) { return !item->isVisible(); });
    ASSERT_EQ(times.size(), 1);
    EXPECT_EQ(times.front()->opacity(), 0) << "the time is kept in place but unseen";
    EXPECT_GT(times.front()->width(), 0);

    // Set on the level while the view is up: the capsule has to widen through its bindings,
    // without being rebuilt.
    rig.level.setAppleSpeechVolatilePreview(u"and the quarterly numbers look a lot better than expected"_s);
    rig.settle();
    EXPECT_EQ(rig.shown(u"transcribingCapsule"_s)->width(), 360);
    QQuickItem* detail = rig.shown(u"transcribingDetail"_s);
    ASSERT_TRUE(detail);
    // Cutting on the left drops the oldest words and keeps the latest ones in sight.
    EXPECT_EQ(detail->property("elide").toInt(), int(Qt::ElideLeft));
    EXPECT_EQ(detail->property("maximumLineCount").toInt(), 1);

    // The level outlasts the view, so the preview would otherwise carry over into the next state.
    rig.level.setAppleSpeechVolatilePreview({});
    rig.show({Kind::busy}, std::nullopt, false, std::nullopt, u"Still busy"_s);
    EXPECT_EQ(rig.textOf(u"statusText"_s), u"Still busy"_s);
}

// The notice wins over a device toast and shows the warning triangle; a
// device toast shows the microphone. A long notice wraps inside 460 px, a
// long status text inside 420 px.
TEST(FloatingRecorderView, toastsWrapAndCapTheirWidth) {
    RecorderViewRig rig;
    const QString longNotice = u"The microphone you chose stopped sending sound, so the recording switched to the "
                               u"built-in microphone of this computer until you pick another one."_s;
    // Both a device name and a notice are given, and the text and symbol checks below show that
    // only the notice comes through.
    rig.show({Kind::recording}, u"USB Microphone"_s, true, longNotice);
    QQuickItem* surface = rig.shown(u"toastSurface"_s);
    ASSERT_TRUE(surface);
    EXPECT_LE(surface->width(), 460);
    // The lower bound shows that the toast grows towards its cap before it wraps; the cap alone
    // would also accept a narrow column.
    EXPECT_GT(surface->width(), 400);
    EXPECT_EQ(rig.textOf(u"toastText"_s), longNotice);
    EXPECT_GT(rig.shown(u"toastText"_s)->property("lineCount").toInt(), 1);
    EXPECT_EQ(rig.textOf(u"toastSymbol"_s), SymbolMap::glyph(u"exclamationmark.triangle.fill"_s));

    rig.show({Kind::recording}, u"USB Microphone"_s, false);
    EXPECT_EQ(rig.textOf(u"toastText"_s), u"USB Microphone"_s);
    EXPECT_EQ(rig.textOf(u"toastSymbol"_s), SymbolMap::glyph(u"mic.fill"_s));
    EXPECT_EQ(rig.shown(u"toastText"_s)->property("lineCount").toInt(), 1);
    // A short name must shrink the surface to fit, not leave it at the width of the long notice.
    EXPECT_LT(rig.shown(u"toastSurface"_s)->width(), 200);

    // The long sentence now goes in as the text override, which puts it in the status row with its
    // own smaller cap.
    rig.show({Kind::busy}, std::nullopt, false, std::nullopt, longNotice);
    QQuickItem* row = rig.shown(u"statusRow"_s);
    ASSERT_TRUE(row);
    EXPECT_LE(row->width(), 420);
    EXPECT_GT(rig.shown(u"statusText"_s)->property("lineCount").toInt(), 1);
}

// Device names, notices, overrides and dictated words are shown as typed,
// never read as markup.
TEST(FloatingRecorderView, markupStaysLiteralText) {
    RecorderViewRig rig;
    // Contains a style tag and an image with a local file address, both of which a rich text item
    // would interpret.
    const QString markup = u"<b>Mic</b> <img src=\"file:///etc/passwd\">"_s;
    rig.show({Kind::recording}, markup, true);
    EXPECT_EQ(rig.textOf(u"toastText"_s), markup);
    // A Text item gives back its raw string whatever the format, so equal text alone would not
    // show that markup is off; the format is checked as well.
    EXPECT_EQ(rig.shown(u"toastText"_s)->property("textFormat").toInt(), int(Qt::PlainText));
    rig.show({Kind::noSpeech}, std::nullopt, false, std::nullopt, markup);
    EXPECT_EQ(rig.textOf(u"statusText"_s), markup);
    EXPECT_EQ(rig.shown(u"statusText"_s)->property("textFormat").toInt(), int(Qt::PlainText));

    // Both the settled and the changing part carry tags, as dictated words can arrive in either.
    rig.live.update(markup, u"<i>now</i>"_s);
    rig.show({Kind::recording}, std::nullopt, false, std::nullopt, std::nullopt, true);
    QQuickItem* text = rig.shown(u"liveText"_s);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->property("text").toString(), markup + u" <i>now</i>"_s);
}

// No item of any state takes focus, by Tab or otherwise.
TEST(FloatingRecorderView, noItemTakesFocus) {
    RecorderViewRig rig;
    // Words are supplied so that the recording state is checked with its live text filled in.
    rig.live.update(u"Hello"_s, u"world"_s);
    const FloatingRecorderState states[] = {
        {Kind::recording}, {Kind::transcribing}, {Kind::done},
        {Kind::modelLoading, ModelLoadDiagnosticPhase::loading}, {Kind::pasteFailed},
    };
    for (const FloatingRecorderState& state : states) {
        SCOPED_TRACE(static_cast<int>(state.kind));
        // Each state is given a notice, so the toast is covered along with the capsule; live text
        // is switched on for recording alone.
        rig.show(state, std::nullopt, false, u"A notice"_s, std::nullopt, state.kind == Kind::recording);
        EXPECT_EQ(focusableItems(rig.root()), QStringList());
        // The walk above reads the items' own properties; a real Tab press also covers what the
        // window does with the key.
        QTest::keyClick(rig.view.get(), Qt::Key_Tab);
        rig.settle();
        QQuickItem* focused = rig.view->activeFocusItem();
        // Focus may rest nowhere, on the window's content item or on the root, none of which is a
        // control. A null item passes the check, so the message that reads its class name is not
        // evaluated for one.
        EXPECT_TRUE(!focused || focused == rig.view->contentItem() || focused == rig.root())
            << focused->metaObject()->className();
    }
}

// The live text shows the settled and the changing words, joined, and is
// hidden from the screen reader; its line count changes reach the view
// model's signal, and its measured height is remembered.
TEST(FloatingRecorderView, liveTextIsHiddenFromAccessibilityAndRemembersItsHeight) {
    // The remembered height is shared by the whole process. It is zeroed before the view is built
    // so that the value read below must come from this view's own measurement.
    setRememberedLiveTextHeight(0);
    RecorderViewRig rig;
    rig.live.update(u"Hello"_s, u"world"_s);
    rig.show({Kind::recording}, std::nullopt, false, std::nullopt, std::nullopt, true);
    QQuickItem* block = rig.shown(u"liveTextBlock"_s);
    ASSERT_TRUE(block);
    // Accessible is an attached property, and its name is resolved through the item's QML context,
    // which is why the context is passed in.
    EXPECT_TRUE(QQmlProperty(block, u"Accessible.ignored"_s, qmlContext(block)).read().toBool());
    QQuickItem* text = rig.shown(u"liveText"_s);
    ASSERT_TRUE(text);
    EXPECT_TRUE(QQmlProperty(text, u"Accessible.ignored"_s, qmlContext(text)).read().toBool());
    EXPECT_EQ(text->property("text").toString(), u"Hello world"_s);
    EXPECT_EQ(block->property("lineCount").toInt(), 1);
    // One line of text is remembered as exactly one line height.
    EXPECT_EQ(rememberedLiveTextHeight(), liveTextLineHeight());

    // Created after show, because each show makes a new model and a spy on an earlier one would
    // hear nothing.
    QSignalSpy lines(rig.model.get(), &FloatingRecorderViewModel::liveTextLineCountChanged);
    QString words;
    // Sixty short words make 300 characters, enough to wrap over at least four lines in this card.
    for (int i = 0; i < 60; ++i)
        words += u"word "_s;
    rig.live.update(words, u"and more"_s);
    rig.settle();
    // The block grows in place from one line, so the new count must also have reached the model's
    // signal.
    EXPECT_GE(block->property("lineCount").toInt(), 4);
    EXPECT_GE(lines.count(), 1);
    EXPECT_TRUE(block->property("fades").toBool());
    EXPECT_GT(rememberedLiveTextHeight(), 3 * liveTextLineHeight());
    // Puts the shared height back to zero, so that later tests do not start from this long text.
    setRememberedLiveTextHeight(0);
}

// Built open, the card is 420 wide with its text shown from the start; with
// reduced motion a card built to open is open at once and only its text fades
// in; otherwise it widens from the capsule and its text fades in.
TEST(FloatingRecorderView, liveTextPanelOpensOnScreen) {
    RecorderViewRig rig;
    rig.live.update(u"Hello"_s, u"world"_s);
    // The last argument is false, so nothing animates and both values are read without waiting.
    rig.show({Kind::recording}, std::nullopt, false, std::nullopt, std::nullopt, true, false);
    EXPECT_EQ(rig.shown(u"liveTextPanel"_s)->width(), 420);
    EXPECT_EQ(rig.shown(u"liveTextHolder"_s)->opacity(), 1);

    // Changed before show, since the view decides how to open while it is being built.
    rig.display.setReduceMotion(true);
    rig.show({Kind::recording}, std::nullopt, false, std::nullopt, std::nullopt, true, true);
    // Read at once: with reduced motion the width must not pass through smaller values.
    EXPECT_EQ(rig.shown(u"liveTextPanel"_s)->width(), 420);
    // Looked up through items, which also returns items that are not visible, because the text may
    // not have faded in yet.
    QQuickItem* holder = rig.items(u"liveTextHolder"_s).value(0);
    ASSERT_TRUE(holder);
    EXPECT_TRUE(spinUntil([&] { return holder->opacity() == 1; }));

    rig.display.setReduceMotion(false);
    rig.show({Kind::recording}, std::nullopt, false, std::nullopt, std::nullopt, true, true);
    QQuickItem* panel = rig.items(u"liveTextPanel"_s).value(0);
    holder = rig.items(u"liveTextHolder"_s).value(0);
    ASSERT_TRUE(panel && holder);
    // Both conditions must hold in the same moment. The width is allowed half a pixel, while the
    // opacity must reach exactly 1.
    EXPECT_TRUE(spinUntil([&] { return std::abs(panel->width() - 420) < 0.5 && holder->opacity() == 1; }));
    // Compared only once the opening has finished; the panel is then 36 taller than the text it
    // holds.
    EXPECT_EQ(panel->height(), holder->height() + 36);
}
