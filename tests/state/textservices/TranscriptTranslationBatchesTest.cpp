// A note's run over a service that takes several batches at once: the
// batches under way stay within the session's number, and whichever ends
// first, they are reported and stored in note order; a failure or an early
// end cancels the ones still under way.
#include "core/CancelledError.h"
#include "state/TranslationFailureText.h"

#include "TranslationScene.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/SpinUntil.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <gtest/gtest.h>

#include <coroutine>

using namespace Qt::Literals::StringLiterals;
using namespace translation_scene;

namespace {

// What a held session was asked; each batch waits until the test ends it,
// in any order.
struct HeldBatches {
    struct Batch {
        QList<TranslationRequest> requests;
        std::coroutine_handle<> waiter;
        bool ended = false;
        std::optional<TranslationErrorCode> error;
    };
    qsizetype concurrent = 1;
    std::vector<std::shared_ptr<Batch>> batches;
    int cancels = 0;
    qsizetype underWay = 0;
    qsizetype mostUnderWay = 0;

    // Ends batch `index` (in the order asked) from the event loop, with an
    // answer or with `error`.
    void end(qsizetype index, std::optional<TranslationErrorCode> error = std::nullopt) {
        const std::shared_ptr<Batch>& batch = batches.at(static_cast<std::size_t>(index));
        batch->error = error;
        endBatch(batch);
    }
    void cancel() {
        ++cancels;
        for (const std::shared_ptr<Batch>& batch : batches)
            endBatch(batch);
    }
    qsizetype asked() const { return static_cast<qsizetype>(batches.size()); }
    QString firstIdentifier(qsizetype index) const {
        return batches.at(static_cast<std::size_t>(index))->requests.value(0).clientIdentifier.value_or(QString());
    }

private:
    static void endBatch(const std::shared_ptr<Batch>& batch) {
        if (batch->ended)
            return;
        batch->ended = true;
        if (const std::coroutine_handle<> waiter = std::exchange(batch->waiter, {}))
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
    }
};

struct HeldBatchWait {
    std::shared_ptr<HeldBatches::Batch> batch;
    bool await_ready() const noexcept { return batch->ended; }
    void await_suspend(std::coroutine_handle<> waiter) { batch->waiter = waiter; }
    void await_resume() const noexcept {}
};

class HeldBatchSession final : public TranslationSession {
public:
    explicit HeldBatchSession(std::shared_ptr<HeldBatches> record) : m_record(std::move(record)) {}
    QCoro::Task<> prepareTranslation() override { co_return; }
    QCoro::Task<QList<TranslationResponse>> translations(QList<TranslationRequest> requests) override {
        return held(m_record, std::move(requests));
    }
    qsizetype concurrentBatches() const override { return m_record->concurrent; }
    void cancel() override { m_record->cancel(); }

private:
    static QCoro::Task<QList<TranslationResponse>> held(std::shared_ptr<HeldBatches> record,
                                                        QList<TranslationRequest> requests) {
        auto batch = std::make_shared<HeldBatches::Batch>();
        batch->requests = requests;
        batch->ended = record->cancels > 0;
        record->batches.push_back(batch);
        record->mostUnderWay = std::max(record->mostUnderWay, ++record->underWay);
        // Awaited as a local: GCC 12 destroys the temporaries of a co_await
        // expression twice.
        HeldBatchWait wait{batch};
        co_await wait;
        --record->underWay;
        if (record->cancels > 0)
            throw CancelledError();
        if (batch->error)
            throw TranslationError(*batch->error, u"held batch failed"_s);
        QList<TranslationResponse> responses;
        for (const TranslationRequest& request : requests)
            responses.append({request.clientIdentifier, request.sourceText, u"es:"_s + request.sourceText});
        co_return responses;
    }

    std::shared_ptr<HeldBatches> m_record;
};

class HeldBatchFramework final : public TranslationFramework {
public:
    explicit HeldBatchFramework(qsizetype concurrent) : m_concurrent(concurrent) {}
    QCoro::Task<LanguageAvailabilityStatus> status(QString, QString) override {
        co_return LanguageAvailabilityStatus::installed;
    }
    QCoro::Task<LanguageAvailabilityStatus> pairStatus(QString, QString) override {
        co_return LanguageAvailabilityStatus::installed;
    }
    std::optional<QHash<QString, TranslationTargetAvailability>> targetAvailability(const QString&,
                                                                                    const QStringList&) override {
        return std::nullopt;
    }
    std::unique_ptr<TranslationSession> makeSession(std::optional<QString>, QString) override {
        auto record = std::make_shared<HeldBatches>();
        record->concurrent = m_concurrent;
        records.push_back(record);
        return std::make_unique<HeldBatchSession>(record);
    }

    std::vector<std::shared_ptr<HeldBatches>> records;

private:
    qsizetype m_concurrent;
};

QStringList batchLines(const LogCapture& log) {
    return log.linesContainingAny({u"Translation batch"_s});
}

} // namespace

