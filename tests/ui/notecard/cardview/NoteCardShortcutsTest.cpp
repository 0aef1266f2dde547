// The main window's own shortcuts with the keyboard in a note card: its
// buttons take Space and Return, never the window's commands.
#include "app/WindowScenes.h"

#include "fakes/platform/FakeDesktopAppearance.h"
#include "fakes/platform/FakeSettingsStore.h"
#include "platform/windows/QtQuickWindowSystem.h"
#include "support/QuickItemSearch.h"
#include "support/SpinUntil.h"
#include "support/TempDir.h"
#include "ui/design/ThemeManager.h"
#include "ui/mainwindow/MainWindowFixture.h"
#include "ui/mainwindow/WindowContentHarness.h"
#include "ui/notecard/NoteCardViewModel.h"
#include "ui/shell/ShellViewModel.h"

#include <QFile>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace note_card_shortcuts_tests {
namespace {

// The main window over the real window system, as the application opens it,
// counting the shell's quit and settings commands.
struct LiveMainWindow {
    // The content is handed to the scenes before the window opens, and the state already counts
    // its model as loaded by then.
    LiveMainWindow() {
        content.state->setModelLoaded(true);
        scenes.setContent(content.content());
        scenes.openMainWindow();
    }
    // Members die in reverse order, which would take `scenes` before `windows`. Resetting here
    // destroys the window system first, while the shell, theme and content its windows use are
    // still alive.
    ~LiveMainWindow() { windows.reset(); }

    QQuickWindow* main() const { return windows->window(WindowScenes::kMainWindowID); }
    // An item of the window by name, rows of the list included.
    QQuickItem* item(const QString& name) const { return visibleItemNamed(main()->contentItem(), name); }
    // The file is written and its address set before the note is listed, because a card reads
    // whether its audio exists when it is made. The bytes are no real audio; the file only has to
    // be there.
    std::shared_ptr<Message> addNoteWithAudio(const QString& text) {
        std::shared_ptr<Message> note = notes.makeNote(MessageSourceType::recorded, text);
        const QString path = audio.file(note->id().toString(QUuid::WithoutBraces) + u".m4a"_s);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write("audio");
        note->setAudioFileURLString(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded));
        notes.add({note});
        // Events handled in one turn can post further ones, so a single turn might leave the new
        // card half made.
        for (int turn = 0; turn < 3; ++turn)
            QCoreApplication::processEvents();
        return note;
    }

    // Declaration order matters from here on: `notes` refers to `content`, `theme` to `settings`
    // and `desktop`, `shell` to `theme`, and `scenes` to `windows` and `shell`.
    TempDir audio;
    WindowContentHarness content;
    StateNotes notes{*content.state};
    FakeSettingsStore settings;
    FakeDesktopAppearance desktop;
    ThemeManager theme{settings, desktop};
    int quits = 0;
    int settingsCommands = 0;
    ShellViewModel shell{theme, {[this] { ++quits; }, [this] { ++settingsCommands; }, {}}};
    std::unique_ptr<QtQuickWindowSystem> windows = std::make_unique<QtQuickWindowSystem>();
    WindowScenes scenes{*windows, shell, false};
};

// Activation is asynchronous, so the request alone proves nothing; this waits until Qt reports the
// window as the focused one. Without that no item in it can have active focus.
bool activateWindow(QQuickWindow* window) {
    window->requestActivate();
    return spinUntil([window] { return QGuiApplication::focusWindow() == window; });
}

