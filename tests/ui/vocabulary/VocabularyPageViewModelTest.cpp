/*
 * Drives the vocabulary page's view model against fake settings, dialogs, announcer and prompt
 * fitter, and checks both what the page reports and what ends up in the store. Most tests store
 * words, make a page, act on it and read the settings back. File panels, questions and
 * measurements stay open until the test answers them through the fakes, which is how cancelled and
 * late answers are played through. Import and export tests work on real files in a temporary
 * folder. The last fixture-free test wires the page to the application state instead of notifying
 * it by hand.
 */
#include "ui/vocabulary/VocabularyPageViewModel.h"

#include "FakeVocabularyPromptFitter.h"
#include "fakes/platform/FakeAnnouncer.h"
#include "fakes/platform/FakeDialogService.h"
#include "fakes/platform/FakeSettingsStore.h"
#include "state/StateHarness.h"
#include "state/VirevidState.h"
#include "text/VocabularyReplacementRules.h"
#include "text/VocabularySettings.h"
#include "text/VocabularySettingsDocument.h"
#include "ui/vocabulary/VocabularyRulesModel.h"
#include "text/TextCharacters.h"

#include <QFile>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Reads the stored text itself, untrimmed, so tests can tell tidied text from text left as it was.
QString storedWords(const SettingsStore& settings) {
    return VocabularySettings::customVocabulary.read(settings);
}

// Joins word0, word1 and so on with line breaks: a count of 3 gives three lines, and 0 gives an
// empty text. The words differ from each other even when case is ignored, so only their number can
// break a rule.
QString numberedWords(int count) {
    QStringList words;
    for (int i = 0; i < count; ++i)
        words.append(u"word%1"_s.arg(i));
    return words.join(u'\n');
}

// The fakes live as long as the fixture, and a page made inside a test is destroyed before them.
// Several pages in one test share the same store.
class VocabularyPageViewModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        // Set before any page exists, because a page made with this backend active asks for a
        // measurement at once.
        useBackend(u"virevid"_s);
    }
    // Writes the setting only. A page made earlier has to be told through activeBackendChanged.
    void useBackend(const QString& raw) { settings.setValue(u"activeASRBackend"_s, raw); }
    void storeWords(const QString& text) { VocabularySettings::customVocabulary.write(settings, text); }
    std::unique_ptr<VocabularyPageViewModel> makePage() {
        return std::make_unique<VocabularyPageViewModel>(settings, dialogs, fitter, announcer);
    }
    // The file is closed when this returns, so the bytes are on disk before the URL is used.
    QUrl writeFile(const QString& name, const QByteArray& bytes) {
        QFile file(folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return QUrl::fromLocalFile(file.fileName());
    }

    QTemporaryDir folder;
    FakeSettingsStore settings;
    FakeDialogService dialogs;
    FakeVocabularyPromptFitter fitter;
    FakeAnnouncer announcer;
};

} // namespace