// Five batches, three at a time, ending out of order: the window refills as
// the oldest is taken, the lines count up, and every paragraph lands at its
// own place.
TEST(TranscriptTranslationBatches, batchesEndingOutOfOrderAreReportedAndStoredInNoteOrder) {
    HeldBatchFramework service(3);
    TranslationScene scene({translationNote(paragraphs(90))}, &service);
    LogCapture log;
    ASSERT_TRUE(scene.start(u"es"_s));
    ASSERT_TRUE(spinUntil([&] { return !service.records.empty() && service.records.back()->asked() == 3; }));
    HeldBatches& held = *service.records.back();
    EXPECT_EQ(held.underWay, 3);

    held.end(2);
    ASSERT_TRUE(spinUntil([&] { return held.underWay == 2; }));
    EXPECT_TRUE(batchLines(log).isEmpty()) << "the third batch is not reported before the first";
    EXPECT_EQ(held.asked(), 3);

    held.end(0);
    ASSERT_TRUE(spinUntil([&] { return held.asked() == 4; }));
    EXPECT_EQ(batchLines(log), QStringList{u"Translation batch 1/5 done"_s});

    held.end(1);
    ASSERT_TRUE(spinUntil([&] { return batchLines(log).size() == 3; }));
    EXPECT_EQ(held.asked(), 5);
    held.end(4);
    held.end(3);
    ASSERT_TRUE(spinUntil([&] { return scene.idle(); }));

    EXPECT_EQ(batchLines(log), (QStringList{u"Translation batch 1/5 done"_s, u"Translation batch 2/5 done"_s,
                                            u"Translation batch 3/5 done"_s, u"Translation batch 4/5 done"_s,
                                            u"Translation batch 5/5 done"_s}));
    EXPECT_EQ(held.mostUnderWay, 3);
    EXPECT_EQ(held.cancels, 0);
    const QStringList starts{u"0"_s, u"20"_s, u"40"_s, u"60"_s, u"80"_s};
    for (qsizetype i = 0; i < starts.size(); ++i)
        EXPECT_EQ(held.firstIdentifier(i), starts[i]);
    EXPECT_EQ(held.batches.back()->requests.size(), 10);
    const std::optional<QStringList> stored = storedArray(scene.note());
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->size(), 90);
    for (qsizetype i = 0; i < stored->size(); ++i)
        EXPECT_EQ((*stored)[i], u"es:Paragraph number %1 of the talk."_s.arg(i));
    EXPECT_EQ(scene.failure(), std::nullopt);
}

// The second of four batches fails while the third and fourth are under
// way: the attempt fails as the failure says, the others are cancelled with
// the session, no further batch is asked for, and the note keeps what it had.
TEST(TranscriptTranslationBatches, aFailingBatchFailsTheAttemptAndCancelsTheOthers) {
    HeldBatchFramework service(4);
    TranslationScene scene({translationNote(paragraphs(80))}, &service);
    scene.note().setTranslatedText(kOldTranslation);
    LogCapture log;
    ASSERT_TRUE(scene.start(u"es"_s));
    ASSERT_TRUE(spinUntil([&] { return !service.records.empty() && service.records.back()->asked() == 4; }));
    HeldBatches& held = *service.records.back();

    held.end(1, TranslationErrorCode::internalError);
    held.end(0);
    ASSERT_TRUE(spinUntil([&] { return scene.idle(); }));
    ASSERT_TRUE(spinUntil([&] { return held.underWay == 0; }));
    EXPECT_EQ(held.cancels, 1);
    EXPECT_EQ(held.asked(), 4);
    EXPECT_EQ(batchLines(log), QStringList{u"Translation batch 1/4 done"_s});
    EXPECT_EQ(log.linesContainingAny({u"Translation error: "_s}).size(), 1);
    EXPECT_EQ(scene.failure(), TranslationFailureKind::framework);
    EXPECT_EQ(scene.note().translatedText(), kOldTranslation);
}

// A newer start while three batches are under way ends the older run: its
// session is cancelled, none of its batches is left, and it stores nothing.
TEST(TranscriptTranslationBatches, aNewerStartMidRunLeavesNoBatchOfTheOlderRun) {
    HeldBatchFramework service(3);
    TranslationScene scene({translationNote(paragraphs(60)), translationNote(u"Second note."_s)}, &service);
    scene.note(0).setTranslatedText(kOldTranslation);
    ASSERT_TRUE(scene.start(u"es"_s, 0));
    ASSERT_TRUE(spinUntil([&] { return !service.records.empty() && service.records.back()->asked() == 3; }));
    const std::shared_ptr<HeldBatches> older = service.records.back();

    ASSERT_TRUE(scene.start(u"es"_s, 1));
    ASSERT_TRUE(spinUntil([&] { return service.records.size() == 2 && service.records.back()->asked() == 1; }));
    EXPECT_GE(older->cancels, 1);
    ASSERT_TRUE(spinUntil([&] { return older->underWay == 0; }));
    EXPECT_EQ(older->asked(), 3);
    service.records.back()->end(0);
    ASSERT_TRUE(spinUntil([&] { return scene.idle(); }));
    EXPECT_EQ(scene.note(0).translatedText(), kOldTranslation);
    EXPECT_EQ(storedArray(scene.note(1)), QStringList{u"es:Second note."_s});
}
