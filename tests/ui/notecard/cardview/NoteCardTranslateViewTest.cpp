// The Translate item of an assembled card's more-actions menu and the target
// picker its card shows when no target is saved: what they show and what a
// person's pointer and keys make them do.
#include "NoteCardViewHarness.h"

#include "state/textservices/TextServicesState.h"
#include "support/PrintTo.h"
#include "support/QtMessageCapture.h"
#include "support/SpinUntil.h"
#include "translation/TranslationLanguages.h"
#include "ui/notecard/NoteCardActionTexts.h"

#include <QPointer>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace note_card_translate_view_tests {
namespace {

// A card whose translation hooks count what they were asked.
struct TranslateHarness : NoteCardViewHarness {
    explicit TranslateHarness(QSize size = {1000, 700}) : NoteCardViewHarness(size) {
        state().textServices().translateWithSavedTarget = [this](std::shared_ptr<Message>) {
            ++savedTargetRuns;
            return savedTargetOutcome;
        };
        state().textServices().translateToLanguage = [this](std::shared_ptr<Message>, QString code) {
            picked.append(code);
            return 0;
        };
    }
    // The more-actions menu of the note's card, opened with the pointer.
    QObject* openMoreActions(const Message& note) {
        moveTo(centreOf(*inCard(note, u"cardTimestamp"_s)));
        QQuickItem* button = nullptr;
        EXPECT_TRUE(spinUntil([&] { return (button = inCard(note, u"cardMoreActionsButton"_s)) != nullptr; }));
        click(button);
        QObject* menu = menuOf(note, u"moreActionsMenu"_s);
        EXPECT_TRUE(spinUntil([&] { return isOpen(menu); }));
        return menu;
    }
    // The Translate submenu, opened by a click on its opener.
    QObject* openTranslateMenu(const Message& note) {
        QObject* more = openMoreActions(note);
        click(menuEntry(more, NoteCardActionTexts::kTranslate.text()));
        QObject* submenu = menuOf(note, u"submenu-translate-menu"_s);
        EXPECT_TRUE(spinUntil([&] { return isOpen(submenu); }));
        return submenu;
    }
    QObject* picker(const Message& note) const { return menuOf(note, u"translationTargetPopup"_s); }
    // The picker's rows top to bottom: the popup's items live in the window's overlay.
    QList<QQuickItem*> pickerRows() const {
        QList<QQuickItem*> rows;
        for (const TranslationTargetLanguage& language : translationTargetLanguages())
            rows.append(items(u"translationTargetRow-"_s + language.code));
        std::sort(rows.begin(), rows.end(), [](QQuickItem* a, QQuickItem* b) { return a->y() < b->y(); });
        return rows;
    }

    int savedTargetRuns = 0;
    int savedTargetOutcome = 0;
    QStringList picked;
};

QStringList targetNames() {
    QStringList names;
    for (const TranslationTargetLanguage& language : translationTargetLanguages())
        names.append(language.name);
    return names;
}

QString nameOf(const QString& code) {
    for (const TranslationTargetLanguage& language : translationTargetLanguages())
        if (language.code == code)
            return language.name;
    return QString();
}

} // namespace

TEST(NoteCardTranslateView, theTranslateMenuChecksTheSavedTargetAndEachEntryTranslates) {
    TranslateHarness h;
    h.state().setTranslationTargetLanguage(u"fr"_s);
    const auto note = h.addNote(u"a ready note"_s, u"Ready"_s);

    QObject* submenu = h.openTranslateMenu(*note);
    ASSERT_TRUE(submenu);
    QStringList expected{NoteCardActionTexts::kTranslate.text(), u"-"_s};
    expected.append(targetNames());
    EXPECT_EQ(h.menuTexts(submenu), expected);
    QStringList checked;
    for (QQuickItem* row : h.menuRows(submenu))
        if (row->property("checked").toBool())
            checked.append(h.entryText(row));
    EXPECT_EQ(checked, QStringList{nameOf(u"fr"_s)});

    // The checked language translates into it again.
    h.click(h.menuEntry(submenu, nameOf(u"fr"_s)));
    EXPECT_EQ(h.picked, QStringList{u"fr"_s});
    EXPECT_TRUE(spinUntil([&] { return !h.isOpen(h.menuOf(*note, u"moreActionsMenu"_s)); }));
    EXPECT_EQ(h.savedTargetRuns, 0);

    // The first entry is the one-click translation to the saved target.
    submenu = h.openTranslateMenu(*note);
    ASSERT_TRUE(submenu);
    h.click(h.menuRows(submenu).value(0));
    EXPECT_EQ(h.savedTargetRuns, 1);
    EXPECT_EQ(h.picked, QStringList{u"fr"_s});
}

