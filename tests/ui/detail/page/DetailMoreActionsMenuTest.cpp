/*
 * Checks the entries that moreActionsEntries() of a note's page gives: their ids, order and
 * nesting, and whether they are enabled, checked or destructive. A test shapes the note first,
 * opens the page on it with the fixture's page(), and may then change the page or its scripted
 * parts before asking for the entries. The entries follow the state at that moment, so a test asks
 * again after a change. Helpers look an entry up by id through the submenus or list the ids of one
 * level, and triggerMenuEntry() acts on an entry by its id.
 */
#include "ui/detail/DetailedTranscriptionViewModel.h"

#include "DetailPageFixture.h"
#include "library/record/MessageAudioReferences.h"
#include "library/status/MessageTranscriptionStatus.h"
#include "library/record/NoteMediaReferences.h"
#include "library/status/FileExistenceCache.h"
#include "support/PrintTo.h"
#include "ui/notecard/NoteCardMenus.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

// Searches depth first and returns the first match: for export-srt it passes over export-as itself
// and then finds the id among its children. An entry without children ends the descent with null,
// and null is also the answer for an id not in the tree.
const NoteCardMenuEntry* findEntry(const QList<NoteCardMenuEntry>& entries, const QString& id) {
    for (const NoteCardMenuEntry& entry : entries) {
        if (entry.id == id)
            return &entry;
        if (const NoteCardMenuEntry* inner = findEntry(entry.children, id))
            return inner;
    }
    return nullptr;
}

// Does not go into submenus; for one of those, pass the entry's children.
QStringList topLevelIds(const QList<NoteCardMenuEntry>& entries) {
    QStringList ids;
    for (const NoteCardMenuEntry& entry : entries)
        ids.append(entry.id);
    return ids;
}

class DetailMoreActionsMenuTest : public ::testing::Test, public DetailPageFixture {};

} // namespace

TEST_F(DetailMoreActionsMenuTest, anOrdinaryNoteListsItsEntriesInOrder) {
    // Has to be set before page(), which passes the flag on as it builds the page. The fixture
    // starts with it true.
    translationAvailable = false;
    DetailedTranscriptionViewModel& shown = page(addNote(u"Some words."_s));
    // Comparing whole lists also rules out any entry not named. Dividers are entries with ids of
    // their own, so they count in the order too.
    EXPECT_EQ(topLevelIds(shown.moreActionsEntries()),
              (QStringList{u"edit"_s, u"divider-edit"_s, u"copy-transcript"_s, u"copy-timestamped"_s,
                           u"divider-speakers"_s, u"speakers"_s, u"divider-export"_s, u"export-as"_s,
                           u"export-audio"_s, u"divider-font-size"_s, u"font-size"_s, u"divider-delete"_s,
                           u"delete"_s}));
    const NoteCardMenuEntry* exportAs = findEntry(shown.moreActionsEntries(), u"export-as"_s);
    ASSERT_NE(exportAs, nullptr);
    EXPECT_EQ(topLevelIds(exportAs->children),
              (QStringList{u"export-text"_s, u"export-markdown"_s, u"export-word"_s, u"divider-export-subtitles"_s,
                           u"export-srt"_s, u"export-vtt"_s}));
    EXPECT_TRUE(findEntry(shown.moreActionsEntries(), u"delete"_s)->destructive);
    EXPECT_TRUE(findEntry(shown.moreActionsEntries(), u"font-medium"_s)->checked);
}

