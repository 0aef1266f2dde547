/*
 * Exercises the language model page without any QML: each test builds a rig, opens the page, acts
 * through a card's own methods and then compares the card, the manager, the settings and the
 * fakes. A click travels from the card to the real manager and on to a loopback server, and the
 * answers come back as state changes that the tests wait for with spinUntil. Stalls have to be
 * scripted before the click that starts the transfer they hold. Opening the page again replaces
 * both manager and page, so cards fetched earlier are gone.
 */
#include "LLMModelsPageRig.h"
#include "llm/models/LLMModelSettings.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"

#include <QAbstractItemModelTester>
#include <QLocale>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cerrno>

using namespace Qt::Literals::StringLiterals;
using Card = LLMModelCardViewModel;
using Kind = LLMInstallationState::Kind;

namespace {

// Formats with the default locale, as the footer's text is expected to be: 1024 may carry a group
// separator and 0.4 a decimal comma, so a literal string would tie the tests to one locale.
QString diskSpace(double gigabytes) {
    return u"%1 GB available"_s.arg(QLocale().toString(gigabytes, 'f', 1));
}

// Reads the ids through the list model's rows and role, the way a view would, so the result also
// proves the order in which cards appear.
QStringList cardIDs(const LLMModelsViewModel& page) {
    QStringList ids;
    const LLMModelCardListModel& list = *page.cards();
    for (int row = 0; row < list.rowCount(); ++row)
        ids.append(list.data(list.index(row), LLMModelCardListModel::ModelIDRole).toString());
    return ids;
}

} // namespace

