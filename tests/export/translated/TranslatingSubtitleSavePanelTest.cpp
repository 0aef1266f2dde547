/*
 * Drives a subtitle save panel from its opening to the written file or the alert, with fakes for
 * the dialogs, the translation service, the progress windows and, where a write must fail, the
 * file operations. A test sets the fixture's switches, presents the panel, picks a pop-up entry by
 * index and answers with a save or a cancel. Untranslated saves are checked as soon as the answer
 * returns. Translated ones go on in the event loop, so those tests spin until the run reaches a
 * held batch, ends or raises its alert. The checks then cover the files, the log lines, the alerts
 * and the recorded windows.
 */
#include "export/SubtitleSavePanel.h"

#include "TranslatedExportFakes.h"
#include "core/DurableWriteError.h"
#include "core/LinuxFileOps.h"
#include "export/SubtitleCueTranslationError.h"
#include "export/SubtitleExporter.h"
#include "export/SubtitleTranslationSavePanelChoice.h"
#include "fakes/core/FaultInjectingFileOps.h"
#include "fakes/translation/FakeTranslationFramework.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/SpinUntil.h"
#include "support/TempDir.h"
#include "translation/TranslationLanguages.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cstring>

#include <cerrno>

using namespace Qt::Literals::StringLiterals;

namespace {

using Entry = SubtitleTranslationSavePanelChoice::Entry;

// The note's text, from which the panel judges the source language. It has to be recognised as
// English, because PanelFixture::entries() assumes "en" when it works out the pop-up's indexes.
const QString kEnglishText = u"Good morning everyone, thank you for coming to this talk about the weather in the "
                             u"mountains and the rivers that run from them."_s;
// The ready-made text given to the panel. Its wording and its end time (2.0 s) differ from the
// first cue of translatedExportDocument (1.5 s), so a written file shows which of the two it came
// from.
const QString kSubtitleText = u"1\n00:00:00,000 --> 00:00:02,000\nGood morning everyone.\n\n"_s;


// Returns the first match at or after `from`, or -1. Separators are empty entries: they are
// skipped as matches but still counted, so the result can be passed straight to select(). A
// preferred language is listed twice, and the search from 0 finds the one on top.
int indexOfCode(const SubtitleTranslationSavePanelChoice::Entries& entries, const QString& code, int from = 0) {
    for (int i = from; i < entries.size(); ++i) {
        if (entries.at(i) && entries.at(i)->code == code)
            return i;
    }
    return -1;
}

// The panel is declared last and so destroyed first, while the dialogs, files, translation service
// and windows it was given still live. The two switches are read once, when make() builds the
// panel, so a test must set them before its first present().
struct PanelFixture {
    TempDir folder;
    AccessoryDialogService dialogs;
    FakeTranslationFramework translation;
    LinuxFileOps realFiles;
    FaultInjectingFileOps faultyFiles;
    bool useFaultyFiles = false;
    bool hasTranslation = true;
    RecordingProgressWindows windows{translation};
    // Empty stands for no saved language. The panel gets it through a callback that reads this
    // field at each call, so the fixture must stay at its address.
    QString savedTarget;
    std::unique_ptr<TranslatingSubtitleSavePanel> panel;

    TranslatingSubtitleSavePanel& make() {
        // The cast gives both branches of the conditional the common type FileOps; the two
        // concrete classes have none without it.
        panel = std::make_unique<TranslatingSubtitleSavePanel>(TranslatingSubtitleSavePanel::Services{
            dialogs, useFaultyFiles ? static_cast<FileOps&>(faultyFiles) : realFiles,
            hasTranslation ? &translation : nullptr, windows, [this] { return savedTarget; },
            [] { return QStringList{u"en-US"_s}; }, translatedExportFailureDescriber()});
        return *panel;
    }

