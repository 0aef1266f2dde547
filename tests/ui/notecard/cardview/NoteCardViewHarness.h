#pragma once

#include "support/TempDir.h"
#include "ui/mainwindow/ContentViewHarness.h"
#include "ui/notecard/NoteCardViewModel.h"

#include <QFile>
#include <QQuickItem>
#include <QUrl>

// The main window's content over fakes, with notes whose audio file is on
// disk (so the card shows its play control and plays over the state's fake
// players), and the cards of the home list found by their note.
struct NoteCardViewHarness : ContentViewHarness {
    explicit NoteCardViewHarness(QSize size = {1000, 700}) : ContentViewHarness(size) {}

    VirevidState& state() const { return *content.state; }

    // A note, listed once it is complete: the card reads whether its audio
    // exists when it is made.
    std::shared_ptr<Message> addNote(const QString& text, std::optional<QString> title = std::nullopt,
                                     bool withAudio = true, std::optional<QString> timestampedText = std::nullopt) {
        std::shared_ptr<Message> note = notes.makeNote(MessageSourceType::recorded, text, std::move(title));
        if (withAudio)
            giveAudio(*note);
        note->setTimestampedText(timestampedText);
        notes.add({note});
        settle();
        passParseDelay();
        return note;
    }
    void giveAudio(Message& note) {
        const QString path = audio.file(note.id().toString(QUuid::WithoutBraces) + QStringLiteral(".m4a"));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write("audio");
        note.setAudioFileURLString(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded));
    }

    // The card parses its timed lines a moment after it shows, on the
    // state's timers.
    void passParseDelay() {
        content.harness.clock.advance(std::chrono::milliseconds(NoteCardViewModel::kSentenceParseDelayMs));
        settle();
    }

    // The delegate that shows the note's card, or null while the list does
    // not show it (a row in the list's pool keeps its last note, out of
    // sight, but gives its card up).

    QQuickItem* cardOf(const Message& note) const {
        const QString id = note.id().toString(QUuid::WithoutBraces);
        QList<QQuickItem*> pending{view->contentItem()};
        while (!pending.isEmpty()) {
            QQuickItem* next = pending.takeFirst();
            const QVariant noteId = next->property("noteId");
            if (next->property("cards").isValid() && noteId.toString() == id &&
                next->property("card").value<QObject*>() != nullptr)
                return next;
            pending.append(next->childItems());
        }
        return nullptr;
    }
    // The first item of that name inside the note's card that is visible
    // there, or null.
    QQuickItem* inCard(const Message& note, const QString& name) const {
        QQuickItem* card = cardOf(note);
        if (!card)
            return nullptr;
        QList<QQuickItem*> pending{card};
        while (!pending.isEmpty()) {
            QQuickItem* next = pending.takeFirst();
            if (next->objectName() == name && next->isVisible())
                return next;
            pending.append(next->childItems());
        }
        return nullptr;
    }

    TempDir audio;
};
