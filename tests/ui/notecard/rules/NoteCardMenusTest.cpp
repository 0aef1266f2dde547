/*
 * Checks the ellipsis menu and the context menu of a note card: which entries they hold, in which
 * order, which are disabled, and what running one does. A menu is a list of entries, some with
 * children, computed from the card and the state at the time of the call, so the tests build it
 * again after each change. The tests look entries up by id at any depth, run them through
 * runMenuEntry and watch hooks set on the state, counters and the clipboard. One test also
 * compares the translation submenu with the language picker, and others check the maps handed to
 * the view. Hooks that are set on the state decide which services exist for a case.
 */
#include "ui/notecard/NoteCardMenus.h"

#include "NoteCardRulesFixture.h"
#include "export/TranscriptExportFormat.h"
#include "state/textservices/TextServicesState.h"
#include "translation/TranslationLanguages.h"

#include <QVariantMap>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

class NoteCardMenusTest : public testing::Test, protected NoteCardRulesFixture {};

// Searches depth first: an entry is compared before its children, and its children before the next
// sibling, so export-text is found inside export-as before delete is looked at. The result points
// into the given list and is null when no entry has the id.
const NoteCardMenuEntry* find(const QList<NoteCardMenuEntry>& entries, const QString& id) {
    for (const NoteCardMenuEntry& entry : entries) {
        if (entry.id == id)
            return &entry;
        if (const NoteCardMenuEntry* child = find(entry.children, id))
            return child;
    }
    return nullptr;
}

// Names the top level only, so that an expected list need not spell out the entries of the
// submenus.
QStringList topIds(const QList<NoteCardMenuEntry>& entries) {
    return idsOf(entries);
}

} // namespace

TEST_F(NoteCardMenusTest, aFinishedNoteWithItsAudioOffersEveryEntryInOrder) {
    const auto note = addNote(u"some words"_s);
    // The translation is what brings copy-translation into the menu.
    note->setTranslatedText(u"unas palabras"_s);
    NoteCardViewModel& card = wiredCard(note, /*withSpeakers=*/true);
    const QList<NoteCardMenuEntry> menu = moreActionsMenu(card, *state);
    // The indexes used below follow this order: 0 is copy-timestamps, 2 is speakers and 7 is the
    // divider before delete.
    EXPECT_EQ(topIds(menu), (QStringList{u"copy-timestamps"_s, u"retranscribe"_s, u"speakers"_s, u"export-audio"_s,
                                         u"edit"_s, u"copy-translation"_s, u"export-as"_s, u"divider-delete"_s,
                                         u"delete"_s}));
    EXPECT_EQ(menu[0].name, u"Copy with Timestamps"_s);
    EXPECT_EQ(menu[0].symbol, u"clock"_s);
    EXPECT_EQ(menu[2].name, u"Identify Speakers"_s);
    EXPECT_TRUE(menu[2].enabled);
    EXPECT_EQ(menu.back().symbol, u"trash"_s);
    EXPECT_TRUE(menu.back().destructive);
    EXPECT_EQ(menu[7].kind, NoteCardMenuEntry::Kind::divider);

    const NoteCardMenuEntry* exportAs = find(menu, u"export-as"_s);
    ASSERT_TRUE(exportAs);
    EXPECT_EQ(exportAs->kind, NoteCardMenuEntry::Kind::submenu);
    // The submenu itself stays enabled although each format in it is disabled, so the formats can
    // be seen together with the reason in their help.
    EXPECT_TRUE(exportAs->enabled);
    EXPECT_EQ(idsOf(exportAs->children), (QStringList{u"export-text"_s, u"export-markdown"_s, u"export-word"_s,
                                                      u"export-srt"_s, u"export-vtt"_s}));
    for (const NoteCardMenuEntry& format : exportAs->children) {
        SCOPED_TRACE(format.id.toStdString());
        EXPECT_FALSE(format.enabled) << "nothing here exports yet";
        EXPECT_EQ(format.help, u"Export is not available yet"_s);
    }

    // With the exporter every format is enabled and runs it.
    QList<TranscriptExportFormat> exported;
    state->exportMessage = [&exported](std::shared_ptr<Message>, TranscriptExportFormat format) {
        exported.append(format);
    };
    // The exporter is read when the menu is built, so a new list is needed; the one above keeps
    // its disabled formats.
    const QList<NoteCardMenuEntry> wired = moreActionsMenu(card, *state);
    for (const NoteCardMenuEntry& format : find(wired, u"export-as"_s)->children) {
        EXPECT_TRUE(format.enabled);
        EXPECT_TRUE(format.help.isEmpty());
    }
    // Finds the entry inside the submenu and reports that it ran. The exported list must then hold
    // this one format, which shows that no other format was triggered.
    EXPECT_TRUE(runMenuEntry(wired, u"export-vtt"_s));
    EXPECT_EQ(exported, QList<TranscriptExportFormat>{TranscriptExportFormat::vtt});

    // The speaker entry asks the list; copy translation fills the clipboard.
    EXPECT_TRUE(runMenuEntry(wired, u"speakers"_s));
    EXPECT_EQ(speakersAsked, 1);
    EXPECT_TRUE(runMenuEntry(wired, u"copy-translation"_s));
    EXPECT_EQ(pasteboard.string(), u"unas palabras"_s);
    // Run last because it puts the card into editing, which changes what the card offers.
    EXPECT_TRUE(runMenuEntry(wired, u"edit"_s));
    EXPECT_TRUE(card.isEditing());
}