TEST(VocabularyWordsTest, splitsAtEveryLineBreakAndTrimsUnicodeSpaces) {
    struct Case {
        QString stored;
        QStringList words;
    };
    // The cases cover the Unicode line and paragraph separators, vertical tab and form feed
    // besides the usual breaks. Empty lines vanish, the no-break and ideographic spaces are
    // trimmed at the ends, and a space between two words stays. Repeated entries are kept here, in
    // any case; dropping duplicates is not the splitter's work.
    const QList<Case> cases = {
        {u""_s, {}},
        {u"a\r\nb"_s, {u"a"_s, u"b"_s}},
        {u"a\u0085b\u2028c\u2029d"_s, {u"a"_s, u"b"_s, u"c"_s, u"d"_s}},
        {u"a\vb\fc\rd"_s, {u"a"_s, u"b"_s, u"c"_s, u"d"_s}},
        {u"\u00A0 a b\t\u3000\n\t\n"_s, {u"a b"_s}},
        {u"  a  \n\n  b  "_s, {u"a"_s, u"b"_s}},
        {u"x\nX\nx"_s, {u"x"_s, u"X"_s, u"x"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        EXPECT_EQ(nonEmptyTrimmedLines(c.stored), c.words);
    }
}

TEST_F(VocabularyPageViewModelTest, addingAWordFollowsTheTyping) {
    struct Case {
        const char* name;
        QString stored;
        QString typed;
        QString storedAfter;
        QString fieldAfter;
        bool alert;
    };
    // In the first case the break turns into a space beside the one already typed before beta, and
    // trimming takes the outer blanks, which leaves two spaces in the middle. The second shows
    // that the stored text is not tidied when adding: the old text, one break and the new word are
    // joined as they are. A dropped duplicate empties the field, while blank input and a refused
    // word leave it for further editing.
    const QList<Case> cases = {
        {"a pasted break becomes a space", u""_s, u" alpha\n beta\t"_s, u"alpha  beta"_s, u""_s, false},
        {"appended to the text as stored", u" a \n"_s, u"b"_s, u" a \n\nb"_s, u""_s, false},
        {"a case duplicate is dropped", u"Apple"_s, u"apple"_s, u"Apple"_s, u""_s, false},
        {"only spaces keep the field", u"a"_s, u" \t "_s, u"a"_s, u" \t "_s, false},
        {"the 150th word is added", numberedWords(149), u"new"_s, numberedWords(149) + u"\nnew"_s, u""_s, false},
        {"the 151st word is refused", numberedWords(150), u"new"_s, numberedWords(150), u"new"_s, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        storeWords(c.stored);
        // A new page for each case, so no alert or typed text carries over from the one before.
        auto page = makePage();
        page->setNewWord(c.typed);
        page->addWord();
        EXPECT_EQ(storedWords(settings), c.storedAfter);
        EXPECT_EQ(page->newWord(), c.fieldAfter);
        EXPECT_EQ(page->showWordLimitAlert(), c.alert);
    }
}

TEST_F(VocabularyPageViewModelTest, theCounterTurnsRedOnlyAboveTheLimit) {
    storeWords(numberedWords(149));
    auto page = makePage();
    page->setNewWord(u"one more"_s);
    page->addWord();
    EXPECT_EQ(page->wordCountText(), u"150/150"_s);
    EXPECT_FALSE(page->wordCountExceedsLimit());
    // Written straight to the store, past the page's own check, since adding through the page
    // stops at 150. The existing page has to pick up the count.
    storeWords(numberedWords(151));
    EXPECT_EQ(page->wordCountText(), u"151/150"_s);
    EXPECT_TRUE(page->wordCountExceedsLimit());
    page->setNewWord(u"more"_s);
    page->addWord();
    EXPECT_TRUE(page->showWordLimitAlert());
    page->dismissWordLimitAlert();
    EXPECT_FALSE(page->showWordLimitAlert());
    // Dismissing the alert leaves the refused word in the field, so it is not lost.
    EXPECT_EQ(page->newWord(), u"more"_s);
}

TEST_F(VocabularyPageViewModelTest, removingAWordDropsBothCasesAndTidiesTheText) {
    storeWords(u"  a  \n\n  b  "_s);
    auto page = makePage();
    EXPECT_EQ(page->wordCount(), 2);
    EXPECT_EQ(page->wordCountText(), u"2/150"_s);
    // The match ignores case, so A removes a. The remaining words are written back trimmed and
    // without empty lines, unlike when adding.
    page->removeWord(u"A"_s);
    EXPECT_EQ(storedWords(settings), u"b"_s);

    storeWords(u"Kate\nbob\nKATE"_s);
    // The spy starts after the store was filled, so it counts only what the removals cause.
    QSignalSpy words(page.get(), &VocabularyPageViewModel::wordsChanged);
    page->removeWord(u"kate"_s);
    EXPECT_EQ(storedWords(settings), u"bob"_s);
    // Kate and KATE leave in one write and give one notice, not one for each match.
    EXPECT_EQ(words.count(), 1);
    page->removeWord(u"nobody"_s);
    // Removing a word that is not there changes nothing and adds no notice to the one already
    // counted.
    EXPECT_EQ(words.count(), 0 + 1);
}

TEST_F(VocabularyPageViewModelTest, searchIgnoresCaseDiacriticsWidthAndScript) {
    storeWords(u"Tab\nABBA\nÁbaco\nZebra\n會議記錄\nother"_s);
    auto page = makePage();
    struct Case {
        QString query;
        QStringList found;
    };
    // The query may match anywhere inside a word: ab is found in Tab, in ABBA despite its case and
    // in Ábaco despite its accent. The full-width letters find the same three, and the simplified
    // characters find the word stored in traditional ones. Zebra has no a followed by b and stays
    // out. An empty query shows every word in stored order.
    const QList<Case> cases = {
        {u""_s, page->words()},
        {u"ab"_s, {u"Tab"_s, u"ABBA"_s, u"Ábaco"_s}},
        {u"ａｂ"_s, {u"Tab"_s, u"ABBA"_s, u"Ábaco"_s}},
        {u"会议"_s, {u"會議記錄"_s}},
        {u"qq"_s, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query.toStdString());
        page->setSearchText(c.query);
        EXPECT_EQ(page->filteredWords(), c.found);
    }
    // With the last word gone the search stays and filters again later.
    page->setSearchText(u"ab"_s);
    storeWords(u"x"_s);
    page->removeWord(u"x"_s);
    EXPECT_TRUE(page->words().isEmpty());
    EXPECT_EQ(page->searchText(), u"ab"_s);
    page->setNewWord(u"Cab"_s);
    page->addWord();
    // The search text outlived the empty list, so the added word is filtered by it straight away.
    EXPECT_EQ(page->filteredWords(), QStringList{u"Cab"_s});
    page->clearSearch();
    EXPECT_EQ(page->searchText(), u""_s);
}

TEST_F(VocabularyPageViewModelTest, thePromptFitShowsWhenWordsAreLeftOut) {
    storeWords(u"a\nb\nc"_s);
    auto page = makePage();
    // Making the page with Virevid active already asked for one measurement, without any edit.
    ASSERT_EQ(fitter.asked.size(), 1);
    EXPECT_EQ(fitter.asked.at(0).terms, (QStringList{u"a"_s, u"b"_s, u"c"_s}));
    // Two of three words fit, so one is left out and the warning has to name both numbers.
    fitter.answer(0, promptFit(2, 3));
    EXPECT_TRUE(page->showsFitWarning());
    EXPECT_TRUE(page->fitWarningText().contains(u"2"_s));
    EXPECT_TRUE(page->fitWarningText().contains(u"3"_s));

    page->setNewWord(u"d"_s);
    page->addWord();
    ASSERT_EQ(fitter.asked.size(), 2);
    // All four words fit, which takes the earlier warning away.
    fitter.answer(1, promptFit(4, 4));
    EXPECT_FALSE(page->showsFitWarning());
    // The same key measures nothing again.
    page->activeBackendChanged();
    EXPECT_EQ(fitter.asked.size(), 2);
}

TEST_F(VocabularyPageViewModelTest, withoutALoadedModelNoWarningShows) {
    storeWords(u"a"_s);
    auto page = makePage();
    // An empty answer means there is no fit to show, which is different from a fit that leaves
    // words out.
    fitter.answer(0, std::nullopt);
    EXPECT_FALSE(page->virevidPromptFit().has_value());
    EXPECT_FALSE(page->showsFitWarning());
}

TEST_F(VocabularyPageViewModelTest, onlyTheNewestMeasurementStoresItsResult) {
    storeWords(u"a\nb"_s);
    auto page = makePage();
    QSignalSpy active(page.get(), &VocabularyPageViewModel::isVirevidActiveChanged);
    fitter.answer(0, promptFit(1, 2));
    ASSERT_TRUE(page->showsFitWarning());

    // A switch away clears the fit; the late answer of a run started before
    // it stores nothing.
    page->setNewWord(u"c"_s);
    page->addWord();
    ASSERT_EQ(fitter.asked.size(), 2);
    // The page learns of the new backend only through the call that follows, since no state is
    // watched in this test.
    useBackend(u"parakeet"_s);
    page->activeBackendChanged();
    EXPECT_FALSE(page->isVirevidActive());
    EXPECT_EQ(active.count(), 1);
    EXPECT_FALSE(page->virevidPromptFit().has_value());
    // This answers the request made for the added word while Virevid was still active. It claims
    // that words are left out, so storing it would bring a warning back under another backend.
    fitter.answer(1, promptFit(1, 3));
    EXPECT_FALSE(page->virevidPromptFit().has_value());
    EXPECT_EQ(fitter.asked.size(), 2);

    // Back on Virevid, an engine replaced during a measurement: only the
    // measurement on the new engine counts, whichever answers first.
    useBackend(u"virevid"_s);
    page->activeBackendChanged();
    ASSERT_EQ(fitter.asked.size(), 3);
    fitter.replaceEngine();
    // The new generation starts request 3 although request 2 is still open.
    ASSERT_EQ(fitter.asked.size(), 4);
    fitter.answer(3, promptFit(3, 3));
    // The older request answers last with one of three words kept. The result must stay at three
    // of three, so the order of asking counts and not the order of answering.
    fitter.answer(2, promptFit(1, 3));
    EXPECT_EQ(page->virevidPromptFit(), promptFit(3, 3));

    // Not parsed is not Virevid.
    useBackend(u"Virevid"_s);
    page->activeBackendChanged();
    EXPECT_FALSE(page->isVirevidActive());
}

TEST_F(VocabularyPageViewModelTest, importingIntoAnEmptyVocabularyAsksNothing) {
    auto page = makePage();
    page->importVocabulary();
    ASSERT_EQ(dialogs.filePanelCount(), 1);
    EXPECT_EQ(dialogs.lastFilePanel().fileNamePatterns, (QStringList{u"*.json"_s, u"*.txt"_s}));
    EXPECT_FALSE(dialogs.lastFilePanel().multipleSelection);
    // A text file is read line by line like the stored words: the Windows break and the outer
    // spaces go, and the name with a space inside stays one entry.
    dialogs.pickFiles({writeFile(u"words.txt"_s, "Kubernetes\r\n  Ada Lovelace \n")});
    // With nothing to overwrite, the import goes through without a question.
    EXPECT_EQ(dialogs.count(), 0);
    EXPECT_EQ(page->words(), (QStringList{u"Kubernetes"_s, u"Ada Lovelace"_s}));
    EXPECT_EQ(page->rules()->count(), 0);
    EXPECT_FALSE(page->hasFileAlert());
}

TEST_F(VocabularyPageViewModelTest, importingOverAVocabularyAsksFirst) {
    storeWords(u"old"_s);
    // One word and one rule, so the test can see that an import replaces both parts of the
    // vocabulary.
    const VocabularySettingsDocument document = VocabularySettingsDocument::make(
        {u"new"_s}, {{QUuid::createUuid(), u"teh"_s, u"the"_s}});
    const QUrl file = writeFile(u"vocabulary.json"_s, exportData(document));
    auto page = makePage();

    page->importVocabulary();
    dialogs.pickFiles({file});
    ASSERT_EQ(dialogs.count(), 1);
    EXPECT_EQ(dialogs.last().style, AlertSpec::Style::informational);
    ASSERT_EQ(dialogs.last().buttons.size(), 2);
    EXPECT_EQ(dialogs.last().buttons.at(0), u"Import"_s);
    EXPECT_EQ(dialogs.last().escapeButtonIndex, 1) << "Escape cancels";
    EXPECT_EQ(dialogs.last().destructiveButtonIndex, 0) << "Import is never the default";
    // The second button cancels, and the stored words stay as they were.
    dialogs.press(1);
    EXPECT_EQ(storedWords(settings), u"old"_s);

    page->importVocabulary();
    dialogs.cancelFilePanel();
    // Closing the file panel leads to no question, so the count is still the one from the first
    // import.
    EXPECT_EQ(dialogs.count(), 1);

    QSignalSpy words(page.get(), &VocabularyPageViewModel::wordsChanged);
    // Earlier steps may have asked already, so the check below counts from here.
    const qsizetype measured = fitter.asked.size();
    page->importVocabulary();
    dialogs.pickFiles({file});
    dialogs.press(0);
    EXPECT_EQ(page->words(), QStringList{u"new"_s});
    // The whole import counts as one change: one notice and one new measurement, taken with the
    // new words.
    EXPECT_EQ(words.count(), 1);
    ASSERT_EQ(fitter.asked.size(), measured + 1);
    EXPECT_EQ(fitter.asked.constLast().terms, QStringList{u"new"_s});
    EXPECT_EQ(page->rules()->rules(), document.replacements);
    EXPECT_EQ(loadVocabularyReplacementRules(settings), document.replacements);
    EXPECT_FALSE(page->hasFileAlert());
}

TEST_F(VocabularyPageViewModelTest, onlyARegularFileOfSensibleSizeIsRead) {
    // Opening a pipe that nobody writes to normally blocks, so a page that opened it like a common
    // file would hang the test here.
    const QString fifo = folder.filePath(u"fifo"_s);
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QFile huge(folder.filePath(u"huge.txt"_s));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    // One byte above the limit is the smallest size that must be refused.
    ASSERT_TRUE(huge.resize(VocabularyPageViewModel::kMaxImportBytes + 1));
    huge.close();
    // Each entry fails for its own reason: a pipe, a folder, a file too large, a missing file, and
    // a readable file whose JSON is not a vocabulary document.
    const QList<QUrl> refused = {QUrl::fromLocalFile(fifo), QUrl::fromLocalFile(folder.path()),
                                 QUrl::fromLocalFile(huge.fileName()),
                                 QUrl::fromLocalFile(folder.filePath(u"missing.json"_s)),
                                 writeFile(u"bad.json"_s, "{\"format\": 1}")};
    storeWords(u"kept"_s);
    auto page = makePage();
    for (const QUrl& url : refused) {
        SCOPED_TRACE(url.toString().toStdString());
        page->importVocabulary();
        // The page has to turn every failure into an alert; an exception leaving the panel's
        // callback would fail the test.
        EXPECT_NO_THROW(dialogs.pickFiles({url}));
        EXPECT_TRUE(page->hasFileAlert());
        EXPECT_FALSE(page->fileAlertMessage().isEmpty());
        EXPECT_FALSE(page->fileAlertTitle().isEmpty());
        // Cleared so that the next file has to raise its own alert.
        page->dismissFileAlert();
        EXPECT_EQ(storedWords(settings), u"kept"_s);
    }
    // Words are stored, yet none of the files got as far as the question about replacing them.
    EXPECT_EQ(dialogs.count(), 0);
    // Reading bad.json works, so its refusal above came from the document check and not from the
    // file check.
    EXPECT_EQ(VocabularyPageViewModel::readImportFile(QFile::encodeName(folder.filePath(u"bad.json"_s))),
              QByteArray("{\"format\": 1}"));
}

TEST_F(VocabularyPageViewModelTest, exportIsRefusedBeforeAPanelForAnInvalidVocabulary) {
    struct Case {
        const char* name;
        QString words;
        QList<VocabularyReplacementRule> draft;
    };
    // The first two cases break the rules for words and have no replacement rules. The third has a
    // valid word and a rule that replaces x with itself.
    const QList<Case> cases = {
        {"151 words", numberedWords(151), {}},
        {"words equal ignoring case", u"Word\nword"_s, {}},
        {"a rule with an issue", u"a"_s, {{QUuid::createUuid(), u"x"_s, u"x"_s}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own store and dialogs, so a draft or a panel count cannot leak into
        // the next.
        FakeSettingsStore store;
        store.setValue(u"activeASRBackend"_s, u"virevid"_s);
        VocabularySettings::customVocabulary.write(store, c.words);
        // A list with an issue is kept as a draft, so that is where the page has to find it.
        VocabularySettings::customVocabularyReplacementRulesDraft.write(
            store, QJsonDocument(VocabularyReplacementRule::listToJson(c.draft)).toJson());
        FakeDialogService panels;
        VocabularyPageViewModel page(store, panels, fitter, announcer);
        EXPECT_NO_THROW(page.exportVocabulary());
        EXPECT_TRUE(page.hasFileAlert());
        EXPECT_EQ(panels.savePanelCount(), 0);
    }
}

TEST_F(VocabularyPageViewModelTest, exportWritesTheDocumentWhereTheUserChose) {
    storeWords(u"alpha\nbeta"_s);
    auto page = makePage();
    page->rules()->setNewFind(u"teh"_s);
    page->rules()->setNewReplacement(u"the"_s);
    page->rules()->addRule();
    page->exportVocabulary();
    ASSERT_EQ(dialogs.savePanelCount(), 1);
    EXPECT_EQ(dialogs.lastSavePanel().proposedFileName, u"Murmurscribe-Vocabulary.json"_s);
    const QString path = folder.filePath(u"out.json"_s);
    dialogs.saveTo(path);
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // Reading the file back through the importer shows that an export can be imported again, with
    // its words in order and its rules unchanged.
    const VocabularySettingsDocument back = importDocument(written.readAll());
    EXPECT_EQ(back.terms, (QStringList{u"alpha"_s, u"beta"_s}));
    EXPECT_EQ(back.replacements, page->rules()->rules());

    page->exportVocabulary();
    dialogs.cancelSavePanel();
    page->exportVocabulary();
    // The folder does not exist, so the write fails after the user has chosen, and the page has to
    // report it.
    dialogs.saveTo(folder.filePath(u"no/such/folder/out.json"_s));
    EXPECT_TRUE(page->hasFileAlert());
}

TEST(VocabularyPageBackendTest, aSwitchInTheStateShowsOrHidesTheWordSection) {
    StateHarness harness;
    std::unique_ptr<VirevidState> state = harness.makeState();
    state->setActiveBackend(u"virevid"_s);
    FakeDialogService dialogs;
    FakeVocabularyPromptFitter fitter;
    FakeAnnouncer announcer;
    VocabularyPageViewModel page(harness.settings, dialogs, fitter, announcer);
    // From here the page hears of backend switches from the state itself, without a call from the
    // test.
    page.watchActiveBackend(*state);
    ASSERT_TRUE(page.isVirevidActive());
    QSignalSpy stateSignal(state.get(), &VirevidState::activeBackendChanged);
    QSignalSpy pageSignal(&page, &VocabularyPageViewModel::isVirevidActiveChanged);
    state->setActiveBackend(u"virevid"_s);
    // Setting the value it already has is no switch, so nothing is sent.
    EXPECT_EQ(stateSignal.count(), 0);
    state->setActiveBackend(u"parakeet"_s);
    EXPECT_EQ(stateSignal.count(), 1);
    EXPECT_FALSE(page.isVirevidActive());
    // A switch between two backends that are both not Virevid. The state reports it, but the
    // page's answer stays false, so the page signal remains at one.
    state->setActiveBackend(u"senseVoice"_s);
    EXPECT_EQ(stateSignal.count(), 2);
    EXPECT_EQ(pageSignal.count(), 1);
    state->setActiveBackend(u"virevid"_s);
    EXPECT_TRUE(page.isVirevidActive());
}

TEST_F(VocabularyPageViewModelTest, onlyARealChangeNotifies) {
    storeWords(u"a"_s);
    auto page = makePage();
    // The page and its first request exist before the spies, so only the calls below are counted.
    QSignalSpy newWord(page.get(), &VocabularyPageViewModel::newWordChanged);
    QSignalSpy search(page.get(), &VocabularyPageViewModel::searchTextChanged);
    QSignalSpy alerts(page.get(), &VocabularyPageViewModel::fileAlertChanged);
    QSignalSpy limit(page.get(), &VocabularyPageViewModel::showWordLimitAlertChanged);
    QSignalSpy fit(page.get(), &VocabularyPageViewModel::promptFitChanged);
    page->setNewWord(u"b"_s);
    page->setNewWord(u"b"_s);
    page->setSearchText(u"x"_s);
    page->setSearchText(u"x"_s);
    page->clearSearch();
    page->clearSearch();
    page->dismissFileAlert();
    page->dismissWordLimitAlert();
    // The fit was already empty, so an empty answer changes nothing and sends nothing.
    fitter.answer(0, std::nullopt);
    EXPECT_EQ(newWord.count(), 1);
    // One notice for setting x and one for the first clearing; the repeated calls add none.
    EXPECT_EQ(search.count(), 2);
    EXPECT_EQ(alerts.count(), 0);
    EXPECT_EQ(limit.count(), 0);
    EXPECT_EQ(fit.count(), 0);
}
