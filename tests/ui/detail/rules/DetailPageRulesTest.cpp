/*
 * Checks the rules behind the detail page: font size and panel width settings, export and page
 * titles, text replacement, the rerun snapshot and the choice of the audio file to play. Most
 * tests are tables that pass plain values to free functions. The settings tests read and write a
 * fake store under literal keys. The playback tests put real files in a temporary folder and clear
 * the file existence cache after changing them, before they ask for the path.
 */
#include "ui/detail/DetailPageRules.h"

#include "DetailRulesFixture.h"
#include "fakes/platform/FakeSettingsStore.h"
#include "library/status/FileExistenceCache.h"
#include "support/PrintTo.h"
#include "support/TempDir.h"
#include "ui/detail/DetailPageSettings.h"

#include <QFile>
#include <QUrl>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// A failed ASSERT_TRUE leaves only this helper, not the test that called it, so the test would go
// on without the file. Manifest and audio files get the same four bytes: the playback tests depend
// on which files exist, not on their content.
void writeDetailFile(const QString& path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("data");
}

// The note stores a URL string, not a path. Full encoding keeps characters such as spaces valid in
// it, and playbackAudioPath is expected to give the plain local path back.
void pointAudioAt(Message& note, const QString& path) {
    note.setAudioFileURLString(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded));
}

} // namespace

TEST(DetailPageRules, fontSizeOptionsDecodeOnlyTheirExactRawTexts) {
    // Has to stop the test on a wrong size, because the next lines index the first three elements.
    ASSERT_EQ(kFontSizeOptions.size(), 3u);
    EXPECT_EQ(kFontSizeOptions[0], FontSizeOption::small);
    EXPECT_EQ(kFontSizeOptions[1], FontSizeOption::medium);
    EXPECT_EQ(kFontSizeOptions[2], FontSizeOption::large);
    struct Case {
        QString raw;
        std::optional<FontSizeOption> expected;
    };
    // Matching is by exact text: another case or a leading space gives no option instead of a near
    // match.
    const Case cases[] = {
        {u"small"_s, FontSizeOption::small},  {u"medium"_s, FontSizeOption::medium},
        {u"large"_s, FontSizeOption::large},  {u"Large"_s, std::nullopt},
        {u" medium"_s, std::nullopt},         {u""_s, std::nullopt},
        {u"extraLarge"_s, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw.toStdString());
        EXPECT_EQ(fontSizeOptionFromRaw(c.raw), c.expected);
        // Accepted texts must also survive the way back, since the raw text is what gets stored.
        if (c.expected) {
            EXPECT_EQ(fontSizeOptionRawText(*c.expected), c.raw);
        }
    }
}

TEST(DetailPageRules, fontSizeOptionsHaveTheirSizesAndLabels) {
    struct Case {
        FontSizeOption option;
        FontSizeMetrics metrics;
        QString label;
    };
    const Case cases[] = {
        {FontSizeOption::small, {15, 6, 14}, u"Small"_s},
        {FontSizeOption::medium, {17, 7, 16}, u"Medium"_s},
        {FontSizeOption::large, {20, 8, 19}, u"Large"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fontSizeOptionRawText(c.option).toStdString());
        EXPECT_EQ(fontSizeMetrics(c.option), c.metrics);
        EXPECT_EQ(fontSizeOptionLabel(c.option), c.label);
    }
}

// Nothing stored or a text another version wrote: medium, the default.
TEST(DetailPageRules, storedFontSizeFallsBackToMedium) {
    struct Case {
        std::optional<QString> stored;
        FontSizeOption expected;
    };
    const Case cases[] = {
        {std::nullopt, FontSizeOption::medium},
        {u"large"_s, FontSizeOption::large},
        {u"small"_s, FontSizeOption::small},
        {u"huge"_s, FontSizeOption::medium},
        {u"LARGE"_s, FontSizeOption::medium},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.value_or(u"(nothing)"_s).toStdString());
        FakeSettingsStore settings;
        // The first row leaves the key unset, which is a different state from holding an unknown
        // text; both must end at medium. The key is spelled out here, so renaming it in the code
        // fails the test instead of silently dropping the users' stored choice.
        if (c.stored)
            settings.setValue(u"detailedTranscriptFontSize"_s, *c.stored);
        EXPECT_EQ(storedFontSizeOption(settings), c.expected);
    }
    FakeSettingsStore settings;
    storeFontSizeOption(settings, FontSizeOption::large);
    // Reads the raw stored text first, so that a writer and a reader that changed together would
    // still be noticed.
    EXPECT_EQ(settings.stringValue(u"detailedTranscriptFontSize"_s, QString()), u"large"_s);
    EXPECT_EQ(storedFontSizeOption(settings), FontSizeOption::large);
}

