/*
 * Checks what becomes of a draft when a save is refused because the note's text was replaced while
 * the editor was open. The decision is tested first as a plain function of draft, starting text
 * and occasion; endRefusedEdit then carries it out over fakes for dialogs, clipboard, announcer
 * and toasts. The log line, copy and toast are expected by the time that call returns, but the
 * alert waits for the next turn of the event loop, so the tests turn the loop before they count
 * dialogs. Loops that call endRefusedEdit build a new harness per case, so recorded writes and
 * counts start empty.
 */
#include "ui/detail/ReplacedTextDraft.h"

#include "fakes/platform/FakeAnnouncer.h"
#include "fakes/platform/FakeDialogService.h"
#include "fakes/platform/clipboard/FakePasteboard.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "ui/design/LocalizedTextExpectations.h"
#include "ui/detail/DetailPageTexts.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using Outcome = ReplacedTextDraft::RefusedSave;
using Kind = ReplacedTextDraft::RefusedSave::Kind;

namespace {

// With no default branch, a compiler that warns about unhandled enumerators points here when an
// occasion is added. The question mark is reached only by a value outside the three.
const char* occasionName(EditCommitOccasion occasion) {
    switch (occasion) {
    case EditCommitOccasion::save: return "save";
    case EditCommitOccasion::leave: return "leave";
    case EditCommitOccasion::flush: return "flush";
    }
    return "?";
}

// The services over fakes, with every toast recorded.
struct RefusedEditHarness {
    // Equality is defaulted so that a whole list of toasts, text and duration together, can be
    // compared in one expectation.
    struct Toast {
        QString text;
        double seconds = 0;
        bool operator==(const Toast&) const = default;
    };

    // The clipboard and announcer go in by address and the toast callback captures this, so the
    // harness must stay alive and in place until a queued alert has been shown and answered.
    ReplacedTextDraft::RefusedSaveServices services() {
        return {dialogs, &pasteboard, &announcer,
                [this](const QString& text, double seconds) { toasts.append({text, seconds}); }};
    }
    // Lets the GUI thread take its next turn, where the alert waits.
    static void nextTurn() { QCoreApplication::processEvents(); }

    FakeDialogService dialogs;
    FakePasteboard pasteboard;
    FakeAnnouncer announcer;
    QList<Toast> toasts;
};

// Tests append an outcome's log form to this and compare the complete list of tagged lines, so
// changed wording or a second tagged line fails them.
const QString kRefusedLogPrefix = u"[EditDraft] note text replaced while the editor was open; save refused → "_s;

} // namespace

