/*
 * Builds note cards over one app state whose clock, dialogs, settings and pasteboard are the
 * test's own. A test adds a note, asks for its card, then changes the note or the state and looks
 * at what the card does. The snapshot a card gets when it is made stays as it was until observe
 * hands over a new one.
 */
#pragma once

#include "state/StateHarness.h"
#include "fakes/platform/FakeDialogService.h"
#include "library/record/Message.h"
#include "ui/mainwindow/MainWindowFixture.h"
#include "support/TempDir.h"
#include "ui/notecard/NoteCardViewModel.h"

#include <QFile>
#include <QUrl>

#include <memory>

// A card over the app-wide state on fakes, for a note with or without an
// audio file on disk.
struct NoteCardFixture {
    NoteCardFixture() { state->setModelLoaded(true); }

    std::shared_ptr<Message> addNote(const QString& text, bool withAudio = true) {
        std::shared_ptr<Message> note = notes.addNote(MessageSourceType::recorded, text);
        if (withAudio)
            giveAudio(*note);
        return note;
    }
    // The five bytes written are no real sound; they make the file exist, and the harness decides
    // how playing goes. If the file cannot be opened, the note still gets the address of a file
    // that is not there.
    void giveAudio(Message& note) {
        const QString path = audio.path() + QStringLiteral("/%1.m4a").arg(note.id().toString(QUuid::WithoutBraces));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write("audio");
        note.setAudioFileURLString(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded));
    }
    // The reference stays good when more cards are added: the vector moves its pointers, not the
    // cards.
    NoteCardViewModel& card(const std::shared_ptr<Message>& note, const QString& highlight = {}) {
        cards.push_back(std::make_unique<NoteCardViewModel>(
            NoteCardViewModel::Services{*state, harness.clock, dialogs, harness.settings, nullptr,
                                        [this] { ++detailOpened; }, {}, &harness.pasteboard},
            note, state->bubbleObservedState(*note, false, QString()), highlight));
        return *cards.back();
    }
    // Moves to the Recycle Bin succeed and mark the notes deleted.
    void allowRecycleBin() {
        harness.library.recycle = [](const QList<std::shared_ptr<Message>>& moved) {
            for (const std::shared_ptr<Message>& note : moved)
                note->setIsDeleted(true);
            return true;
        };
    }
    // The list's part: the snapshot recomputed and handed over.
    void observe(NoteCardViewModel& card) {
        card.setObserved(state->bubbleObservedState(*card.message(), false, QString()));
    }

    // The order of the members matters. The state is made from the harness, and notes and cards
    // refer to the state; destruction runs the other way, so the cards go first.
    TempDir audio;
    StateHarness harness;
    std::unique_ptr<VirevidState> state = harness.makeState();
    FakeDialogService dialogs;
    StateNotes notes{*state};
    std::vector<std::unique_ptr<NoteCardViewModel>> cards;
    int detailOpened = 0;
};
