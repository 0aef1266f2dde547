#include "state/import/ImportSaveFailureNotices.h"

#include "fakes/platform/FakeDialogService.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kSaveFailed = u"Recording could not be saved"_s;
const QString kDiskFull = u"The disk is full, so the imported file could not be saved. Free some space and try again."_s;

struct Notices {
    QSet<QUuid> batches;
    QHash<QUuid, QString> deferred;
    bool reconnect = false;
    bool outOfSpace = false;
    QStringList statusLines;
    FakeDialogService dialogs;
    ImportSaveFailureNotices notices{batches, deferred,
                                     ImportSaveFailureNotices::Hooks{
                                         [this] { return reconnect; },
                                         [this](const QString& text) { statusLines.append(text); },
                                         [this] { return outOfSpace; }},
                                     dialogs};
};

} // namespace

// Outside a batch (no batch, or one that has ended) the status line and the
// audio or video alert come at once; the text names the reconnect when the
// library folder needs it, and a full disk when the save failed for it.
TEST(ImportSaveFailureNotices, outsideABatchAlertsAtOnce) {
    struct Case {
        const char* name;
        bool video;
        bool reconnect;
        bool endedBatch;
        QString title;
        QString text;
        bool outOfSpace = false;
    };
    const QString reconnected = kSaveFailed + u" — "_s + u"Reconnect the storage folder"_s;
    const Case cases[] = {
        {"audio", false, false, false, u"Audio import failed"_s, kSaveFailed},
        {"video", true, false, false, u"Video import failed"_s, kSaveFailed},
        {"audio, folder to reconnect", false, true, false, u"Audio import failed"_s, reconnected},
        {"a batch that has ended", false, false, true, u"Audio import failed"_s, kSaveFailed},
        {"audio, disk full", false, false, false, u"Audio import failed"_s, kDiskFull, true},
        {"video, disk full, folder to reconnect", true, true, false, u"Video import failed"_s, kDiskFull, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Notices n;
        n.reconnect = c.reconnect;
        n.outOfSpace = c.outOfSpace;
        std::optional<QUuid> batch;
        if (c.endedBatch) {
            batch = QUuid::createUuid();
            n.notices.beginBatch(*batch);
            n.notices.endBatch(*batch);
        }
        if (c.video)
            n.notices.notifyVideoImportPersistFailure(batch);
        else
            n.notices.notifyAudioImportPersistFailure(batch);
        EXPECT_EQ(n.statusLines, QStringList{c.text});
        ASSERT_EQ(n.dialogs.count(), 1);
        EXPECT_EQ(n.dialogs.last().title, c.title);
        EXPECT_EQ(n.dialogs.last().message, c.text);
        EXPECT_EQ(n.dialogs.last().buttons, QStringList{u"OK"_s});
        EXPECT_EQ(n.dialogs.last().style, AlertSpec::Style::warning);
        EXPECT_TRUE(n.deferred.isEmpty());
    }
}

// Inside a running batch every failure sets the status line, nothing is
// shown, and the batch keeps its first text until it takes it; another
// batch's failures stay its own, and ending a batch drops what it left.
TEST(ImportSaveFailureNotices, insideABatchTheFirstTextWaitsForTheBatch) {
    Notices n;
    const QUuid batch = QUuid::createUuid();
    const QUuid other = QUuid::createUuid();
    n.notices.beginBatch(batch);
    n.notices.beginBatch(other);

    n.notices.notifyAudioImportPersistFailure(batch);
    n.reconnect = true;
    n.notices.notifyVideoImportPersistFailure(batch);
    EXPECT_EQ(n.dialogs.count(), 0);
    ASSERT_EQ(n.statusLines.size(), 2);
    EXPECT_NE(n.statusLines.at(1), kSaveFailed);
    EXPECT_EQ(n.notices.takeDeferredFailure(other), std::nullopt);
    EXPECT_EQ(n.notices.takeDeferredFailure(batch), kSaveFailed);
    EXPECT_EQ(n.notices.takeDeferredFailure(batch), std::nullopt);

    n.notices.notifyAudioImportPersistFailure(other);
    n.notices.endBatch(other);
    EXPECT_FALSE(n.batches.contains(other));
    EXPECT_FALSE(n.deferred.contains(other));
    EXPECT_TRUE(n.batches.contains(batch));
    EXPECT_EQ(n.dialogs.count(), 0);
}