// Both texts are compared with blanks and line breaks trimmed from their ends. Equal texts close
// the editor on every occasion. If they differ, a save keeps the editor open, while leave and
// flush copy the draft, or just close when it is blank. The flag's meaning depends on the kind:
// Copy offered for a kept draft, user told for a copied one, false for a plain close.
TEST(ReplacedTextDraft, decidesHowARefusedEditorEnds) {
    struct Case {
        QString draft;
        QString starting;
        EditCommitOccasion occasion;
        Outcome expected;
        // Depends on the two texts alone, not on the occasion. An emptied draft counts as nothing
        // unsaved even where a save keeps the editor open.
        bool unsaved;
    };
    // Two empty drafts on save end differently: from "Old words" the trimmed texts differ and the
    // editor stays, but from two spaces both trim to nothing and it closes.
    const Case cases[] = {
        // An explicit save keeps a changed draft open, with Copy unless blank.
        {u"New words"_s, u"Old words"_s, EditCommitOccasion::save, {Kind::keepDraftAndExplain, true}, true},
        {u""_s, u"Old words"_s, EditCommitOccasion::save, {Kind::keepDraftAndExplain, false}, false},
        {u" \n\t"_s, u"Old words"_s, EditCommitOccasion::save, {Kind::keepDraftAndExplain, false}, false},
        // Only blanks and line breaks at the ends differ: nothing to keep.
        {u"\n  Old words \n"_s, u"Old words"_s, EditCommitOccasion::save, {Kind::closeEditor, false}, false},
        {u""_s, u"  "_s, EditCommitOccasion::save, {Kind::closeEditor, false}, false},
        // Leaving the page copies a changed draft and says so; a flush copies quietly.
        {u"New words"_s, u"Old words"_s, EditCommitOccasion::leave, {Kind::copyToClipboardAndClose, true}, true},
        {u"New words"_s, u"Old words"_s, EditCommitOccasion::flush, {Kind::copyToClipboardAndClose, false}, true},
        // Blank or unchanged drafts are dropped without a word.
        {u"  \n"_s, u"Old words"_s, EditCommitOccasion::leave, {Kind::closeEditor, false}, false},
        {u"Old words\n"_s, u" Old words"_s, EditCommitOccasion::leave, {Kind::closeEditor, false}, false},
        {u""_s, u"Old words"_s, EditCommitOccasion::flush, {Kind::closeEditor, false}, false},
        {u"Old words "_s, u"Old words"_s, EditCommitOccasion::flush, {Kind::closeEditor, false}, false},
        // Inner whitespace is part of the text.
        {u"Old  words"_s, u"Old words"_s, EditCommitOccasion::flush, {Kind::copyToClipboardAndClose, false}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << occasionName(c.occasion) << " '" << c.draft.toStdString() << "' from '"
                                        << c.starting.toStdString() << "'");
        const Outcome outcome = ReplacedTextDraft::refusedSaveOutcome(c.draft, c.starting, c.occasion);
        EXPECT_EQ(outcome.kind, c.expected.kind);
        // Checked apart from the kind, so a failure shows which half of the outcome is wrong.
        EXPECT_EQ(outcome.flag, c.expected.flag);
        EXPECT_EQ(ReplacedTextDraft::hasUnsavedText(c.draft, c.starting), c.unsaved);
    }
}