TEST(NoteCardTranslateView, whileATranslationRunsTheItemIsADisabledEntryWithoutAMenu) {
    TranslateHarness h;
    h.state().setTranslationTargetLanguage(u"fr"_s);
    h.state().setTranslating(true);
    const auto note = h.addNote(u"a ready note"_s, u"Ready"_s);
    QObject* more = h.openMoreActions(*note);
    QQuickItem* translate = h.menuEntry(more, NoteCardActionTexts::kTranslate.text());
    ASSERT_TRUE(translate);
    EXPECT_EQ(h.menuOf(*note, u"submenu-translate-menu"_s), nullptr);
    h.click(translate);
    EXPECT_TRUE(h.isOpen(more)) << "a disabled entry keeps the menu open";
    EXPECT_EQ(h.menuOf(*note, u"submenu-translate-menu"_s), nullptr);
    EXPECT_EQ(h.savedTargetRuns, 0);
    EXPECT_TRUE(h.picked.isEmpty());
}

TEST(NoteCardTranslateView, withoutASavedTargetThePickerOpensAndAPickOrEscapeClosesIt) {
    struct Case {
        const char* name;
        // Keys once the picker shows; none for a click on the third row.
        QList<Qt::Key> keys;
        int picked;
    };
    const Case cases[] = {
        {"a click", {}, 2},
        {"Down and Return", {Qt::Key_Down, Qt::Key_Return}, 1},
        {"Escape", {Qt::Key_Escape}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TranslateHarness h;
        h.savedTargetOutcome = 1;
        const auto note = h.addNote(u"a ready note"_s, u"Ready"_s);
        QObject* submenu = h.openTranslateMenu(*note);
        ASSERT_TRUE(submenu);
        h.click(h.menuRows(submenu).value(0));
        NoteCardViewModel* card = h.modelOf(*note);
        ASSERT_TRUE(card);
        EXPECT_TRUE(card->asksTranslationTarget());
        QObject* picker = nullptr;
        ASSERT_TRUE(spinUntil([&] { return h.isOpen(picker = h.picker(*note)); }));
        EXPECT_EQ(h.item(u"translationTargetHeading"_s)->property("text").toString(), u"Target Language"_s);
        const QList<QQuickItem*> rows = h.pickerRows();
        ASSERT_EQ(rows.size(), translationTargetLanguages().size());
        for (qsizetype i = 0; i < rows.size(); ++i)
            EXPECT_EQ(rows[i]->property("name").toString(), translationTargetLanguages()[i].name);
        EXPECT_TRUE(rows[0]->hasActiveFocus()) << "the keyboard starts on the first row";

        if (c.keys.isEmpty())
            h.click(rows[c.picked]);
        for (const Qt::Key key : c.keys)
            h.press(key);
        EXPECT_TRUE(spinUntil([&] { return h.picker(*note) == nullptr; })) << "the picker goes";
        EXPECT_FALSE(card->asksTranslationTarget());
        if (c.picked < 0) {
            EXPECT_TRUE(h.picked.isEmpty());
        } else {
            EXPECT_EQ(h.picked, QStringList{translationTargetLanguages()[c.picked].code});
        }
        EXPECT_EQ(h.savedTargetRuns, 1);
    }
}

// An English note with only English-Spanish installed: Spanish leads both
// the menu and the picker, French says which package brings it, and the
// languages nothing brings are there but take neither the pointer nor the
// keyboard.
TEST(NoteCardTranslateView, theInstalledTargetLeadsAndTheOthersAreMarked) {
    using Status = LanguageAvailabilityStatus;
    TranslateHarness h;
    h.savedTargetOutcome = 1;
    h.state().textServices().translationTargetAvailability = [](const Message&) {
        QHash<QString, TranslationTargetAvailability> availability;
        for (const QString& code : translationTargetCodes())
            availability.insert(code, {Status::unsupported, {}});
        availability.insert(u"es"_s, {Status::installed, {}});
        availability.insert(u"fr"_s, {Status::supported, u"apertium-eng-fra"_s});
        return std::optional(availability);
    };
    const auto note = h.addNote(u"a ready note"_s, u"Ready"_s);
    const QString french = nameOf(u"fr"_s) + u" (install apertium-eng-fra)"_s;
    const QString german = nameOf(u"de"_s) + u" (no Debian package for this pair)"_s;

    QObject* submenu = h.openTranslateMenu(*note);
    ASSERT_TRUE(submenu);
    const QStringList texts = h.menuTexts(submenu);
    ASSERT_GE(texts.size(), 4);
    EXPECT_EQ(texts.mid(2, 2), (QStringList{nameOf(u"es"_s), french}));
    EXPECT_TRUE(texts.contains(german));
    h.click(h.menuEntry(submenu, german));
    EXPECT_TRUE(h.isOpen(submenu)) << "a language nothing brings is not offered";
    EXPECT_TRUE(h.picked.isEmpty());

    // Without a saved target the first entry opens the picker.
    h.click(h.menuRows(submenu).value(0));
    ASSERT_TRUE(spinUntil([&] { return h.isOpen(h.picker(*note)); }));
    QList<QQuickItem*> rows;
    ASSERT_TRUE(spinUntil([&] {
        rows.clear();
        for (const QString& code : translationTargetCodes())
            rows += h.items(u"translationTargetRow-"_s + code);
        std::sort(rows.begin(), rows.end(), [](QQuickItem* a, QQuickItem* b) { return a->y() < b->y(); });
        return rows.size() == translationTargetCodes().size();
    }));
    EXPECT_EQ(rows[0]->property("name").toString(), nameOf(u"es"_s));
    EXPECT_EQ(rows[1]->property("name").toString(), french);
    EXPECT_TRUE(rows[0]->isEnabled() && rows[1]->isEnabled());
    for (qsizetype i = 2; i < rows.size(); ++i)
        EXPECT_FALSE(rows[i]->isEnabled()) << rows[i]->property("name").toString().toStdString();
    EXPECT_TRUE(rows[0]->hasActiveFocus());
    // Down goes to French and no further: the rest take no keyboard.
    h.press(Qt::Key_Down);
    h.press(Qt::Key_Down);
    EXPECT_TRUE(rows[1]->hasActiveFocus());
    h.click(rows[3]);
    EXPECT_TRUE(h.isOpen(h.picker(*note)));
    h.press(Qt::Key_Return);
    EXPECT_TRUE(spinUntil([&] { return h.picker(*note) == nullptr; }));
    EXPECT_EQ(h.picked, QStringList{u"fr"_s});
}

// The picker is anchored to its card: a card scrolled out of sight takes its
// picker with it and stops asking, and closing it on the scroll leaves the
// card's bindings settled.
TEST(NoteCardTranslateView, thePickerGoesWithItsCardWhenTheListScrollsItAway) {
    const QtMessageCapture messages;
    TranslateHarness h({900, 500});
    h.savedTargetOutcome = 1;
    QList<std::shared_ptr<Message>> added;
    for (int i = 0; i < 30; ++i)
        added.append(
            h.notes.makeNote(MessageSourceType::recorded, u"the words of note %1"_s.arg(i), u"Note %1"_s.arg(i)));
    h.notes.add(added);
    h.settle();
    // The newest note is at the top.
    const std::shared_ptr<Message>& top = added.back();
    const QPointer<NoteCardViewModel> card = h.modelOf(*top);
    ASSERT_TRUE(card);
    card->translateNote();
    h.settle();
    ASSERT_TRUE(h.isOpen(h.picker(*top)));
    ASSERT_FALSE(h.items(u"translationTargetPicker"_s).isEmpty());

    QQuickItem* list = h.item(u"homeNotes"_s);
    ASSERT_TRUE(list);
    QMetaObject::invokeMethod(list, "positionViewAtEnd");
    h.settle();
    const QQuickItem* row = h.cardOf(*top);
    if (row) {
        // The list keeps its current row, out of sight.
        EXPECT_LE(row->mapToItem(list, QPointF(0, row->height())).y(), 0);
    }
    EXPECT_TRUE(spinUntil([&] { return h.items(u"translationTargetPicker"_s).isEmpty(); }));
    if (card) {
        EXPECT_FALSE(card->asksTranslationTarget());
    }
    EXPECT_TRUE(h.picked.isEmpty());
    const QStringList loops = messages.containing(u"Binding loop"_s);
    EXPECT_TRUE(loops.isEmpty()) << loops.join(u'\n').toStdString();
}

} // namespace note_card_translate_view_tests