TEST(LLMModelsViewModel, showsADownloadCardPerCatalogueModelInOrderAndTheFreeSpace) {
    LLMModelsPageRig rig;
    LLMModelsViewModel& page = rig.open();
    // Stays attached for the rest of the test and aborts the run if the list model breaks the
    // rules of Qt's item models.
    QAbstractItemModelTester tester(page.cards(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(cardIDs(page), (QStringList{u"gemma4-e4b"_s, u"other"_s}));
    for (const Card* card : {&rig.gemmaCard(), &rig.otherCard()}) {
        EXPECT_EQ(card->action(), Card::DownloadButton);
        EXPECT_EQ(card->actionText(), u"Download"_s);
        EXPECT_FALSE(card->isFailed());
        EXPECT_FALSE(card->isSelected());
    }
    EXPECT_TRUE(rig.gemmaCard().isRecommended());
    EXPECT_FALSE(rig.otherCard().isRecommended());
    // The fake volume has 2^40 bytes free.
    EXPECT_EQ(page.diskSpaceText(), diskSpace(1024));
    EXPECT_EQ(page.title(), u"AI Models"_s);
    ASSERT_TRUE(page.aiFeatures());
    // Nothing is installed or selected yet, and the switch for the features depends on an active
    // model.
    EXPECT_FALSE(page.aiFeatures()->isEnabled());
}

TEST(LLMModelsViewModel, beforeTheFreeSpaceIsReadTheFooterShowsZeroAndAnEmptyCatalogueNoCards) {
    LLMModelsPageRig rig;
    // Both changes come before open(), because that call builds the manager from the catalogue and
    // the page takes its first figures from it.
    rig.capacity.failWith = EIO;
    rig.catalogue.models.clear();
    LLMModelsViewModel& page = rig.open();
    EXPECT_EQ(page.cards()->rowCount(), 0);
    EXPECT_EQ(page.diskSpaceText(), diskSpace(0));
    ASSERT_TRUE(page.aiFeatures());
}

// Through the card's button: the percentage, the fill and the speed while
// the bytes arrive, then the check, the install and the activation.
TEST(LLMModelsViewModel, aDownloadShowsItsProgressThenVerifiesInstallsAndActivatesTheModel) {
    LLMModelsPageRig rig;
    LLMModelsViewModel& page = rig.open();
    Card& card = rig.gemmaCard();
    QStringList statuses;
    // Verification can begin and end between two polls of the card, so the texts are recorded at
    // each change instead of being looked for afterwards.
    QObject::connect(&card, &Card::statusChanged, &card, [&] { statuses.append(card.statusText()); });
    // The first byte count at or above 40 %.
    const qint64 stall = (rig.servedSize() * 2 + 4) / 5;
    // With 376736 bytes served, the stall falls at (753472 + 4) / 5 = 150695; one byte fewer would
    // be just under 40 % and could read as 39%.
    rig.stallAfter(LLMModelsPageRig::kGemmaPath, stall);

    card.activateAction();
    // Waits for the file and for the card: the bytes reach the disk before the card has
    // necessarily heard of them.
    ASSERT_TRUE(spinUntil([&] { return rig.partialSize(rig.model(0)) == stall && card.statusText() == u"40%"_s; }));
    EXPECT_TRUE(card.isDownloading());
    EXPECT_DOUBLE_EQ(card.progress(), static_cast<double>(stall) / rig.servedSize());
    EXPECT_TRUE(card.showsSoftEdge());
    EXPECT_EQ(card.action(), Card::CancelButton);
    // The speed is the manager's, measured over the reads the transfer made:
    // how many bytes each read brought depends on the machine, so the card is
    // held to the manager's figure rather than to a figure of its own.
    EXPECT_EQ(card.downloadSpeedText(), rig.manager->downloadSpeedText().value_or(QString()));
    // The other card shows the same speed only while it downloads itself.
    EXPECT_TRUE(rig.otherCard().downloadSpeedText().isEmpty());
    EXPECT_TRUE(card.offersShowInFinder());
    // A tap selects only an installed model, so during the download it has to leave the selection
    // empty.
    card.tap();
    EXPECT_EQ(rig.manager->selectedModelID(), std::nullopt);

    rig.server.releaseStalls();
    ASSERT_TRUE(rig.waitForState(rig.model(0), Kind::installed));
    EXPECT_TRUE(statuses.contains(u"Verifying"_s)) << statuses.join(u", "_s).toStdString();
    EXPECT_EQ(card.statusText(), u"Installed"_s);
    EXPECT_EQ(card.action(), Card::InstalledButtons);
    // The first install while nothing is active becomes the active model.
    EXPECT_TRUE(card.isSelected());
    EXPECT_TRUE(card.showsStopButton());
    EXPECT_FALSE(rig.otherCard().isSelected());
    // The selection is also written to the settings, which is what a later start can read.
    EXPECT_EQ(LLMModelSettings::selectedLLMModelID.read(rig.settings), u"gemma4-e4b"_s);
    EXPECT_TRUE(page.aiFeatures()->isEnabled());
}

// Before the first byte there is no speed to show; once bytes arrive the
// stepping clock gives one at every report.
TEST(LLMModelsViewModel, thePillAndFillFollowTheBytesOnDiskWithTheSpeedOnceThereIsOne) {
    // The download is held after stallAt bytes; percent, edge and speed are what the card should
    // show at that point.
    struct Case { const char* name; qint64 stallAt; QString percent; bool edge; bool speed; };
    const qint64 size = ServedLLMFile::shared().bytes.size();
    // For 376736 bytes the second stall is at 374853, or 99.5002 %: rounding would give 100%, so
    // the expected 99% shows that the percentage is cut off, not rounded.
    const Case cases[] = {
        {"nothing yet", 0, u"0%"_s, false, false},
        {"all but the last bytes", (size * 995 + 999) / 1000, u"99%"_s, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LLMModelsPageRig rig;
        rig.open();
        Card& card = rig.gemmaCard();
        rig.stallAfter(LLMModelsPageRig::kGemmaPath, c.stallAt);
        card.activateAction();
        // A partial file that does not exist also has size 0, so in the first case only the
        // request count proves that the transfer has really started.
        ASSERT_TRUE(spinUntil([&] {
            return rig.server.requestCount(LLMModelsPageRig::kGemmaPath) == 1 &&
                   rig.partialSize(rig.model(0)) == c.stallAt && card.statusText() == c.percent;
        }));
        EXPECT_TRUE(card.isDownloading());
        EXPECT_EQ(card.showsSoftEdge(), c.edge);
        if (c.speed)
            EXPECT_EQ(card.downloadSpeedText(), rig.manager->downloadSpeedText().value_or(QString()));
        else
            EXPECT_TRUE(card.downloadSpeedText().isEmpty());
        // The same call cancels now, since the card's button is Cancel while the download runs;
        // this ends the held transfer before the rig goes.
        card.activateAction();
        EXPECT_EQ(card.action(), Card::DownloadButton);
    }
}

// A cancelled download keeps its bytes: the button then says retry, and a
// click resumes from them.
TEST(LLMModelsViewModel, aCancelledDownloadOffersARetryThatResumes) {
    LLMModelsPageRig rig;
    rig.open();
    Card& card = rig.gemmaCard();
    const qint64 stall = rig.servedSize() / 2;
    rig.stallAfter(LLMModelsPageRig::kGemmaPath, stall);
    card.activateAction();
    // Progress above zero shows that the card has caught up with the file, so the cancellation
    // below meets a download the card knows to be under way.
    ASSERT_TRUE(spinUntil([&] { return rig.partialSize(rig.model(0)) == stall && card.progress() > 0; }));

    card.activateAction();
    // The manager's state is the same as for a model never fetched; the Retry label comes from the
    // partial file left on disk.
    EXPECT_EQ(rig.manager->modelState(rig.model(0)), LLMInstallationState::notDownloaded());
    EXPECT_EQ(card.action(), Card::DownloadButton);
    EXPECT_EQ(card.actionText(), u"Retry"_s);
    EXPECT_TRUE(card.statusText().isEmpty());
    EXPECT_FALSE(card.isDownloading());

    // A page opened later reads the kept bytes too.
    rig.server.releaseStalls();
    // This destroys the first page and with it the object behind `card`, so from here on the card
    // is fetched afresh.
    rig.open();
    EXPECT_EQ(rig.gemmaCard().actionText(), u"Retry"_s);
    rig.gemmaCard().activateAction();
    ASSERT_TRUE(rig.waitForState(rig.model(0), Kind::installed));
    const QList<LoopbackHttpServer::ReceivedRequest> requests = rig.server.receivedRequests();
    ASSERT_EQ(requests.size(), 2);
    // Half of 376736 is 188368, so the second request asks for "bytes=188368-": the first 188368
    // bytes are taken from disk and not sent again.
    EXPECT_EQ(requests.last().headers.value("range"), "bytes=" + QByteArray::number(stall) + '-');
}

TEST(LLMModelsViewModel, aSecondDownloadWhileOneRunsFailsThatModelAndLeavesTheFirstRunning) {
    LLMModelsPageRig rig;
    rig.open();
    // The first download is held halfway so that it is certain to be running when the second is
    // asked for.
    rig.stallAfter(LLMModelsPageRig::kGemmaPath, rig.servedSize() / 2);
    rig.gemmaCard().activateAction();
    ASSERT_TRUE(spinUntil([&] { return rig.partialSize(rig.model(0)) == rig.servedSize() / 2; }));

    Card& other = rig.otherCard();
    QSignalSpy failures(&other, &Card::failureChanged);
    other.activateAction();
    ASSERT_TRUE(spinUntil([&] { return other.isFailed(); }));
    EXPECT_EQ(failures.count(), 1);
    EXPECT_EQ(other.failureText(), u"Another LLM download is in progress"_s);
    EXPECT_EQ(other.statusText(), u"Failed"_s);
    EXPECT_EQ(other.action(), Card::RetryButton);
    EXPECT_FALSE(other.hasMenu());
    EXPECT_EQ(rig.gemmaCard().action(), Card::CancelButton);
    EXPECT_FALSE(rig.gemmaCard().isFailed());

    rig.server.releaseStalls();
    ASSERT_TRUE(rig.waitForState(rig.model(0), Kind::installed));
    // The failure outlasts its cause: the end of the first download neither clears it nor starts
    // the second, and the refusal came before any request was sent.
    EXPECT_TRUE(other.isFailed());
    EXPECT_EQ(rig.server.requestCount(LLMModelsPageRig::kOtherPath), 0);
}

// The manager reads the free space again at each attempt: the footer shows
// the figure the refusal was made with.
TEST(LLMModelsViewModel, tooLittleSpaceFailsTheDownloadAndTheFooterShowsTheFigureReadThen) {
    LLMModelsPageRig rig;
    LLMModelsViewModel& page = rig.open();
    // The spy is attached after open(), so it counts only changes made by the attempt and not the
    // first reading.
    QSignalSpy footer(&page, &LLMModelsViewModel::diskSpaceTextChanged);
    // 0.4 of 2^30 is 429496729.6, rounded up here to a whole byte, which the footer shows as 0.4
    // GB.
    rig.capacity.available = qint64(429'496'730);
    rig.gemmaCard().activateAction();
    ASSERT_TRUE(spinUntil([&] { return rig.gemmaCard().isFailed(); }));
    EXPECT_EQ(rig.gemmaCard().failureText(), u"Insufficient disk space"_s);
    EXPECT_EQ(page.diskSpaceText(), diskSpace(0.4));
    EXPECT_GE(footer.count(), 1);
    // The space is checked before the server is contacted, so a refused download costs no traffic.
    EXPECT_TRUE(rig.server.requests().isEmpty());
}

TEST(LLMModelsViewModel, deletingTheActiveModelAfterTheConfirmationClearsTheSelection) {
    LLMModelsPageRig rig;
    rig.open();
    // The manager installs it directly, and since no model is active it is selected as well; the
    // open card follows through the manager's changes.
    rig.install(rig.model(0));
    Card& card = rig.gemmaCard();
    ASSERT_TRUE(card.isSelected());
    const QString file = rig.llmFolder() + u"/gemma4-e4b.gguf"_s;
    ASSERT_TRUE(QFileInfo::exists(file));

    // Cancel leaves everything as it was.
    card.requestDelete();
    ASSERT_EQ(rig.dialogs.count(), 1);
    EXPECT_EQ(rig.dialogs.last().title, u"Delete this model?"_s);
    EXPECT_TRUE(rig.dialogs.last().message.contains(u"Gemma 4 E4B"_s));
    EXPECT_EQ(rig.dialogs.last().buttons, (QStringList{u"Cancel"_s, u"Delete"_s}));
    EXPECT_EQ(rig.dialogs.last().escapeButtonIndex, 0) << "Escape cancels";
    EXPECT_EQ(rig.dialogs.last().destructiveButtonIndex, 1) << "Delete is never the default";
    EXPECT_TRUE(rig.page->isConfirmingDeletion());
    // A second request while the alert is open shows no second alert.
    card.deleteFromMenu();
    EXPECT_EQ(rig.dialogs.count(), 1);
    // The index is the position in the list of buttons: 0 is Cancel, 1 is Delete.
    rig.dialogs.press(0);
    EXPECT_FALSE(rig.page->isConfirmingDeletion());
    EXPECT_TRUE(QFileInfo::exists(file));
    EXPECT_TRUE(card.isSelected());

    card.requestDelete();
    // The count covers the whole test, so 2 means the first alert was properly closed and a new
    // one was allowed.
    ASSERT_EQ(rig.dialogs.count(), 2);
    rig.dialogs.press(1);
    EXPECT_FALSE(rig.page->isConfirmingDeletion());
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_EQ(card.action(), Card::DownloadButton);
    EXPECT_FALSE(card.isSelected());
    EXPECT_EQ(rig.manager->selectedModelID(), std::nullopt);
    // Clearing the selection removes the key altogether instead of storing an empty id.
    EXPECT_FALSE(rig.settings.contains(LLMModelSettings::selectedLLMModelID.name));
    EXPECT_FALSE(rig.page->aiFeatures()->isEnabled());
}

TEST(LLMModelsViewModel, aDeletionThatFailsLeavesTheModelAsItWasAndClosesTheConfirmation) {
    LLMModelsPageRig rig;
    rig.open();
    rig.install(rig.model(0));
    // Started after the install, so that only messages from the deletion are counted.
    LogCapture log;
    // Both calls that can remove a file are set to fail, so the outcome does not depend on which
    // one the deletion uses.
    rig.files.failNext(FileOps::Op::unlink, EACCES);
    rig.files.failNext(FileOps::Op::unlinkat, EACCES);
    rig.gemmaCard().requestDelete();
    rig.dialogs.press(1);
    EXPECT_FALSE(rig.page->isConfirmingDeletion());
    EXPECT_EQ(rig.gemmaCard().action(), Card::InstalledButtons);
    // The selection is kept because the file is still there; it must not be cleared ahead of a
    // removal that may fail.
    EXPECT_TRUE(rig.gemmaCard().isSelected());
    EXPECT_EQ(log.countStartingWith(u"[LLMModelsView] deletion ended with an error: "_s), 1);
}

// Only one model is active: a click on an installed inactive card moves the
// selection to it, a click on the active one (or its Stop) clears it.
TEST(LLMModelsViewModel, clickingAnInstalledCardActivatesItAndTheActiveOneDeactivates) {
    LLMModelsPageRig rig;
    rig.open();
    rig.install(rig.model(0));
    rig.install(rig.model(1));
    // The second install leaves the selection alone: a model is activated by its installation only
    // while none is active.
    ASSERT_EQ(rig.manager->selectedModelID(), u"gemma4-e4b"_s);
    Card& gemma = rig.gemmaCard();
    Card& other = rig.otherCard();
    EXPECT_FALSE(other.showsStopButton());

    other.tap();
    EXPECT_EQ(rig.manager->selectedModelID(), u"other"_s);
    EXPECT_TRUE(other.isSelected());
    EXPECT_FALSE(gemma.isSelected());
    EXPECT_EQ(LLMModelSettings::selectedLLMModelID.read(rig.settings), u"other"_s);

    // The same tap that selected the card now clears the selection, and the model selected earlier
    // does not return by itself.
    other.tap();
    EXPECT_EQ(rig.manager->selectedModelID(), std::nullopt);
    gemma.tap();
    EXPECT_TRUE(gemma.isSelected());
    gemma.stopUsing();
    EXPECT_EQ(rig.manager->selectedModelID(), std::nullopt);
    EXPECT_FALSE(rig.settings.contains(LLMModelSettings::selectedLLMModelID.name));
}

TEST(LLMModelsViewModel, theFooterAndTheMenuOpenTheModelsFolder) {
    LLMModelsPageRig rig;
    LLMModelsViewModel& page = rig.open();
    rig.install(rig.model(0));
    page.showModelsFolder();
    rig.gemmaCard().showInFinder();
    // Both ways open the folder itself, once each; the card's entry does not point at its single
    // file.
    EXPECT_EQ(rig.workspace.openedFolders, (QStringList{rig.llmFolder(), rig.llmFolder()}));
}