TEST(ReplacedTextDraft, writesEachOutcomeInItsCaseForm) {
    struct Case {
        Outcome outcome;
        QString expected;
    };
    const Case cases[] = {
        {{Kind::keepDraftAndExplain, true}, u"keepDraftAndExplain(offersCopy: true)"_s},
        {{Kind::keepDraftAndExplain, false}, u"keepDraftAndExplain(offersCopy: false)"_s},
        {{Kind::copyToClipboardAndClose, true}, u"copyToClipboardAndClose(tellsUser: true)"_s},
        {{Kind::copyToClipboardAndClose, false}, u"copyToClipboardAndClose(tellsUser: false)"_s},
        {{Kind::closeEditor, false}, u"closeEditor"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.outcome.logForm(), c.expected);
    // Equality must cover the flag as well as the kind. The extra parentheses keep the commas
    // inside the braces from splitting the macro's arguments.
    EXPECT_NE((Outcome{Kind::keepDraftAndExplain, true}), (Outcome{Kind::keepDraftAndExplain, false}));
}

// Copy puts exactly the draft on the clipboard and says so; OK leaves the
// clipboard as another application left it.
TEST(ReplacedTextDraft, refusedSaveAlertCopiesTheDraftOnlyThroughCopy) {
    struct Case {
        int button;
        bool copies;
    };
    // The numbers are positions in the alert's button list: 1 is Copy and 0 is OK. The -1 matches
    // neither button and must leave the clipboard alone just as OK does.
    const Case cases[] = {{1, true}, {0, false}, {-1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        RefusedEditHarness harness;
        // Text from another application is not recorded as a write or a clear, so the checks below
        // count only what the draft code does.
        harness.pasteboard.copyByAnotherClient(u"someone else's"_s);
        LogCapture log;
        // The blanks at both ends show that trimming serves the comparison only; the clipboard
        // must receive the draft character for character.
        const QString draft = u"  My rewritten paragraph.\n"_s;

        // The result says whether the editor may close: false when the draft is kept open, true
        // for the other two outcomes.
        EXPECT_FALSE(ReplacedTextDraft::endRefusedEdit(harness.services(), draft, u"The old paragraph."_s,
                                                       EditCommitOccasion::save));
        EXPECT_EQ(log.linesContainingAny({u"[EditDraft]"_s}),
                  QStringList{kRefusedLogPrefix + u"keepDraftAndExplain(offersCopy: true)"_s});
        // The commit that refused the save returns before the alert runs.
        EXPECT_EQ(harness.dialogs.count(), 0);
        RefusedEditHarness::nextTurn();
        // Fatal on purpose, since last() below needs an alert to return.
        ASSERT_EQ(harness.dialogs.count(), 1);
        const AlertSpec& alert = harness.dialogs.last();
        EXPECT_EQ(alert.title, u"Your edit wasn't saved"_s);
        EXPECT_EQ(alert.message, u"This note was changed elsewhere while you were editing (for example, it was "
                                 u"re-transcribed). Your text is still in the editor — copy it before you cancel."_s);
        EXPECT_EQ(alert.style, AlertSpec::Style::warning);
        EXPECT_EQ(alert.buttons, (QStringList{u"OK"_s, u"Copy"_s}));

        // The answer is handled inside press: the clipboard is checked right after it, without
        // another turn of the loop.
        harness.dialogs.press(c.button);
        if (c.copies) {
            EXPECT_EQ(harness.pasteboard.writes, QStringList{draft});
            EXPECT_EQ(harness.pasteboard.string(), draft);
            // One clear goes with the one write, so the other application's content is replaced
            // and not added to.
            EXPECT_EQ(harness.pasteboard.clearCount, 1);
            EXPECT_EQ(harness.announcer.posted,
                      (QList<FakeAnnouncer::Posted>{{u"Copied"_s, AnnouncementPriority::high}}));
        } else {
            EXPECT_TRUE(harness.pasteboard.writes.isEmpty());
            EXPECT_EQ(harness.pasteboard.string(), u"someone else's"_s);
            EXPECT_TRUE(harness.announcer.posted.isEmpty());
        }
        // Copying from the alert is confirmed through the announcer alone; toasts belong to
        // leaving the page.
        EXPECT_TRUE(harness.toasts.isEmpty());
    }
}

// The draft trims to nothing but the starting paragraph does not, so the texts differ and the
// editor stays open. With no text worth copying, the alert drops its Copy button.
TEST(ReplacedTextDraft, emptiedDraftOnSaveGetsAnAlertWithOnlyOk) {
    RefusedEditHarness harness;
    EXPECT_FALSE(ReplacedTextDraft::endRefusedEdit(harness.services(), u" \n"_s, u"The old paragraph."_s,
                                                   EditCommitOccasion::save));
    RefusedEditHarness::nextTurn();
    ASSERT_EQ(harness.dialogs.count(), 1);
    EXPECT_EQ(harness.dialogs.last().buttons, QStringList{u"OK"_s});
    harness.dialogs.press(0);
    EXPECT_TRUE(harness.pasteboard.writes.isEmpty());
    // Clearing without writing would cost the user whatever was on the clipboard before.
    EXPECT_EQ(harness.pasteboard.clearCount, 0);
    EXPECT_TRUE(harness.announcer.posted.isEmpty());
}

// Leaving tells the user where the draft went; a flush (quitting, a speaker
// run) puts it there quietly. Neither keeps the editor or shows an alert.
TEST(ReplacedTextDraft, leaveAndFlushPutTheDraftOnTheClipboardAndTellOnlyOnLeave) {
    struct Case {
        EditCommitOccasion occasion;
        bool tells;
        QString logForm;
    };
    const Case cases[] = {
        {EditCommitOccasion::leave, true, u"copyToClipboardAndClose(tellsUser: true)"_s},
        {EditCommitOccasion::flush, false, u"copyToClipboardAndClose(tellsUser: false)"_s},
    };
    const QString told = u"Your unsaved edit was copied to the clipboard."_s;
    for (const Case& c : cases) {
        SCOPED_TRACE(occasionName(c.occasion));
        RefusedEditHarness harness;
        LogCapture log;
        // The inner line break and the trailing space must both survive the copy.
        const QString draft = u"A draft\nover two lines "_s;
        EXPECT_TRUE(ReplacedTextDraft::endRefusedEdit(harness.services(), draft, u"The old text"_s, c.occasion));
        EXPECT_EQ(log.linesContainingAny({u"[EditDraft]"_s}), QStringList{kRefusedLogPrefix + c.logForm});
        // Checked before the event loop turns, so the copy cannot depend on a later turn, which an
        // application that is quitting may never take.
        EXPECT_EQ(harness.pasteboard.writes, QStringList{draft});
        EXPECT_EQ(harness.pasteboard.clearCount, 1);
        if (c.tells) {
            // The same words go to the toast and to the screen reader, so neither kind of user
            // misses where the draft went.
            EXPECT_EQ(harness.toasts, (QList<RefusedEditHarness::Toast>{{told, 4.0}}));
            EXPECT_EQ(harness.announcer.posted, (QList<FakeAnnouncer::Posted>{{told, AnnouncementPriority::high}}));
        } else {
            EXPECT_TRUE(harness.toasts.isEmpty());
            EXPECT_TRUE(harness.announcer.posted.isEmpty());
        }
        // The alert is queued, not shown at once, so a count of zero would prove nothing until the
        // loop has turned.
        RefusedEditHarness::nextTurn();
        EXPECT_EQ(harness.dialogs.count(), 0);
    }
}

TEST(ReplacedTextDraft, closesWithoutAWordWhenNothingWouldBeLost) {
    struct Case {
        QString draft;
        EditCommitOccasion occasion;
    };
    // Two routes lead to a plain close. The blank draft closes because the occasion is leave; on a
    // save it would keep the editor open. The other two equal the starting text once their ends
    // are trimmed, which closes on any occasion.
    const Case cases[] = {
        {u"  "_s, EditCommitOccasion::leave},
        {u"The old text\n"_s, EditCommitOccasion::flush},
        {u" The old text"_s, EditCommitOccasion::save},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(occasionName(c.occasion));
        RefusedEditHarness harness;
        harness.pasteboard.copyByAnotherClient(u"kept"_s);
        LogCapture log;
        EXPECT_TRUE(ReplacedTextDraft::endRefusedEdit(harness.services(), c.draft, u"The old text"_s, c.occasion));
        EXPECT_EQ(log.linesContainingAny({u"[EditDraft]"_s}), QStringList{kRefusedLogPrefix + u"closeEditor"_s});
        RefusedEditHarness::nextTurn();
        EXPECT_EQ(harness.dialogs.count(), 0);
        EXPECT_EQ(harness.pasteboard.string(), u"kept"_s);
        EXPECT_EQ(harness.pasteboard.clearCount, 0);
        EXPECT_TRUE(harness.toasts.isEmpty());
        EXPECT_TRUE(harness.announcer.posted.isEmpty());
    }
}

// Without a clipboard or a screen reader the editor still ends as decided.
TEST(ReplacedTextDraft, endsAsDecidedWithoutOptionalServices) {
    FakeDialogService dialogs;
    // Only the dialogs are supplied; clipboard and announcer are null and the toast callback is
    // empty.
    const ReplacedTextDraft::RefusedSaveServices bare{dialogs, nullptr, nullptr, {}};
    // This outcome copies, shows a toast and announces, so it runs into all three absent services
    // in one call.
    EXPECT_TRUE(ReplacedTextDraft::endRefusedEdit(bare, u"new"_s, u"old"_s, EditCommitOccasion::leave));
    EXPECT_FALSE(ReplacedTextDraft::endRefusedEdit(bare, u"new"_s, u"old"_s, EditCommitOccasion::save));
    RefusedEditHarness::nextTurn();
    // The single alert comes from the save; the leave before it must not have queued one.
    ASSERT_EQ(dialogs.count(), 1);
    // Presses Copy with neither clipboard nor announcer present; the handler has to get through
    // without them.
    dialogs.press(1);
}

TEST(DetailPageTexts, everyTextHasItsEnglishWords) {
    using namespace DetailPageTexts;
    // The list is kept by hand, so a new text is checked only once it is added here.
    expectEnglishFor({kEditNotSavedTitle, kEditNotSavedDetail, kOK, kCopy, kCopied, kEditUnsavedCopiedToClipboard,
                      kFontSmall, kFontMedium, kFontLarge, kDetailedTranscript, kTranscriptCopyName,
                      kTimestampedTranscriptCopyName, kCopyTranslation});
    // Keys that are no English phrase yet escape the identifier check.
    for (const LocalizedText& text : {kFontSmall, kFontMedium, kFontLarge})
        EXPECT_NE(text.text(), QString::fromUtf8(text.key));
}