TEST(DetailPageRules, chatPanelOpensAtItsDefaultWidth) {
    FakeSettingsStore settings;
    EXPECT_EQ(DetailPageSettings::aiChatPanelWidth.read(settings), 420.0);
    settings.setValue(u"aiChatPanelWidth"_s, 512.0);
    EXPECT_EQ(DetailPageSettings::aiChatPanelWidth.read(settings), 512.0);
}

TEST(DetailPageRules, exportBaseFileNamePrefersTitleThenVideoFileName) {
    struct Case {
        std::optional<QString> title;
        bool isVideo;
        std::optional<QString> source;
        QString expected;
    };
    // Only the last suffix is removed, so "Lecture 3.final.mov" keeps ".final". A name with
    // nothing before its dot stays whole, as ".mp4" does. Trimming comes after the suffix is cut:
    // "  .mp4" leaves two spaces, which trim to nothing and give the placeholder, while trimming
    // first would have given ".mp4".
    const Case cases[] = {
        {u"  Weekly sync \n"_s, true, u"clip.mp4"_s, u"Weekly sync"_s},
        {u" \n"_s, true, u" Lecture 3.final.mov"_s, u"Lecture 3.final"_s},
        {std::nullopt, true, u"interview.mkv"_s, u"interview"_s},
        {std::nullopt, true, u".mp4"_s, u".mp4"_s},
        {std::nullopt, true, u"  .mp4"_s, u"Detailed Transcript"_s},
        {std::nullopt, true, std::nullopt, u"Detailed Transcript"_s},
        // An audio note's file name is not its name.
        {std::nullopt, false, u"memo.m4a"_s, u"Detailed Transcript"_s},
        {u""_s, false, std::nullopt, u"Detailed Transcript"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        EXPECT_EQ(exportBaseFileName(c.title, c.isVideo, c.source), c.expected);
    }
}

TEST(DetailPageRules, pageTitleOfAVideoNoteFallsBackToItsFileName) {
    auto video = detailNote(u"Text"_s, MessageSourceType::imported, u"holiday.mp4"_s);
    // Being imported does not make a note a video: the audio note below is imported too and has a
    // file name, but no video URL, and gets the placeholder.
    video->setOriginalVideoURLString(QUrl::fromLocalFile(u"/media/holiday.mp4"_s).toString());
    EXPECT_EQ(detailPageTitle(*video), u"holiday"_s);
    video->setTitle(u"Beach day"_s);
    EXPECT_EQ(detailPageTitle(*video), u"Beach day"_s);

    auto audio = detailNote(u"Text"_s, MessageSourceType::imported, u"memo.m4a"_s);
    EXPECT_EQ(detailPageTitle(*audio), u"Detailed Transcript"_s);
}

TEST(DetailPageRules, savingATypedTitle) {
    struct Case {
        const char* name;
        std::optional<QString> title;
        QString typed;
        bool changes;
        std::optional<QString> expectedTitle;
    };
    // The typed text is trimmed before it is compared, so " Same " equals the stored "Same" and
    // changes nothing. The placeholder is what the page shows for a note without a title; saving
    // it back must not turn it into a real title.
    const Case cases[] = {
        {"new title, trimmed", u"Old"_s, u"  New name \n"_s, true, u"New name"_s},
        {"first title", std::nullopt, u"Named"_s, true, u"Named"_s},
        {"same title again", u"Same"_s, u" Same "_s, false, u"Same"_s},
        {"empty clears", u"Old"_s, u"  "_s, true, std::nullopt},
        {"placeholder clears", u"Old"_s, u"Detailed Transcript "_s, true, std::nullopt},
        {"empty without title", std::nullopt, u""_s, false, std::nullopt},
        {"placeholder without title", std::nullopt, u"Detailed Transcript"_s, false, std::nullopt},
        // Only the whole placeholder clears; a shorter word is a title.
        {"not the placeholder", std::nullopt, u"Transcript"_s, true, u"Transcript"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto note = detailNote(u"Text"_s);
        note->setTitle(c.title);
        EXPECT_EQ(saveDetailPageTitle(*note, c.typed), c.changes);
        EXPECT_EQ(note->title(), c.expectedTitle);
        // The manual flag follows the change, not the presence of a title: clearing "Old" sets it,
        // while saving the same title leaves it unset. Calling setTitle directly, as above, does
        // not set it.
        EXPECT_EQ(note->titleWasManuallyEdited(), c.changes);
    }
}

TEST(DetailPageRules, replacingTextRangeCountsCharacters) {
    struct Case {
        const char* name;
        CharacterRange range;
        QString text;
        QString replacement;
        QString expected;
    };
    // Ranges are half-open: {6, 10} covers "part" and leaves the full stop. Positions are not
    // QString indexes: the flag takes 4 UTF-16 units and the family 8, so x is character 2 but
    // index 12. Both ends are clamped, so {4, 40} on the three characters of "abc" becomes an
    // empty range at 3 and appends.
    const Case cases[] = {
        {"empty range at the end appends", {11, 11}, u"First part."_s, u" Second."_s, u"First part. Second."_s},
        {"middle", {6, 10}, u"First part."_s, u"line"_s, u"First line."_s},
        {"whole text", {0, 3}, u"abc"_s, u"xyz"_s, u"xyz"_s},
        {"empty replacement removes", {0, 6}, u"First part."_s, u""_s, u"part."_s},
        // A flag and a family emoji are one character each.
        {"after wide characters", {2, 3}, u"🇩🇪👨‍👩‍👧x"_s, u"y"_s, u"🇩🇪👨‍👩‍👧y"_s},
        {"past the end clamps", {4, 40}, u"abc"_s, u"!"_s, u"abc!"_s},
        {"into an empty text", {0, 0}, u""_s, u"new"_s, u"new"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(replacingTextRange(c.range, c.text, c.replacement), c.expected);
    }
}

TEST(DetailPageRules, rerunSnapshotHasEditsOnlyForNamesOrCorrections) {
    struct Case {
        const char* name;
        SpeakerRerunConfirmationSnapshot snapshot;
        bool expected;
    };
    // Names that are empty or only whitespace do not count as edits, but one real name among them
    // is enough, and so is a single correction without any name.
    const Case cases[] = {
        {"nothing", {}, false},
        {"only blank names", {{{u"S1"_s, u" "_s}, {u"S2"_s, u"\n\t"_s}, {u"S3"_s, u""_s}}, {}}, false},
        {"a name", {{{u"S1"_s, u" "_s}, {u"S2"_s, u"Ann"_s}}, {}}, true},
        {"a correction", {{}, {SpeakerLabelOverride{u"key-1"_s, u"S2"_s}}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.snapshot.hasUserEdits(), c.expected);
    }
    const SpeakerRerunConfirmationSnapshot named{{{u"S1"_s, u"Ann"_s}}, {}};
    EXPECT_EQ(named, (SpeakerRerunConfirmationSnapshot{{{u"S1"_s, u"Ann"_s}}, {}}));
    EXPECT_NE(named, (SpeakerRerunConfirmationSnapshot{{{u"S1"_s, u"Bea"_s}}, {}}));
    // Has the same names as the snapshot above, so the inequality can only come from the
    // corrections.
    const SpeakerRerunConfirmationSnapshot corrected{{{u"S1"_s, u"Ann"_s}}, {SpeakerLabelOverride{u"k"_s, u"S1"_s}}};
    EXPECT_NE(named, corrected);
}

// A meeting plays its combined track while the meeting's folder holds it,
// and its own audio file once the combined track is gone.
TEST(DetailPageRules, playbackUsesTheMeetingsCombinedTrackWhileItExists) {
    TempDir session;
    const QString audio = session.file(u"microphone.m4a"_s);
    const QString combined = session.file(u"combined.m4a"_s);
    writeDetailFile(session.file(u"manifest.json"_s));
    writeDetailFile(audio);
    writeDetailFile(combined);
    auto meeting = detailNote(u"Text"_s, MessageSourceType::meeting);
    pointAudioAt(*meeting, audio);
    // Existence answers are cached, so one from before a file was written or removed could
    // otherwise decide the path.
    clearFileExistsCache();
    EXPECT_EQ(playbackAudioPath(*meeting), combined);

    ASSERT_TRUE(QFile::remove(combined));
    clearFileExistsCache();
    EXPECT_EQ(playbackAudioPath(*meeting), audio);

    // Without the manifest the folder is no meeting session.
    writeDetailFile(combined);
    // The combined track was written again just before, which leaves the missing manifest as the
    // only reason to play the note's own audio.
    ASSERT_TRUE(QFile::remove(session.file(u"manifest.json"_s)));
    clearFileExistsCache();
    EXPECT_EQ(playbackAudioPath(*meeting), audio);
}

TEST(DetailPageRules, playbackOfAnOrdinaryNoteIsItsAudioFile) {
    TempDir folder;
    writeDetailFile(folder.file(u"manifest.json"_s));
    writeDetailFile(folder.file(u"combined.m4a"_s));
    const QString audio = folder.file(u"memo.m4a"_s);
    writeDetailFile(audio);
    // The folder holds the same manifest and combined track as a meeting's, but this note has the
    // default source, recorded. The note's source therefore matters, not the folder alone.
    auto note = detailNote(u"Text"_s);
    pointAudioAt(*note, audio);
    clearFileExistsCache();
    EXPECT_EQ(playbackAudioPath(*note), audio);

    // A note without an audio URL has no path to play, which is std::nullopt and not an empty
    // string.
    auto silent = detailNote(u"Text"_s);
    EXPECT_EQ(playbackAudioPath(*silent), std::nullopt);
}