    // Builds the panel on the first call and reuses it afterwards, so several exports in one test
    // belong to the same panel and are counted together. `cues` sizes only the document offered
    // for translation; the plain text stays kSubtitleText.
    void present(TranscriptExportFormat format = TranscriptExportFormat::srt, int cues = 3,
                 std::shared_ptr<Message> note = translatedExportNote(kEnglishText)) {
        if (!panel)
            make();
        panel->presentExportSavePanel(kSubtitleText, format, u"Talk"_s, std::move(note),
                                      [cues] { return translatedExportDocument(cues); });
    }

    // Holds only for a note detected as English, as the source is fixed here, and only while
    // savedTarget is what it was when the panel was presented.
    SubtitleTranslationSavePanelChoice::Entries entries() const {
        // The pop-up's items are the entries' titles; rebuilt here from the
        // same inputs to find a code's index.
        return SubtitleTranslationSavePanelChoice::makeEntries(
            savedTarget.isEmpty() ? std::nullopt : std::optional<QString>(savedTarget), u"en"_s);
    }
};

TEST(TranslatingSubtitleSavePanel, makeEntriesPutsThePreferredLanguageOnTopAndLeavesTheSourceOut) {
    const QList<TranslationTargetLanguage>& languages = translationTargetLanguages();
    // The expected lists below are built from this same table, so they would still match if a
    // language were dropped from it; the count would not.
    ASSERT_EQ(languages.size(), 20);
    struct Case {
        const char* name;
        std::optional<QString> preferred;
        std::optional<QString> source;
        bool preferredOnTop;
        std::optional<QString> leftOut;
    };
    // A preferred language goes on top only when it is set, not empty and not the source. Without
    // a detected source nothing is left out.
    const Case cases[] = {
        {"English note, saved German", u"de"_s, u"en"_s, true, u"en"_s},
        {"no preferred", std::nullopt, u"en"_s, false, u"en"_s},
        {"preferred is the source", u"en"_s, u"en"_s, false, u"en"_s},
        {"empty preferred", u""_s, u"en"_s, false, u"en"_s},
        {"language not detected", u"de"_s, std::nullopt, true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto entries = SubtitleTranslationSavePanelChoice::makeEntries(c.preferred, c.source);
        SubtitleTranslationSavePanelChoice::Entries expected{Entry{std::nullopt, u"Don\u2019t Translate"_s},
                                                            std::nullopt};
        // The language on top also keeps its place in the full list. With German preferred and no
        // source detected that makes 2 + 2 + 20 = 24 entries, separators included.
        if (c.preferredOnTop) {
            const auto german = std::find_if(languages.begin(), languages.end(),
                                             [](const TranslationTargetLanguage& l) { return l.code == u"de"_s; });
            expected.append(Entry{u"de"_s, german->name});
            expected.append(std::nullopt);
        }
        for (const TranslationTargetLanguage& language : languages) {
            // A code compared with an empty optional counts as different, so a case without
            // `leftOut` keeps the whole table.
            if (language.code != c.leftOut)
                expected.append(Entry{language.code, language.name});
        }
        EXPECT_EQ(entries, expected);
    }
}

TEST(TranslatingSubtitleSavePanel, proposesTheBaseNameWithTheFormatsExtension) {
    struct Case {
        TranscriptExportFormat format;
        QString name;
    };
    for (const Case& c : {Case{TranscriptExportFormat::srt, u"Talk.srt"_s}, Case{TranscriptExportFormat::vtt,
                                                                                 u"Talk.vtt"_s}}) {
        SCOPED_TRACE(c.name.toStdString());
        PanelFixture fixture;
        fixture.present(c.format);
        ASSERT_EQ(fixture.dialogs.panels.size(), 1);
        const auto& panel = fixture.dialogs.panels.back();
        EXPECT_EQ(panel.spec.proposedFileName, c.name);
        EXPECT_EQ(panel.spec.fileNamePatterns, SubtitleExporter::saveFilterGlobs(c.format));
        ASSERT_TRUE(panel.accessory);
        EXPECT_EQ(panel.accessory->label, u"Translate to:"_s);
        // Index 0 is the untranslated entry, which is why the proposed name carries no language
        // code.
        EXPECT_EQ(panel.accessory->selectedIndex, 0);
    }
}

// The proposal follows the language while it is the proposal; a typed
// name stays, though the next suggestion is still remembered.
TEST(TranslatingSubtitleSavePanel, renamesTheProposalUntilTheUserTypesAName) {
    PanelFixture fixture;
    fixture.savedTarget = u"de"_s;
    fixture.present(TranscriptExportFormat::vtt);
    const auto entries = fixture.entries();
    const int german = indexOfCode(entries, u"de"_s);
    const int french = indexOfCode(entries, u"fr"_s);
    // The untranslated entry is 0, a separator is 1, and the saved language comes next.
    ASSERT_EQ(german, 2);
    // A step either picks an entry or types a name, then states what the name field should hold.
    // All steps act on one open panel, so their order matters.
    struct Step {
        std::optional<int> select;
        std::optional<QString> type;
        QString fileName;
    };
    // Index 1 is a separator and gives the untranslated name back. After "Mine.vtt" is typed,
    // picking French leaves the field alone but still moves the last suggestion to "Talk.fr.vtt";
    // typing exactly that makes the next pick rename it to "Talk.de.vtt".
    const Step steps[] = {
        {german, std::nullopt, u"Talk.de.vtt"_s},
        {0, std::nullopt, u"Talk.vtt"_s},
        {french, std::nullopt, u"Talk.fr.vtt"_s},
        {1, std::nullopt, u"Talk.vtt"_s},
        {std::nullopt, u"Mine.vtt"_s, u"Mine.vtt"_s},
        {german, std::nullopt, u"Mine.vtt"_s},
        {french, std::nullopt, u"Mine.vtt"_s},
        // Typed back to the last suggestion, the name follows again.
        {std::nullopt, u"Talk.fr.vtt"_s, u"Talk.fr.vtt"_s},
        {german, std::nullopt, u"Talk.de.vtt"_s},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.fileName.toStdString());
        if (step.select)
            fixture.dialogs.select(*step.select);
        // Typing changes only the field. The panel learns of the name at the next pick, when the
        // fake passes the current name to onSelectionChanged.
        if (step.type)
            fixture.dialogs.type(*step.type);
        EXPECT_EQ(fixture.dialogs.open().fileName, step.fileName);
    }
}

TEST(TranslatingSubtitleSavePanel, cancellingThePanelWritesLogsAndShowsNothing) {
    PanelFixture fixture;
    LogCapture log;
    fixture.present();
    // A language is picked first, so that a cancel taken for a save would open a progress window.
    fixture.dialogs.select(indexOfCode(fixture.entries(), u"fr"_s));
    fixture.dialogs.cancel();
    // Lets queued work run before the checks that nothing happened.
    QCoreApplication::processEvents();
    EXPECT_TRUE(QDir(fixture.folder.path()).isEmpty());
    EXPECT_TRUE(log.lines().isEmpty());
    EXPECT_TRUE(fixture.dialogs.alerts.isEmpty());
    EXPECT_TRUE(fixture.windows.records->isEmpty());
}

// Untranslated saves write the text as given: the untranslated entry, a
// document without cues, and a panel without a translation service.
TEST(TranslatingSubtitleSavePanel, writesTheGivenTextWhenNothingIsTranslated) {
    struct Case {
        const char* name;
        bool hasTranslation;
        int cues;
        bool chooseGerman;
        bool hasPopup;
    };
    // In the zero-cue case German is really chosen, yet there is nothing to translate, so the
    // given text is written and neither a window nor a session appears.
    const Case cases[] = {
        {"untranslated entry", true, 3, false, true},
        {"zero cues", true, 0, true, true},
        {"no translation service", false, 3, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PanelFixture fixture;
        LogCapture log;
        fixture.hasTranslation = c.hasTranslation;
        fixture.present(TranscriptExportFormat::srt, c.cues);
        EXPECT_EQ(fixture.dialogs.open().accessory.has_value(), c.hasPopup);
        if (c.chooseGerman) {
            fixture.dialogs.select(indexOfCode(fixture.entries(), u"de"_s));
            // Picking German may have renamed the proposal; typing the plain name lets every case
            // check the same path.
            fixture.dialogs.type(u"Talk.srt"_s);
        }
        fixture.dialogs.saveIn(fixture.folder.path());
        const QString path = fixture.folder.path() + u"/Talk.srt"_s;
        EXPECT_EQ(readTextFile(path), kSubtitleText);
        EXPECT_TRUE(fixture.windows.records->isEmpty());
        EXPECT_TRUE(fixture.translation.sessions().isEmpty());
        EXPECT_EQ(log.countStartingWith(u"Transcript exported (srt) to: "_s), 1);
        EXPECT_TRUE(fixture.dialogs.alerts.isEmpty());
    }
}

TEST(TranslatingSubtitleSavePanel, addsTheFormatsExtensionToTheChosenName) {
    PanelFixture fixture;
    fixture.present(TranscriptExportFormat::vtt);
    // Only the last suffix gives way to the format's own: "name.final.txt" becomes
    // "name.final.vtt", and ".final" stays.
    fixture.dialogs.type(u"name.final.txt"_s);
    fixture.dialogs.saveIn(fixture.folder.path());
    EXPECT_EQ(readTextFile(fixture.folder.path() + u"/name.final.vtt"_s), kSubtitleText);
}

// A meeting's text is cleaned before its language is judged: its opening
// silences and times would hide the German that follows.
TEST(TranslatingSubtitleSavePanel, detectsAMeetingsLanguageOnItsCleanedText) {
    QString text;
    // Numbers are padded to two digits: i = 3 gives [00:00:03.000 --> 00:00:04.000]. These twelve
    // lines of silence come before any German.
    for (int i = 0; i < 12; ++i)
        text += u"[00:00:%1.000 --> 00:00:%2.000] (silence)\n"_s.arg(i, 2, 10, QChar(u'0'))
                    .arg(i + 1, 2, 10, QChar(u'0'));
    for (int i = 0; i < 6; ++i)
        text += u"[00:01:%1.000 --> 00:01:%2.000] Speaker 1: Guten Morgen zusammen, heute sprechen wir über das "
                u"Wetter in den Bergen und die Flüsse, die von dort kommen.\n"_s.arg(i, 2, 10, QChar(u'0'))
                    .arg(i + 1, 2, 10, QChar(u'0'));
    struct Case {
        MessageSourceType type;
        bool germanOffered;
    };
    // The pop-up leaves out the source language, so a missing German means the note was judged
    // German. The same text in a recorded note is not judged so, and German stays on offer.
    for (const Case& c : {Case{MessageSourceType::meeting, false}, Case{MessageSourceType::recorded, true}}) {
        SCOPED_TRACE(static_cast<int>(c.type));
        PanelFixture fixture;
        fixture.present(TranscriptExportFormat::srt, 3, translatedExportNote(text, c.type));
        const auto& items = fixture.dialogs.open().accessory->items;
        const QList<TranslationTargetLanguage>& languages = translationTargetLanguages();
        const QString german = std::find_if(languages.begin(), languages.end(), [](const auto& l) {
                                   return l.code == u"de"_s;
                               })->name;
        EXPECT_EQ(items.contains(std::optional<QString>(german)), c.germanOffered);
    }
}

TEST(TranslatingSubtitleSavePanel, aTranslatedExportWritesOnlyWhenItsRunSucceeds) {
    PanelFixture fixture;
    // Holds the batch at its gate, which leaves the run unfinished for as long as the test needs
    // to look at the destination.
    fixture.translation.sessionScript.holdBatches = true;
    fixture.present(TranscriptExportFormat::srt, 3);
    const QString path = fixture.folder.path() + u"/Talk.de.srt"_s;
    // An earlier file at the destination stays as it is until the end.
    {
        // The file closes at the end of this block, so its text is on disk before the export
        // starts.
        QFile earlier(path);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier");
    }
    fixture.dialogs.select(indexOfCode(fixture.entries(), u"de"_s));
    fixture.dialogs.saveIn(fixture.folder.path());
    ASSERT_EQ(fixture.panel->activeSubtitleTranslationRuns(), 1);
    EXPECT_EQ(fixture.windows.openCount(), 1);
    // The session appears only as the event loop turns. One waiting batch means the translation is
    // under way but has no result yet.
    ASSERT_TRUE(spinUntil([&] {
        return !fixture.translation.sessions().isEmpty()
            && fixture.translation.sessions().back()->batchGate.waiting() == 1;
    }));
    EXPECT_EQ(readTextFile(path), u"earlier"_s);
    fixture.translation.sessions().back()->batchGate.release();
    ASSERT_TRUE(spinUntil([&] { return fixture.panel->activeSubtitleTranslationRuns() == 0; }));
    EXPECT_EQ(fixture.windows.openCount(), 0);
    // The first cue runs from 0.0 to 1.5 s in the document, hence 00:00:01,500; the "[de] " mark
    // shows that the text went through the fake translator.
    EXPECT_TRUE(readTextFile(path).startsWith(u"1\n00:00:00,000 --> 00:00:01,500\n[de] This is the sentence number"_s));
    EXPECT_TRUE(fixture.dialogs.alerts.isEmpty());
    // Hidden files are listed too, so a temporary file left behind under a dotted name would show
    // up here.
    QStringList names = QDir(fixture.folder.path()).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(names, QStringList{u"Talk.de.srt"_s});
}

TEST(TranslatingSubtitleSavePanel, twoTranslatedExportsRunAtOnceEachWithItsWindow) {
    PanelFixture fixture;
    LogCapture log;
    fixture.translation.sessionScript.holdBatches = true;
    // Both rounds use the fixture's one panel, and the first run is still held when the second
    // starts.
    for (const QString& code : {u"de"_s, u"fr"_s}) {
        fixture.present(TranscriptExportFormat::srt, 2);
        fixture.dialogs.select(indexOfCode(fixture.entries(), code));
        fixture.dialogs.saveIn(fixture.folder.path());
    }
    ASSERT_EQ(fixture.panel->activeSubtitleTranslationRuns(), 2);
    EXPECT_EQ(fixture.windows.openCount(), 2);
    // Both runs must be in the middle of a batch before one is cancelled; otherwise the test would
    // not show that the other's work survives.
    ASSERT_TRUE(spinUntil([&] {
        return fixture.translation.sessions().size() == 2 && fixture.translation.sessions().at(0)->batchGate.waiting()
            && fixture.translation.sessions().at(1)->batchGate.waiting();
    }));
    // The first is cancelled from its window; the second goes on.
    fixture.panel->activeRuns().at(0)->cancel();
    // Checked without spinning: cancel() takes the run off the list and closes its window before
    // it returns.
    EXPECT_EQ(fixture.panel->activeSubtitleTranslationRuns(), 1);
    EXPECT_FALSE(fixture.windows.records->at(0).open);
    EXPECT_TRUE(fixture.windows.records->at(1).open);
    // Only the second session's gate opens; the cancelled run's batch stays held.
    fixture.translation.sessions().at(1)->batchGate.release();
    ASSERT_TRUE(spinUntil([&] { return fixture.panel->activeSubtitleTranslationRuns() == 0; }));
    EXPECT_EQ(fixture.windows.openCount(), 0);
    EXPECT_FALSE(QFile::exists(fixture.folder.path() + u"/Talk.de.srt"_s));
    EXPECT_TRUE(QFile::exists(fixture.folder.path() + u"/Talk.fr.srt"_s));
    EXPECT_EQ(log.count(u"[SubtitleTranslation] cancelled target=de cues=2"_s), 1);
    EXPECT_EQ(log.count(u"[SubtitleTranslation] saved target=fr cues=2"_s), 1);
    EXPECT_TRUE(fixture.dialogs.alerts.isEmpty());
}

TEST(TranslatingSubtitleSavePanel, aFailedRunClosesItsWindowThenShowsAWarning) {
    PanelFixture fixture;
    fixture.translation.setStatus(u"en"_s, u"de"_s, LanguageAvailabilityStatus::unsupported);
    // -1 tells "no alert came" apart from "an alert came with no window open".
    int windowsOpenAtAlert = -1;
    // The fake calls this before it records the alert, so the count is taken at the moment the
    // alert is shown.
    fixture.dialogs.onAlert = [&](const AlertSpec&) { windowsOpenAtAlert = fixture.windows.openCount(); };
    fixture.present(TranscriptExportFormat::srt, 2);
    fixture.dialogs.select(indexOfCode(fixture.entries(), u"de"_s));
    fixture.dialogs.saveIn(fixture.folder.path());
    ASSERT_TRUE(spinUntil([&] { return !fixture.dialogs.alerts.isEmpty(); }));
    // A window did open for the run; with the 0 below, this proves that it closed before the alert
    // rather than never appearing.
    EXPECT_EQ(fixture.windows.records->size(), 1);
    EXPECT_EQ(windowsOpenAtAlert, 0);
    EXPECT_EQ(fixture.panel->activeSubtitleTranslationRuns(), 0);
    const AlertSpec& alert = fixture.dialogs.alerts.back().spec;
    EXPECT_EQ(alert.style, AlertSpec::Style::warning);
    EXPECT_EQ(alert.title, u"Export Failed"_s);
    EXPECT_EQ(alert.buttons, QStringList{u"OK"_s});
    EXPECT_EQ(alert.message, translationFailureKindMessage(TranslationFailureKind::unsupportedPair));
    EXPECT_TRUE(QDir(fixture.folder.path()).isEmpty());
}

// A folder that cannot be written, a full disk, a failed sync: the failure
// line (the error's kind and number, never the user's path in the clear) and
// the critical alert with our text and the system's own words.
TEST(TranslatingSubtitleSavePanel, aFailedPlainWriteShowsACriticalAlert) {
    struct Case {
        FileOps::Op op;
        int errorNumber;
    };
    // Each case fails a different stage: opening the file (twice, with different error numbers),
    // writing the data, and syncing it.
    const Case cases[] = {{FileOps::Op::open, EACCES}, {FileOps::Op::open, EROFS}, {FileOps::Op::write, ENOSPC},
                          {FileOps::Op::fsync, EIO}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.errorNumber);
        PanelFixture fixture;
        LogCapture log;
        // Must come before present(), which builds the panel with whichever file operations are
        // selected then.
        fixture.useFaultyFiles = true;
        fixture.faultyFiles.failNext(c.op, c.errorNumber);
        fixture.present();
        fixture.dialogs.saveIn(fixture.folder.path());
        // Rebuilt from the same kind and error number with an empty path, so the expected alert
        // text does not depend on the temporary folder.
        const QString description =
            DurableWriteError(DurableWriteError::Kind::write, c.errorNumber, QString()).userText();
        ASSERT_EQ(fixture.dialogs.alerts.size(), 1);
        const AlertSpec& alert = fixture.dialogs.alerts.back().spec;
        EXPECT_EQ(alert.style, AlertSpec::Style::critical);
        // Our sentence with the description filled in, then the system's words in brackets; for
        // ENOSPC that is strerror(ENOSPC).
        EXPECT_EQ(alert.message, kSubtitleSaveFailedText.text().arg(description) + u" ("_s +
                                     QString::fromLocal8Bit(std::strerror(c.errorNumber)) + u")"_s);
        const QStringList lines = log.lines();
        // A single line also means that no "Transcript exported" line was logged for the failed
        // save.
        ASSERT_EQ(lines.size(), 1);
        EXPECT_TRUE(lines.front().startsWith(u"Transcript export failed: DurableWriteError code=durable_write_failed"_s))
            << lines.front().toStdString();
        EXPECT_FALSE(lines.front().contains(fixture.folder.path())) << lines.front().toStdString();
        EXPECT_TRUE(QDir(fixture.folder.path()).isEmpty());
    }
}

} // namespace
