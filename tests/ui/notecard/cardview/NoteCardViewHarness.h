#pragma once

#include "support/TempDir.h"
#include "ui/mainwindow/ContentViewHarness.h"
#include "ui/notecard/NoteCardViewModel.h"

#include <QFile>
#include <QQuickItem>
#include <QTest>
#include <QUrl>

#include <algorithm>
#include <functional>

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
        return addPreparedNote(text, std::move(title), withAudio, [&](Message& note) {
            note.setTimestampedText(timestampedText);
        });
    }
    // A note whose fields `prepare` sets before it is listed.
    std::shared_ptr<Message> addPreparedNote(const QString& text, std::optional<QString> title, bool withAudio,
                                             const std::function<void(Message&)>& prepare) {
        std::shared_ptr<Message> note = notes.makeNote(MessageSourceType::recorded, text, std::move(title));
        if (withAudio)
            giveAudio(*note);
        prepare(*note);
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
    // not show it (a row in the list's pool keeps its last note and card,
    // out of sight).

    QQuickItem* cardOf(const Message& note) const {
        const QString id = note.id().toString(QUuid::WithoutBraces);
        QList<QQuickItem*> pending{view->contentItem()};
        while (!pending.isEmpty()) {
            QQuickItem* next = pending.takeFirst();
            const QVariant noteId = next->property("noteId");
            if (next->property("cards").isValid() && noteId.toString() == id &&
                next->property("card").value<QObject*>() != nullptr && !next->property("pooled").toBool())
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

    // The view model of the note's card, or null while the list does not show it.
    NoteCardViewModel* modelOf(const Message& note) const {
        QQuickItem* card = cardOf(note);
        return card ? card->property("card").value<NoteCardViewModel*>() : nullptr;
    }

    // The pointer and the keys as a person uses them, each followed by what
    // the event loop owes them.
    QPoint centreOf(const QQuickItem& target) const {
        return target.mapToScene(QPointF(target.width() / 2, target.height() / 2)).toPoint();
    }
    void click(QQuickItem* target, Qt::MouseButton button = Qt::LeftButton) {
        ASSERT_NE(target, nullptr);
        QTest::mouseClick(view.get(), button, {}, centreOf(*target));
        settle();
    }
    void moveTo(QPoint scenePoint) {
        QTest::mouseMove(view.get(), scenePoint);
        settle();
    }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(view.get(), key, modifiers);
        settle();
    }

    // A menu of the card made as a popup (the context menu, the more-actions
    // menu), by its object name; null while none is made.
    QObject* menuOf(const Message& note, const QString& name) const {
        QQuickItem* card = cardOf(note);
        return card ? card->findChild<QObject*>(name) : nullptr;
    }
    static bool isOpen(const QObject* menu) { return menu && menu->property("opened").toBool(); }
    // The shown rows of an open menu, top to bottom, dividers included (and
    // not the list's highlight, which Qt makes as a bare item under the
    // current row).
    static QList<QQuickItem*> menuRows(const QObject* menu) {
        QList<QQuickItem*> rows;
        auto* list = menu ? menu->property("contentItem").value<QQuickItem*>() : nullptr;
        auto* content = list ? list->property("contentItem").value<QQuickItem*>() : nullptr;
        if (!content)
            return rows;
        for (QQuickItem* row : content->childItems())
            if (row->isVisible() && row->height() > 0 &&
                (row->inherits("QQuickMenuSeparator") || row->property("text").isValid()))
                rows.append(row);
        std::sort(rows.begin(), rows.end(), [](QQuickItem* a, QQuickItem* b) { return a->y() < b->y(); });
        return rows;
    }
    // An entry's text as it shows, and "-" for a divider.
    static QString entryText(const QQuickItem* row) {
        return row->inherits("QQuickMenuSeparator") ? QStringLiteral("-") : row->property("text").toString();
    }
    static QStringList menuTexts(const QObject* menu) {
        QStringList texts;
        for (const QQuickItem* row : menuRows(menu))
            texts.append(entryText(row));
        return texts;
    }
    static QQuickItem* menuEntry(const QObject* menu, const QString& text) {
        for (QQuickItem* row : menuRows(menu))
            if (entryText(row) == text)
                return row;
        return nullptr;
    }

    TempDir audio;
};