TEST_F(NoteCardMenusTest, whichEntriesShowAndWhichAreDisabled) {
    // The lists of present and absent ids name only what a case is about, but the disabled list
    // must be complete: a top-level entry or an export format that is missing from it is expected
    // to be enabled. Only dividers and export-as itself are exempt.
    struct MenuCase {
        const char* name;
        std::function<NoteCardViewModel&(NoteCardRulesFixture&)> make;
        QStringList present;
        QStringList absent;
        QStringList disabled;
    };
    const MenuCase cases[] = {
        {"the audio file was deleted from disk",
         [](NoteCardRulesFixture& t) -> NoteCardViewModel& {
             auto note = t.addNote(u"words"_s, /*withAudio=*/false);
             // The note names a file that does not exist in the folder, so a stored address alone
             // does not count as audio. The entries that need the audio disappear, while SRT and
             // VTT stay in the list but disabled.
             note->setAudioFileURLString(QUrl::fromLocalFile(t.audio.path() + u"/removed.m4a"_s).toString());
             return t.wiredCard(note, true);
         },
         {u"edit"_s, u"export-text"_s, u"export-markdown"_s, u"export-word"_s, u"export-srt"_s},
         {u"copy-timestamps"_s, u"retranscribe"_s, u"speakers"_s, u"export-audio"_s},
         {u"export-srt"_s, u"export-vtt"_s}},
        {"no speaker identification here",
         [](NoteCardRulesFixture& t) -> NoteCardViewModel& { return t.card(t.addNote(u"words"_s)); },
         {u"speakers"_s},
         {},
         {u"speakers"_s}},
        {"a recording runs",
         [](NoteCardRulesFixture& t) -> NoteCardViewModel& {
             // Recording disables retranscribe and speakers but removes edit altogether, so both
             // ways of withholding an entry appear in one case.
             t.state->setRecording(true);
             return t.wiredCard(t.addNote(u"words"_s), true);
         },
         {u"retranscribe"_s, u"speakers"_s},
         {u"edit"_s},
         {u"retranscribe"_s, u"speakers"_s}},
        {"a meeting note without meeting re-transcription",
         [](NoteCardRulesFixture& t) -> NoteCardViewModel& {
             // Nothing sets meetingReTranscription here, so a meeting note shows retranscribe
             // without being able to run it.
             auto note = t.notes.addNote(MessageSourceType::meeting, u"a meeting"_s);
             t.giveAudio(*note);
             return t.wiredCard(note, true);
         },
         {u"retranscribe"_s},
         {},
         {u"retranscribe"_s}},
        {"a meeting note where meetings do not exist",
         [](NoteCardRulesFixture& t) -> NoteCardViewModel& {
             // With the feature off, retranscribe is left out instead of disabled, unlike in the
             // case above. The audio is still there, so copy-timestamps stays.
             t.harness.osFeatures.meetingCapture = false;
             auto note = t.notes.addNote(MessageSourceType::meeting, u"a meeting"_s);
             t.giveAudio(*note);
             return t.wiredCard(note, true);
         },
         {u"copy-timestamps"_s},
         {u"retranscribe"_s},
         {}},
        {"the note being streamed into",
         [](NoteCardRulesFixture& t) -> NoteCardViewModel& {
             auto note = t.addNote(u"words"_s);
             // A raw text that differs from the text gives the note a cleaned version, so
             // toggle-cleaned is missing because of the streaming and not for want of something to
             // toggle.
             note->setRawText(u"wurds"_s);
             t.state->setStreamingMessageId(note->id());
             return t.wiredCard(note, true);
         },
         {u"export-as"_s},
         {u"edit"_s, u"toggle-cleaned"_s},
         {}},
        {"polishing",
         [](NoteCardRulesFixture& t) -> NoteCardViewModel& {
             auto note = t.addNote(u"words"_s);
             note->setRawText(u"wurds"_s);
             // The raw text would again allow toggle-cleaned. Polishing hides it together with
             // clean-up but, unlike streaming, leaves edit in place.
             note->setIsPolishing(true);
             return t.wiredCard(note, true);
         },
         {u"edit"_s},
         {u"toggle-cleaned"_s, u"clean-up"_s},
         {}},
        {"no cleaned version and no language model",
         [](NoteCardRulesFixture& t) -> NoteCardViewModel& { return t.wiredCard(t.addNote(u"words"_s), true); },
         {u"edit"_s},
         {u"toggle-cleaned"_s, u"clean-up"_s, u"translate"_s, u"translate-menu"_s, u"copy-translation"_s},
         {}},
        {"a language model is selected but nothing polishes here",
         [](NoteCardRulesFixture& t) -> NoteCardViewModel& {
             // A selected model is enough to show clean-up. With nothing set that polishes, the
             // entry stays disabled.
             t.state->textServices().hasSelectedLanguageModel = [] { return true; };
             return t.wiredCard(t.addNote(u"words"_s), true);
         },
         {u"clean-up"_s},
         {u"toggle-cleaned"_s},
         {u"clean-up"_s}},
        {"an empty but present translation",
         [](NoteCardRulesFixture& t) -> NoteCardViewModel& {
             auto note = t.addNote(u"words"_s);
             // The presence of a translation counts, not its length, so an empty one still brings
             // in copy-translation.
             note->setTranslatedText(QString());
             return t.wiredCard(note, true);
         },
         {u"copy-translation"_s},
         {},
         {}},
        {"a text of white space",
         [](NoteCardRulesFixture& t) -> NoteCardViewModel& { return t.wiredCard(t.addNote(u"  \n "_s), true); },
         {u"export-as"_s},
         {},
         {u"export-as"_s}},
        {"a failed note",
         [](NoteCardRulesFixture& t) -> NoteCardViewModel& {
             auto note = t.addNote(u"words"_s);
             // There are words to export, but the failed status disables export-as just as a text
             // of white space does.
             note->setTranscriptionStatus(MessageTranscriptionStatus::failed);
             return t.wiredCard(note, true);
         },
         {u"export-as"_s},
         {},
         {u"export-as"_s}},
        {"translation where the service exists, while another translation runs",
         [](NoteCardRulesFixture& t) -> NoteCardViewModel& {
             t.state->textServices().translateWithSavedTarget = [](std::shared_ptr<Message>) { return 2; };
             // While a translation runs, the submenu gives way to a single disabled entry, so no
             // target can be picked either.
             t.state->setTranslating(true);
             return t.wiredCard(t.addNote(u"words"_s), true);
         },
         {u"translate"_s},
         {u"translate-menu"_s},
         {u"translate"_s}},
    };
    // With the exporter present, only the rules disable a format.
    state->exportMessage = [](std::shared_ptr<Message>, TranscriptExportFormat) {};
    for (const MenuCase& c : cases) {
        SCOPED_TRACE(c.name);
        NoteCardViewModel& card = c.make(*this);
        const QList<NoteCardMenuEntry> menu = moreActionsMenu(card, *state);
        // A format carries its own flag apart from its parent's: for the text of white space
        // export-as is disabled while the formats inside it remain enabled, which is why that case
        // lists only export-as.
        for (const NoteCardMenuEntry& format : find(menu, u"export-as"_s)->children) {
            EXPECT_EQ(!format.enabled, c.disabled.contains(format.id)) << format.id.toStdString();
        }
        for (const QString& id : c.present) {
            EXPECT_TRUE(find(menu, id)) << id.toStdString();
        }
        for (const QString& id : c.absent) {
            EXPECT_FALSE(find(menu, id)) << id.toStdString();
        }
        // Compares both ways, so an entry that is wrongly disabled fails just like one that is
        // wrongly enabled. An export-as that a case lists as disabled is checked in the loop
        // below.
        for (const NoteCardMenuEntry& entry : menu) {
            const bool shouldBeDisabled = c.disabled.contains(entry.id);
            if (entry.kind != NoteCardMenuEntry::Kind::divider && entry.id != u"export-as"_s) {
                EXPECT_EQ(!entry.enabled, shouldBeDisabled) << entry.id.toStdString();
            }
        }
        for (const QString& id : c.disabled) {
            const NoteCardMenuEntry* entry = find(menu, id);
            // Stops here if the entry is missing, because the next line reads through the pointer.
            ASSERT_TRUE(entry) << id.toStdString();
            EXPECT_FALSE(entry->enabled) << id.toStdString();
            EXPECT_FALSE(runMenuEntry(menu, id)) << "a disabled entry never runs";
        }
        EXPECT_EQ(menu.back().id, u"delete"_s);
        EXPECT_FALSE(find(menu, u"copy"_s)) << "the ellipsis menu never holds Copy Text";
        EXPECT_FALSE(find(menu, u"retry"_s));
        EXPECT_FALSE(find(menu, u"replace-video"_s));
        // The cases share the state, so whatever one may have set goes back here. A recording left
        // on, for example, would disable speakers in the meeting case that follows, where only
        // retranscribe may be disabled. The exporter stays, since all cases need it.
        state->setRecording(false);
        state->setTranslating(false);
        state->setStreamingMessageId(std::nullopt);
        state->textServices().hasSelectedLanguageModel = {};
        state->textServices().translateWithSavedTarget = {};
        harness.osFeatures.meetingCapture = true;
    }
}