// Ctrl+Q quits and Ctrl+, opens the settings, once each, wherever the
// keyboard is.
void expectQuitAndSettingsAnswer(LiveMainWindow& w) {
    // The counters run on through a test's loop, so the check is relative: the first focused item
    // takes `quits` from 0 to 1, the second from 1 to 2. A shortcut that fired twice fails as
    // well.
    const int quitsBefore = w.quits;
    const int settingsBefore = w.settingsCommands;
    QTest::keyClick(w.main(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(w.quits, quitsBefore + 1);
    QTest::keyClick(w.main(), Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_EQ(w.settingsCommands, settingsBefore + 1);
}

} // namespace

TEST(NoteCardShortcuts, quitAndSettingsAnswerWithACardsButtonFocused) {
    LiveMainWindow w;
    w.addNoteWithAudio(u"words to play"_s);
    // The first note supplies an idle card to play. This one becomes the working card, whose stop
    // button shows only while the transcription can be cancelled.
    const auto working = w.addNoteWithAudio(u"Transcribing..."_s);
    w.content.state->setTranscribing(true);
    w.content.state->setCanCancelTranscription(true);
    w.content.state->setCurrentTranscribingMessage(working);
    ASSERT_TRUE(activateWindow(w.main()));
    ASSERT_TRUE(spinUntil([&] { return w.item(u"cardStopButton"_s) && w.item(u"cardPlayButton"_s); }));

    // `cardStopButton` is just the holder; the item that takes the keyboard is the
    // `stopTranscriptionPressButton` inside it.
    for (const QString& name : {u"cardPlayButton"_s, u"stopTranscriptionPressButton"_s}) {
        SCOPED_TRACE(name.toStdString());
        QQuickItem* button = w.item(name);
        ASSERT_NE(button, nullptr);
        button->forceActiveFocus(Qt::TabFocusReason);
        // Without this the keys could pass with the focus elsewhere, and the case would say
        // nothing about buttons.
        ASSERT_TRUE(button->hasActiveFocus());
        expectQuitAndSettingsAnswer(w);
        // The button itself was not pressed by them.
        EXPECT_TRUE(w.content.state->canCancelTranscription());
        EXPECT_FALSE(w.content.state->currentlyPlayingMessageID().has_value());
        ASSERT_TRUE(activateWindow(w.main()));
    }
}

// The inline editor's fields take typing, not the window's commands.
TEST(NoteCardShortcuts, quitAndSettingsAnswerWhileACardEdits) {
    LiveMainWindow w;
    const auto note = w.addNoteWithAudio(u"words to edit"_s);
    ASSERT_TRUE(activateWindow(w.main()));
    ASSERT_TRUE(spinUntil([&] { return w.item(u"cardTimestamp"_s) != nullptr; }));
    NoteCardViewModel* card = nullptr;
    QList<QQuickItem*> pending{w.main()->contentItem()};
    // Breadth-first search for the row of this note. Items without a `noteId` give an empty
    // string, which matches no id, and a match whose `card` is null lets the search go on.
    while (!pending.isEmpty() && !card) {
        QQuickItem* next = pending.takeFirst();
        if (next->property("noteId").toString() == note->id().toString(QUuid::WithoutBraces))
            card = next->property("card").value<NoteCardViewModel*>();
        pending.append(next->childItems());
    }
    ASSERT_NE(card, nullptr);
    card->beginEdit();
    // The fields are made after editing begins, so both must show before either can be focused.
    ASSERT_TRUE(spinUntil([&] { return w.item(u"inlineEditTitleField"_s) && w.item(u"autoSizingTextEditorField"_s); }));

    for (const QString& name : {u"inlineEditTitleField"_s, u"autoSizingTextEditorField"_s}) {
        SCOPED_TRACE(name.toStdString());
        QQuickItem* field = w.item(name);
        ASSERT_NE(field, nullptr);
        field->forceActiveFocus(Qt::TabFocusReason);
        ASSERT_TRUE(field->hasActiveFocus());
        expectQuitAndSettingsAnswer(w);
        EXPECT_TRUE(card->isEditing());
        // A comma or q that leaked from a shortcut into the focused field would show up in one of
        // these buffers. The title's stays empty because the note was made without one.
        EXPECT_EQ(card->editBuffer(), u"words to edit"_s) << "the keys typed nothing";
        EXPECT_EQ(card->editTitleBuffer(), QString());
        ASSERT_TRUE(activateWindow(w.main()));
    }
}

} // namespace note_card_shortcuts_tests