// Which entries a note shows, and which of them cannot be chosen.
TEST_F(DetailMoreActionsMenuTest, entriesShowAndDisableByTheNoteAndThePage) {
    // `note` runs before the page is built and `page` after it, just before the entries are asked
    // for. Either may be empty. Ids that a case leaves out of its four lists are not checked
    // there.
    struct Case {
        const char* name;
        std::function<void(Message&)> note;
        std::function<void(DetailedTranscriptionViewModel&, DetailPageFixture&)> page;
        QStringList shown;
        QStringList hidden;
        QStringList disabled;
        QStringList enabled;
    };
    const auto timed = [](Message& note) {
        note.setTimestampedText(u"[00:00:00.000 --> 00:00:02.000] Some words.\n"_s);
    };
    const auto video = [](Message& note) { note.setOriginalVideoURLString(u"file:///videos/talk.mp4"_s); };
    // The list of turns is empty but set, and that is enough to list the speaker entries when the
    // timed text is not blank; the case with blank timed text shows that both are needed.
    const auto speakerTurns = [timed](Message& note) {
        timed(note);
        note.setSpeakerTurns(QList<SpeakerTurn>{});
    };
    const Case cases[] = {
        {"blank text",
         [](Message& note) { note.setText(u"  \n "_s); },
         {},
         {u"copy-transcript"_s, u"copy-timestamped"_s, u"export-as"_s},
         {},
         {u"copy-transcript"_s, u"copy-timestamped"_s, u"export-as"_s},
         {u"delete"_s}},
        {"a failed transcription",
         [timed](Message& note) {
             timed(note);
             note.setTranscriptionStatus(MessageTranscriptionStatus::failed);
         },
         {},
         {},
         {},
         {u"copy-transcript"_s, u"copy-timestamped"_s, u"export-as"_s},
         {}},
        {"timed text",
         timed,
         {},
         {},
         {u"copy-speakers"_s, u"copy-conversation"_s, u"speaker-rerun"_s, u"copy-translation"_s},
         {},
         {u"copy-transcript"_s, u"copy-timestamped"_s, u"export-as"_s, u"export-audio"_s}},
        {"a video in the plain view",
         video,
         {},
         {},
         {u"edit"_s, u"divider-edit"_s, u"font-size"_s, u"divider-font-size"_s},
         {},
         {}},
        {"a video in the speaker view",
         [video, speakerTurns](Message& note) {
             video(note);
             speakerTurns(note);
         },
         [](DetailedTranscriptionViewModel& p, DetailPageFixture&) { p.setShowSpeakerView(true); },
         {u"edit"_s, u"copy-speakers"_s},
         {u"font-size"_s},
         {},
         {}},
        {"speaker turns with blank timed text",
         [](Message& note) {
             note.setTimestampedText(u"  "_s);
             note.setSpeakerTurns(QList<SpeakerTurn>{});
         },
         {},
         {u"speakers"_s},
         {u"copy-speakers"_s, u"copy-conversation"_s, u"speaker-rerun"_s},
         {},
         {}},
        {"speaker turns and nothing in the way",
         speakerTurns,
         {},
         {u"speaker-rerun"_s, u"copy-speakers"_s, u"copy-conversation"_s},
         {},
         {},
         {u"speaker-rerun"_s, u"speakers"_s}},
        {"a paragraph open keeps the re-run closed",
         speakerTurns,
         [](DetailedTranscriptionViewModel&, DetailPageFixture& f) { f.paragraphs->editing = true; },
         {u"speaker-rerun"_s},
         {},
         {u"speaker-rerun"_s},
         {u"copy-speakers"_s}},
        {"edit mode keeps the re-run closed",
         speakerTurns,
         [](DetailedTranscriptionViewModel& p, DetailPageFixture&) { p.toggleBulkEditMode(); },
         {},
         {},
         {u"speaker-rerun"_s},
         {}},
        {"an empty translation still lists its copy",
         [](Message& note) { note.setTranslatedText(QString()); },
         {},
         {u"copy-translation"_s},
         {},
         {},
         {u"copy-translation"_s}},
        {"busy speakers",
         {},
         [](DetailedTranscriptionViewModel&, DetailPageFixture& f) {
             f.speakers->state = SpeakerLabelCapabilityState::busy(SpeakerLabelBusyPhase::preparingModels());
         },
         {},
         {},
         {u"speakers"_s},
         {}},
        {"no speaker view on this page",
         speakerTurns,
         [](DetailedTranscriptionViewModel&, DetailPageFixture& f) { f.speakers->available = false; },
         {},
         {},
         {u"speakers"_s, u"speaker-rerun"_s},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::shared_ptr<Message> note = addNote(u"Some words."_s);
        // An empty std::function throws when called, so hooks left as {} are skipped.
        if (c.note)
            c.note(*note);
        DetailedTranscriptionViewModel& shown = page(note);
        if (c.page)
            c.page(shown, *this);
        const QList<NoteCardMenuEntry> entries = shown.moreActionsEntries();
        for (const QString& id : c.shown)
            EXPECT_NE(findEntry(entries, id), nullptr) << id.toStdString() << " is listed";
        for (const QString& id : c.hidden)
            EXPECT_EQ(findEntry(entries, id), nullptr) << id.toStdString() << " is not listed";
        for (const QString& id : c.disabled) {
            const NoteCardMenuEntry* entry = findEntry(entries, id);
            // A disabled entry must still be listed, which tells it apart from a hidden one. A
            // missing one ends the whole test, including the cases after it, as there is nothing
            // to dereference.
            ASSERT_NE(entry, nullptr) << id.toStdString();
            EXPECT_FALSE(entry->enabled) << id.toStdString() << " is disabled";
        }
        for (const QString& id : c.enabled) {
            const NoteCardMenuEntry* entry = findEntry(entries, id);
            ASSERT_NE(entry, nullptr) << id.toStdString();
            EXPECT_TRUE(entry->enabled) << id.toStdString() << " is enabled";
        }
    }
}

TEST_F(DetailMoreActionsMenuTest, theAudioEntryNeedsTheFileOnDisk) {
    // The false leaves the note without its audio file; the entry is then disabled, not dropped.
    DetailedTranscriptionViewModel& without = page(addNote(u"Some words."_s, false));
    EXPECT_FALSE(findEntry(without.moreActionsEntries(), u"export-audio"_s)->enabled);

    const std::shared_ptr<Message> note = addNote(u"Some words."_s);
    DetailedTranscriptionViewModel& shown = page(note);
    EXPECT_TRUE(findEntry(shown.moreActionsEntries(), u"export-audio"_s)->enabled);
    const std::optional<QUrl> url = audioFileURL(*note);
    ASSERT_TRUE(url);
    ASSERT_TRUE(QFile::remove(mediaPathOf(*url)));
    // Asking for the menu before has looked the file up, and the remembered answer could hide the
    // deletion. The page is the same one, so the entry follows the disk and not the time the page
    // was made.
    clearFileExistsCache();
    EXPECT_FALSE(findEntry(shown.moreActionsEntries(), u"export-audio"_s)->enabled) << "its file was deleted";
}

TEST_F(DetailMoreActionsMenuTest, theEditEntrySaysWhetherItEntersOrLeavesEditMode) {
    DetailedTranscriptionViewModel& shown = page(addNote(u"Some words."_s));
    // The pencil stands for entering and the checkmark for leaving, and one id, edit, serves both
    // directions; triggering it twice brings the page back to where it began.
    EXPECT_EQ(findEntry(shown.moreActionsEntries(), u"edit"_s)->symbol, u"pencil"_s);
    ASSERT_TRUE(shown.triggerMenuEntry(u"edit"_s));
    EXPECT_TRUE(shown.isBulkEditMode());
    EXPECT_EQ(findEntry(shown.moreActionsEntries(), u"edit"_s)->symbol, u"checkmark"_s);
    ASSERT_TRUE(shown.triggerMenuEntry(u"edit"_s));
    EXPECT_FALSE(shown.isBulkEditMode());
    // The note has no speaker turns, so this entry is not in the menu and triggering its id is
    // turned away with false.
    EXPECT_FALSE(shown.triggerMenuEntry(u"copy-speakers"_s)) << "an entry the menu does not list";
}