// The Translate item follows the translation service's menu state: left out,
// a disabled plain entry, or a menu of the one-click translation and every
// target language.
TEST_F(NoteCardMenusTest, theTranslateItemIsLeftOutDisabledOrAMenuOfTargets) {
    // The shape function changes the note or the state before the card is made, and the hook flag
    // says whether a translation service exists for the case.
    struct Case {
        const char* name;
        std::function<void(NoteCardRulesFixture&, Message&)> shape;
        bool hook;
        // "" for no item, "plain" for the disabled entry, "menu" for the menu.
        QString form;
    };
    const Case cases[] = {
        {"where translation does not exist here", [](NoteCardRulesFixture&, Message&) {}, false, u""_s},
        {"a finished note", [](NoteCardRulesFixture&, Message&) {}, true, u"menu"_s},
        {"a failed note",
         [](NoteCardRulesFixture&, Message& n) { n.setTranscriptionStatus(MessageTranscriptionStatus::failed); }, true,
         u""_s},
        {"a note without speech",
         [](NoteCardRulesFixture&, Message& n) { n.setTranscriptionStatus(MessageTranscriptionStatus::noSpeech); },
         true, u""_s},
        {"a note of white space", [](NoteCardRulesFixture&, Message& n) { n.setText(u" \n "_s); }, true, u""_s},
        {"a video note", [](NoteCardRulesFixture& t, Message& n) { t.giveVideo(n, std::nullopt); }, true, u""_s},
        {"while a translation runs", [](NoteCardRulesFixture& t, Message&) { t.state->setTranslating(true); }, true,
         u"plain"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Counts the runs of one case. The hook holds a reference to this local, so it is cleared
        // at the end of the pass, before the counter goes out of scope.
        int saved = 0;
        if (c.hook)
            state->textServices().translateWithSavedTarget = [&saved](std::shared_ptr<Message>) {
                ++saved;
                return 0;
            };
        const auto note = addNote(u"some words"_s);
        c.shape(*this, *note);
        const QList<NoteCardMenuEntry> menu = moreActionsMenu(wiredCard(note), *state);
        const NoteCardMenuEntry* opener = find(menu, u"translate-menu"_s);
        const NoteCardMenuEntry* plain = find(menu, u"translate"_s);
        // Both ids are checked because the item has two forms: the submenu is translate-menu and
        // the plain entry is translate.
        if (c.form.isEmpty()) {
            EXPECT_FALSE(opener);
            EXPECT_FALSE(plain);
        } else if (c.form == u"plain"_s) {
            EXPECT_FALSE(opener) << "no menu opens";
            ASSERT_TRUE(plain);
            EXPECT_EQ(plain->kind, NoteCardMenuEntry::Kind::action);
            EXPECT_FALSE(plain->enabled);
            EXPECT_EQ(plain->name, u"Translate"_s);
            EXPECT_EQ(plain->symbol, u"translate"_s);
            EXPECT_FALSE(runMenuEntry(menu, u"translate"_s));
            // The targets must be gone as well, not merely out of reach behind a disabled entry.
            EXPECT_FALSE(find(menu, u"translate-to-fr"_s));
            EXPECT_EQ(saved, 0) << "nothing runs";
        } else {
            ASSERT_TRUE(opener);
            EXPECT_EQ(opener->kind, NoteCardMenuEntry::Kind::submenu);
            EXPECT_TRUE(opener->enabled);
            EXPECT_EQ(opener->name, u"Translate"_s);
            EXPECT_EQ(opener->symbol, u"translate"_s);
            // The item sits where the translation entries are, before Export As.
            EXPECT_EQ(topIds(menu).indexOf(u"translate-menu"_s) + 1, topIds(menu).indexOf(u"export-as"_s));
            // The one-click entry and a divider come first, followed by one entry for each target
            // in the order of the shared language list.
            QStringList expected{u"translate"_s, u"divider-translate"_s};
            for (const TranslationTargetLanguage& language : translationTargetLanguages())
                expected.append(u"translate-to-"_s + language.code);
            EXPECT_EQ(idsOf(opener->children), expected);
            EXPECT_EQ(opener->children[0].name, u"Translate"_s);
            EXPECT_EQ(opener->children[1].kind, NoteCardMenuEntry::Kind::divider);
            // The search goes into the submenu. The opener has an id of its own, translate-menu,
            // so it is not mistaken for the entry inside it.
            EXPECT_TRUE(runMenuEntry(menu, u"translate"_s));
            EXPECT_EQ(saved, 1) << "the first entry translates to the saved target";
        }
        state->setTranslating(false);
        state->textServices().translateWithSavedTarget = {};
    }
}

// Where the service knows the note's pairs, the menu and the picker list the
// installed targets first, mark those a package brings with it, and offer
// none that nothing brings; the saved target keeps its mark wherever it is.
TEST_F(NoteCardMenusTest, theTargetsWithAnInstalledPairComeFirstAndTheOthersSayWhatBringsThem) {
    using Status = LanguageAvailabilityStatus;
    QStringList picked;
    QList<QString> askedAbout;
    state->textServices().translateWithSavedTarget = [](std::shared_ptr<Message>) { return 0; };
    state->textServices().translateToLanguage = [&picked](std::shared_ptr<Message>, QString code) {
        picked.append(code);
        return 0;
    };
    // Records the text of the note it is asked about, so the test can tell that the question
    // concerns this note.
    state->textServices().translationTargetAvailability = [&askedAbout](const Message& note) {
        askedAbout.append(note.text());
        QHash<QString, TranslationTargetAvailability> availability;
        // Every target starts as unsupported. The two inserts that follow replace the values for
        // es and fr, because QHash::insert overwrites an existing key.
        for (const QString& code : translationTargetCodes())
            availability.insert(code, {Status::unsupported, {}});
        availability.insert(u"es"_s, {Status::installed, {}});
        availability.insert(u"fr"_s, {Status::supported, u"apertium-eng-fra"_s});
        return std::optional(availability);
    };
    // The saved target is deliberately one that nothing brings, to show that a disabled entry
    // keeps its mark.
    state->setTranslationTargetLanguage(u"de"_s);
    const auto note = addNote(u"some words"_s);
    NoteCardViewModel& card = wiredCard(note);

    const QList<NoteCardMenuEntry> menu = moreActionsMenu(card, *state);
    const NoteCardMenuEntry* opener = find(menu, u"translate-menu"_s);
    ASSERT_TRUE(opener);
    // Skips the one-click entry and the divider, so index 0 is the first language.
    const QList<NoteCardMenuEntry> languages = opener->children.mid(2);
    ASSERT_EQ(languages.size(), translationTargetLanguages().size());
    EXPECT_EQ(languages[0].id, u"translate-to-es"_s);
    EXPECT_EQ(languages[1].id, u"translate-to-fr"_s);
    // Filters the shared list instead of naming the codes, so the expected order follows that list
    // when languages are added.
    QStringList rest;
    for (const TranslationTargetLanguage& language : translationTargetLanguages())
        if (language.code != u"es"_s && language.code != u"fr"_s)
            rest.append(u"translate-to-"_s + language.code);
    EXPECT_EQ(idsOf(languages.mid(2)), rest) << "the others keep the list's order";

    struct Case {
        QString code;
        QString name;
        bool enabled;
        bool checked;
    };
    const auto nameOf = [](const QString& code) {
        for (const TranslationTargetLanguage& language : translationTargetLanguages())
            if (language.code == code)
                return language.name;
        return QString();
    };
    // Each status has its own form: es is installed and keeps its plain name, fr can be chosen and
    // names its package, and de and ja are disabled with the reason in the name. De is also the
    // saved target, so it alone is checked.
    const Case cases[] = {
        {u"es"_s, nameOf(u"es"_s), true, false},
        {u"fr"_s, nameOf(u"fr"_s) + u" (install apertium-eng-fra)"_s, true, false},
        {u"de"_s, nameOf(u"de"_s) + u" (no Debian package for this pair)"_s, false, true},
        {u"ja"_s, nameOf(u"ja"_s) + u" (no Debian package for this pair)"_s, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code.toStdString());
        const auto entry = std::find_if(languages.cbegin(), languages.cend(), [&](const NoteCardMenuEntry& e) {
            return e.id == u"translate-to-"_s + c.code;
        });
        // The iterator is read below, so a missing language has to end the test here.
        ASSERT_NE(entry, languages.cend());
        EXPECT_EQ(entry->name, c.name);
        EXPECT_EQ(entry->enabled, c.enabled);
        EXPECT_EQ(entry->checked, c.checked);
        // Tries to run every entry, and only the enabled ones may report success. That leaves es
        // and fr, in this order, in the picked list checked after the loop.
        EXPECT_EQ(runMenuEntry(menu, entry->id), c.enabled);
    }
    EXPECT_EQ(picked, (QStringList{u"es"_s, u"fr"_s}));
    EXPECT_TRUE(askedAbout.contains(u"some words"_s));

    // The picker lists the same targets in the same order.
    const QVariantList rows = card.translationTargetsForView();
    // Equal sizes are required first, because the loop uses one index for both lists.
    ASSERT_EQ(rows.size(), languages.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QVariantMap row = rows[i].toMap();
        SCOPED_TRACE(row.value(u"code"_s).toString().toStdString());
        // A row holds the bare code, so the menu's prefix is put in front before the two are
        // compared. The name must match with its suffix, and usable must agree with the entry's
        // enabled flag.
        EXPECT_EQ(u"translate-to-"_s + row.value(u"code"_s).toString(), languages[i].id);
        EXPECT_EQ(row.value(u"name"_s).toString(), languages[i].name);
        EXPECT_EQ(row.value(u"usable"_s).toBool(), languages[i].enabled);
    }
    state->textServices().translationTargetAvailability = {};
}

TEST_F(NoteCardMenusTest, theSavedTargetAloneIsCheckedAndEveryLanguageTranslatesToItself) {
    QStringList picked;
    state->textServices().translateWithSavedTarget = [](std::shared_ptr<Message>) { return 0; };
    state->textServices().translateToLanguage = [&picked](std::shared_ptr<Message>, QString code) {
        picked.append(code);
        return 0;
    };
    const auto note = addNote(u"some words"_s);
    NoteCardViewModel& card = wiredCard(note);
    // Builds the menu on each call, so the result follows the target saved at that time. Without
    // the submenu it returns an empty list, which the size checks then report.
    const auto languages = [&] {
        const QList<NoteCardMenuEntry> menu = moreActionsMenu(card, *state);
        const NoteCardMenuEntry* opener = find(menu, u"translate-menu"_s);
        return opener ? opener->children.mid(2) : QList<NoteCardMenuEntry>();
    };
    const auto checkedIds = [](const QList<NoteCardMenuEntry>& entries) {
        QStringList ids;
        for (const NoteCardMenuEntry& entry : entries)
            if (entry.checked)
                ids.append(entry.id);
        return ids;
    };

    state->setTranslationTargetLanguage(u"fr"_s);
    const QList<NoteCardMenuEntry> french = languages();
    ASSERT_EQ(french.size(), translationTargetLanguages().size());
    for (qsizetype i = 0; i < french.size(); ++i) {
        SCOPED_TRACE(french[i].id.toStdString());
        EXPECT_TRUE(french[i].checkable);
        EXPECT_TRUE(french[i].enabled);
        // No availability hook is set here, so the names carry no suffix, all languages are
        // enabled and the order is that of the shared list.
        EXPECT_EQ(french[i].name, translationTargetLanguages()[i].name);
    }
    EXPECT_EQ(checkedIds(french), QStringList{u"translate-to-fr"_s});
    // Choosing the checked language translates into it again.
    EXPECT_TRUE(runMenuEntry(french, u"translate-to-fr"_s));
    // The code has a hyphen of its own and must arrive whole: translate-to-zh-Hant passes on
    // zh-Hant.
    EXPECT_TRUE(runMenuEntry(french, u"translate-to-zh-Hant"_s));
    EXPECT_EQ(picked, (QStringList{u"fr"_s, u"zh-Hant"_s}));

    state->setTranslationTargetLanguage(QString());
    const QList<NoteCardMenuEntry> none = languages();
    EXPECT_EQ(none.size(), translationTargetLanguages().size());
    EXPECT_EQ(checkedIds(none), QStringList());

    // The view gets the marks with the entries.
    state->setTranslationTargetLanguage(u"de"_s);
    const QVariantList shown = menuEntriesToVariantList(moreActionsMenu(card, *state));
    QStringList checkedInView;
    for (const QVariant& top : shown) {
        // Goes through the children of every top-level entry, so a mark in another submenu would
        // fail the comparison too.
        for (const QVariant& child : top.toMap().value(u"children"_s).toList()) {
            const QVariantMap entry = child.toMap();
            if (entry.value(u"checked"_s).toBool()) {
                EXPECT_TRUE(entry.value(u"checkable"_s).toBool());
                checkedInView.append(entry.value(u"id"_s).toString());
            }
        }
    }
    EXPECT_EQ(checkedInView, QStringList{u"translate-to-de"_s});
}

TEST_F(NoteCardMenusTest, theSpeakerAndCleanedEntriesNameTheirState) {
    const auto note = addNote(u"cleaned words"_s);
    note->setRawText(u"first words"_s);
    NoteCardViewModel& card = wiredCard(note, true);
    EXPECT_EQ(find(moreActionsMenu(card, *state), u"speakers"_s)->name, u"Identify Speakers"_s);
    // One turn, even a default one, is enough to give the note speakers. The two assertions that
    // follow make sure of the state on which the expected names depend.
    note->setSpeakerTurns(QList<SpeakerTurn>{SpeakerTurn{}});
    ASSERT_TRUE(note->hasSpeakerAttribution());
    ASSERT_TRUE(card.hasCleanedVersion());
    const QList<NoteCardMenuEntry> menu = moreActionsMenu(card, *state);
    const NoteCardMenuEntry* speakers = find(menu, u"speakers"_s);
    ASSERT_TRUE(speakers);
    EXPECT_EQ(speakers->name, u"Show Speakers"_s);
    EXPECT_TRUE(runMenuEntry(menu, u"speakers"_s));
    EXPECT_EQ(speakersAsked, 1) << "both forms ask for speaker identification";
    const NoteCardMenuEntry* unavailable = find(moreActionsMenu(this->card(note), *state), u"speakers"_s);
    ASSERT_TRUE(unavailable);
    EXPECT_FALSE(unavailable->enabled);
    EXPECT_EQ(unavailable->help, u"Speaker identification is not available in this build"_s);
    const NoteCardMenuEntry* toggle = find(menu, u"toggle-cleaned"_s);
    ASSERT_TRUE(toggle);
    // The entry names what a click will show, not what is shown now: with the cleaned text on
    // display it reads Show Original, and after the toggle Show Cleaned.
    EXPECT_EQ(toggle->name, u"Show Original"_s);
    EXPECT_EQ(toggle->symbol, u"wand.and.stars"_s);
    EXPECT_TRUE(runMenuEntry(menu, u"toggle-cleaned"_s));
    EXPECT_TRUE(card.showRawText());
    // The name is read from a new menu, since the list above was built before the toggle.
    EXPECT_EQ(find(moreActionsMenu(card, *state), u"toggle-cleaned"_s)->name, u"Show Cleaned"_s);
}

// Showing the speakers a note has needs no identification, so a build
// without it still opens them; only identifying new ones stays unavailable.
TEST_F(NoteCardMenusTest, speakersANoteHasShowWithoutIdentification) {
    const auto note = addNote(u"words"_s);
    int shown = 0;
    // The card is made by hand so that it gets a handler for showing speakers but none for
    // identifying them. The values are given by position, so they must follow the order in which
    // Services takes them.
    NoteCardViewModel::Services services{*state, harness.clock, dialogs, harness.settings, nullptr, [] {}, {},
                                         &pasteboard};
    // Has to be set before the services are moved into the card below.
    services.onShowSpeakers = [&shown] { ++shown; };
    cards.push_back(std::make_unique<NoteCardViewModel>(
        std::move(services), note, state->bubbleObservedState(*note, false, QString()), QString()));
    // Refers to the card itself, which the vector holds through a unique_ptr, so the reference
    // stays good if the vector grows.
    NoteCardViewModel& card = *cards.back();

    const NoteCardMenuEntry* identify = find(moreActionsMenu(card, *state), u"speakers"_s);
    ASSERT_TRUE(identify);
    EXPECT_EQ(identify->name, u"Identify Speakers"_s);
    EXPECT_FALSE(identify->enabled);

    // The same card is used for both halves. Only the speaker turns are added, so they are what
    // makes the entry enabled and changes its name.
    note->setSpeakerTurns(QList<SpeakerTurn>{SpeakerTurn{}});
    const QList<NoteCardMenuEntry> menu = moreActionsMenu(card, *state);
    const NoteCardMenuEntry* show = find(menu, u"speakers"_s);
    ASSERT_TRUE(show);
    EXPECT_EQ(show->name, u"Show Speakers"_s);
    EXPECT_TRUE(show->enabled);
    EXPECT_TRUE(runMenuEntry(menu, u"speakers"_s));
    EXPECT_EQ(shown, 1);
}

TEST_F(NoteCardMenusTest, theContextMenuOffersRecoveryOrCopyTextAndTheSharedEntries) {
    struct ContextCase {
        const char* name;
        std::function<NoteCardViewModel&(NoteCardRulesFixture&)> make;
        QStringList ids;
    };
    // Each of these notes has text and audio, yet none offers copy or the shared entries: an
    // import problem replaces the whole menu. Retry and replace-video are listed although no hook
    // for them is set here, and only the ids are compared, not whether the entries are enabled.
    const ContextCase cases[] = {
        {"an audio import without its media",
         [](NoteCardRulesFixture& t) -> NoteCardViewModel& {
             auto note = t.addNote(u"words"_s);
             stopAudioImport(*note, false);
             return t.card(note);
         },
         {u"divider-recovery"_s, u"delete"_s}},
        {"an audio import with its media",
         [](NoteCardRulesFixture& t) -> NoteCardViewModel& {
             auto note = t.addNote(u"words"_s);
             stopAudioImport(*note, true);
             return t.card(note);
         },
         {u"retry"_s, u"divider-recovery"_s, u"delete"_s}},
        {"a video to retry",
         [](NoteCardRulesFixture& t) -> NoteCardViewModel& {
             auto note = t.addNote(u"words"_s);
             giveVideo(*note, VideoImportRecoveryState::retryAvailable);
             return t.card(note);
         },
         {u"retry"_s, u"divider-recovery"_s, u"delete"_s}},
        {"a video that is gone",
         [](NoteCardRulesFixture& t) -> NoteCardViewModel& {
             auto note = t.addNote(u"words"_s);
             giveVideo(*note, VideoImportRecoveryState::sourceUnavailable);
             return t.card(note);
         },
         {u"replace-video"_s, u"divider-recovery"_s, u"delete"_s}},
    };
    for (const ContextCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<NoteCardMenuEntry> menu = cardContextMenu(c.make(*this), *state);
        EXPECT_EQ(topIds(menu), c.ids);
        EXPECT_TRUE(menu.back().destructive);
    }

    const auto note = addNote(u"words"_s);
    NoteCardViewModel& card = wiredCard(note);
    const QList<NoteCardMenuEntry> menu = cardContextMenu(card, *state);
    QStringList expected{u"copy"_s, u"divider-copy"_s};
    // The shared part is taken from the ellipsis menu of the same card, so the test holds that
    // both menus agree without repeating the list.
    expected.append(topIds(moreActionsMenu(card, *state)));
    EXPECT_EQ(topIds(menu), expected);
    EXPECT_EQ(menu[0].name, u"Copy Text"_s);
    EXPECT_EQ(menu[0].symbol, u"clipboard"_s);
    EXPECT_TRUE(runMenuEntry(menu, u"copy"_s));
    EXPECT_EQ(pasteboard.string(), u"words"_s);

    const auto empty = addNote(QString());
    // Index 0 is the copy entry: with nothing to copy it stays in its place but is disabled.
    EXPECT_FALSE(cardContextMenu(this->card(empty), *state)[0].enabled);
}

TEST_F(NoteCardMenusTest, theViewGetsTheEntriesAsMapsAndOnlyEnabledActionsRun) {
    // Shared by the copies of the action below, so a wrong run of any of them shows up in the
    // count.
    int ran = 0;
    // The kind and the enabled flag are left at their defaults, and the checks below rely on these
    // being an enabled action.
    NoteCardMenuEntry child;
    child.id = u"child"_s;
    child.name = u"Child"_s;
    child.perform = [&ran] { ++ran; };
    NoteCardMenuEntry submenu;
    submenu.kind = NoteCardMenuEntry::Kind::submenu;
    submenu.id = u"parent"_s;
    submenu.children = {child};
    // Copies the child with its perform function, so it could run, and only the flag keeps it from
    // doing so.
    NoteCardMenuEntry off = child;
    off.id = u"off"_s;
    off.enabled = false;
    off.help = u"why"_s;
    NoteCardMenuEntry line;
    line.kind = NoteCardMenuEntry::Kind::divider;
    line.id = u"line"_s;
    QList<NoteCardMenuEntry> entries{submenu, line, off};

    const QVariantList list = menuEntriesToVariantList(entries);
    ASSERT_EQ(list.size(), 3);
    const QVariantMap parent = list[0].toMap();
    EXPECT_EQ(parent.value(u"kind"_s).toString(), u"submenu"_s);
    ASSERT_EQ(parent.value(u"children"_s).toList().size(), 1);
    EXPECT_EQ(parent.value(u"children"_s).toList()[0].toMap().value(u"name"_s).toString(), u"Child"_s);
    EXPECT_EQ(list[1].toMap().value(u"kind"_s).toString(), u"divider"_s);
    const QVariantMap disabled = list[2].toMap();
    EXPECT_EQ(disabled.value(u"kind"_s).toString(), u"action"_s);
    EXPECT_FALSE(disabled.value(u"enabled"_s).toBool());
    EXPECT_EQ(disabled.value(u"help"_s).toString(), u"why"_s);
    EXPECT_FALSE(disabled.value(u"destructive"_s).toBool());

    // The child is reached through its enabled parent. The next three find nothing to run: a
    // disabled action, a submenu, which is no action itself, and an unknown id.
    EXPECT_TRUE(runMenuEntry(entries, u"child"_s));
    EXPECT_FALSE(runMenuEntry(entries, u"off"_s));
    EXPECT_FALSE(runMenuEntry(entries, u"parent"_s));
    EXPECT_FALSE(runMenuEntry(entries, u"missing"_s));
    // Changes the parent inside the list, not the local submenu it was copied from. The child
    // keeps its own enabled flag, so the refusal has to come from the parent.
    entries[0].enabled = false;
    EXPECT_FALSE(runMenuEntry(entries, u"child"_s)) << "nothing inside a disabled submenu runs";
    // Of the five attempts only the first one ran.
    EXPECT_EQ(ran, 1);
}
