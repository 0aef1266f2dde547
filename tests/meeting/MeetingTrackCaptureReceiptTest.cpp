/*
 * Checks that the capture receipt of one audio track survives being stored as JSON, that older
 * shapes of some facts are still read, and that malformed or incomplete records are refused.
 * everyFact() builds a receipt with its optional parts filled; many tests write it out, edit the
 * JSON and read it back, so the result can be put down to the edit. That reasoning depends on the
 * unedited receipt being readable, which the first round-trip test establishes. Where the stored
 * form itself matters, the object also passes through compact JSON text.
 */
#include "meeting/store/MeetingTrackCaptureReceipt.h"

#include "core/StoredJson.h"
#include "support/PrintTo.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace track_capture_receipt_test {

using FailureReceipt = MeetingSystemAudioFailureReceipt;

// The fractions used here, such as 312.75 and 2.25, are exact in binary, so the round trip can be
// compared with plain equality.
MeetingMicrophoneRestartReceipt everyRestartFact() {
    MeetingMicrophoneRestartReceipt restart;
    restart.offsetSeconds = 312.75;
    restart.reason = MeetingMicrophoneRestartReason::defaultInputChanged;
    restart.outcome = MeetingMicrophoneRestartOutcome::fellBackToBuiltIn;
    restart.attempts = 3;
    restart.elapsedSeconds = 2.5;
    restart.previousSampleRate = 48000;
    restart.previousChannelCount = 2;
    restart.newSampleRate = 44100;
    restart.newChannelCount = 1;
    restart.previousCategory = MeetingMicrophoneRouteCategory::usb;
    restart.newCategory = MeetingMicrophoneRouteCategory::builtIn;
    restart.paddedSilenceSeconds = 2.25;
    // A flag set to false is a known fact and differs from an unset one, so it has to be written
    // too.
    restart.padTruncated = false;
    restart.substitutedForSelectedDevice = true;
    restart.restartedInPlace = false;
    return restart;
}

// Each number differs from its neighbours where a mix-up of two keys could otherwise go unseen: 3
// interruptions, 2 recovered, 1 timeout.
MeetingSystemStreamInterruptionReceipt everyInterruptionFact() {
    MeetingSystemStreamInterruptionReceipt interruptions;
    interruptions.interruptions = 3;
    interruptions.recovered = 2;
    interruptions.gapSeconds = 7.5;
    interruptions.lastErrorCode = -3821;
    interruptions.gaveUp = true;
    interruptions.gaveUpReason = u"attempts_exhausted"_s;
    interruptions.attemptTimeouts = 1;
    interruptions.stoppedWhileRestarting = 2;
    return interruptions;
}

// A receipt with every field set, the nested records with every fact.
MeetingTrackCaptureReceipt everyFact() {
    MeetingTrackCaptureReceipt receipt = MeetingTrackCaptureReceipt::planned(u"us.zoom.xos"_s);
    receipt.requestedSourceCategory = MeetingMicrophoneRouteCategory::usb;
    receipt.effectiveSourceCategory = MeetingMicrophoneRouteCategory::builtIn;
    receipt.routeFallback = true;
    // The second restart sets just four facts, so the list holds one full and one sparse record.
    // The key check in writesTheNestedRecordsWhole relies on it being at index 1.
    MeetingMicrophoneRestartReceipt bare;
    bare.reason = MeetingMicrophoneRestartReason::stalled;
    bare.outcome = MeetingMicrophoneRestartOutcome::restarted;
    bare.attempts = 1;
    bare.elapsedSeconds = 0.5;
    receipt.microphoneRestarts = QList<MeetingMicrophoneRestartReceipt>{everyRestartFact(), bare};
    receipt.transport.firstCallbackOffsetSeconds = 0.125;
    receipt.transport.lastCallbackEndOffsetSeconds = 600.0;
    receipt.transport.sessionDurationAtCheckpointSeconds = 600.5;
    // The transport figures agree with one another: 2,399 accepted and 1 dropped make 2,400
    // buffers, and 9,600,000 samples at 16,000 per second are 600 s.
    receipt.transport.callbackBufferCount = 2400;
    receipt.transport.normalizedSampleCount = 9600000;
    receipt.transport.writerAcceptedBufferCount = 2399;
    receipt.transport.writerDroppedBufferCount = 1;
    receipt.transport.gapIntervals = {{100.0, 102.5}};
    receipt.acoustic = {0.5, 599.0, 599.5};
    // The fields are writer state, bytes, frames, sample rate, decoded seconds and source.
    // 9,600,000 frames at 16,000 give the 600.0 s.
    receipt.file = MeetingTrackFileReceipt{MeetingTrackWriterState::finished, 1000, 9600000, 16000.0,
                                           600.0, MeetingTrackRecoverySource::primary};
    receipt.coverage = MeetingTrackCoverage::incomplete;
    receipt.systemFailure =
        FailureReceipt{FailureReceipt::Kind::sckError, FailureReceipt::Stage::streamStopped, u"sck"_s, -3805, true};
    receipt.firstFrameReceived = true;
    receipt.everAudible = true;
    receipt.systemStreamInterruptions = everyInterruptionFact();
    receipt.captureWriterState = MeetingTrackWriterState::finished;
    return receipt;
}

// Through the stored text, as the journal and the manifest hold it.
MeetingTrackCaptureReceipt throughStoredText(const QJsonObject& object) {
    // Going through text makes numbers and nesting pass the writer and the parser, which handing
    // over the object in memory would skip.
    const QByteArray text = QJsonDocument(object).toJson(QJsonDocument::Compact);
    return MeetingTrackCaptureReceipt::fromJson(QJsonDocument::fromJson(text).object());
}

} // namespace track_capture_receipt_test

using namespace track_capture_receipt_test;

TEST(MeetingTrackCaptureReceipt, roundTripsFullAndMinimalReceiptsExactly) {
    // Present but empty: a list without restarts, an interruption record of zeros and a failure
    // without details. Reading these back as absent would lose the difference from the default
    // receipt, which is the second one in the loop.
    MeetingTrackCaptureReceipt zeroCounts;
    zeroCounts.microphoneRestarts = QList<MeetingMicrophoneRestartReceipt>{};
    zeroCounts.systemStreamInterruptions = MeetingSystemStreamInterruptionReceipt{};
    zeroCounts.systemFailure =
        FailureReceipt{FailureReceipt::Kind::other, FailureReceipt::Stage::unknown, {}, {}, {}};
    for (const MeetingTrackCaptureReceipt& receipt : {everyFact(), MeetingTrackCaptureReceipt{}, zeroCounts}) {
        const QJsonObject written = receipt.toJson();
        const MeetingTrackCaptureReceipt read = throughStoredText(written);
        EXPECT_EQ(read, receipt);
        // Writing what was read must give the same object again, so a load followed by a save
        // leaves the stored form unchanged.
        EXPECT_EQ(read.toJson(), written);
    }
}

TEST(MeetingTrackCaptureReceipt, writesTheNestedRecordsWhole) {
    const QJsonObject object = everyFact().toJson();
    const QJsonArray restarts = object.value(u"microphoneRestarts"_s).toArray();
    // Stops the test here if the list is not two long, since the entries below are read by index.
    ASSERT_EQ(restarts.size(), 2);
    EXPECT_EQ(restarts.at(0).toObject(), everyRestartFact().toJson());
    EXPECT_EQ(restarts.at(0).toObject().value(u"reason"_s).toString(), u"default_input_changed"_s);
    // Unset facts leave no key at all, not a null. The names are in alphabetical order because
    // QJsonObject sorts them.
    EXPECT_EQ(restarts.at(1).toObject().keys(),
              (QStringList{u"attempts"_s, u"elapsedSeconds"_s, u"outcome"_s, u"reason"_s}));
    EXPECT_EQ(object.value(u"systemFailure"_s).toObject(),
              (QJsonObject{{u"kind"_s, u"sck_error"_s},
                           {u"stage"_s, u"stream_stopped"_s},
                           {u"errorDomain"_s, u"sck"_s},
                           {u"errorCode"_s, -3805},
                           {u"preflightGranted"_s, true}}));
    // The nested record must equal what the record writes on its own, so the receipt adds and
    // drops nothing.
    EXPECT_EQ(object.value(u"systemStreamInterruptions"_s).toObject(), everyInterruptionFact().toJson());
    // The route as the stored format has it: category raw texts, a boolean
    // fallback, and the decoded length under its unit's name.
    EXPECT_EQ(object.value(u"requestedSourceCategory"_s), QJsonValue(u"usb"_s));
    EXPECT_EQ(object.value(u"effectiveSourceCategory"_s), QJsonValue(u"built_in"_s));
    // Comparing with a QJsonValue checks the type as well, so the text "true" would not pass.
    EXPECT_EQ(object.value(u"routeFallback"_s), QJsonValue(true));
    EXPECT_EQ(object.value(u"file"_s).toObject().value(u"decodedDurationSeconds"_s), QJsonValue(600.0));
    // The reader still accepts this older key, but the writer must not produce it.
    EXPECT_FALSE(object.value(u"file"_s).toObject().contains(u"decodedDuration"_s));

    // A fresh restarter's record keeps its three counts; the rest of an
    // empty receipt stays out.
    MeetingTrackCaptureReceipt fresh;
    fresh.systemStreamInterruptions = MeetingSystemStreamInterruptionReceipt{};
    const QJsonObject freshObject = fresh.toJson();
    EXPECT_EQ(freshObject.value(u"systemStreamInterruptions"_s).toObject(),
              (QJsonObject{{u"interruptions"_s, 0}, {u"recovered"_s, 0}, {u"gapSeconds"_s, 0.0}}));
    // These two are unset here, and an unset part leaves no key behind.
    for (const QString& key : {u"microphoneRestarts"_s, u"systemFailure"_s})
        EXPECT_FALSE(freshObject.contains(key)) << key.toStdString();
}

// A bare count says nothing of when or why a restart happened, so it is read as no record at all,
// not as a list of invented entries. The older failure words do carry a kind and become a receipt
// with an unknown stage.
TEST(MeetingTrackCaptureReceipt, readsTheOlderCountsAndKindLosingNothingElse) {
    const FailureReceipt::Stage unknown = FailureReceipt::Stage::unknown;
    struct Case {
        const char* name;
        QJsonObject older;
        // Turns the full receipt into the one that should be read, which keeps the table to the
        // differences.
        std::function<void(MeetingTrackCaptureReceipt&)> expect;
    };
    const Case cases[] = {
        {"restarts as a count",
         {{u"microphoneRestarts"_s, 3}},
         [](MeetingTrackCaptureReceipt& r) { r.microphoneRestarts.reset(); }},
        {"restarts as a zero count",
         {{u"microphoneRestarts"_s, 0}},
         [](MeetingTrackCaptureReceipt& r) { r.microphoneRestarts.reset(); }},
        {"interruptions as a count",
         {{u"systemStreamInterruptions"_s, 2}},
         [](MeetingTrackCaptureReceipt& r) { r.systemStreamInterruptions.reset(); }},
        {"permission refused as a bare kind",
         {{u"systemFailure"_s, u"permissionDenied"_s}},
         [](MeetingTrackCaptureReceipt& r) {
             r.systemFailure = FailureReceipt{FailureReceipt::Kind::permissionDenied, unknown, {}, {}, {}};
         }},
        {"capture failure as a bare kind",
         {{u"systemFailure"_s, u"captureFailed"_s}},
         [](MeetingTrackCaptureReceipt& r) {
             r.systemFailure = FailureReceipt{FailureReceipt::Kind::other, unknown, {}, {}, {}};
         }},
        {"fallback as text",
         {{u"routeFallback"_s, u"false"_s}},
         [](MeetingTrackCaptureReceipt& r) { r.routeFallback = false; }},
        {"all three older forms at once",
         {{u"microphoneRestarts"_s, 1}, {u"systemStreamInterruptions"_s, 1}, {u"systemFailure"_s, u"captureFailed"_s}},
         [](MeetingTrackCaptureReceipt& r) {
             r.microphoneRestarts.reset();
             r.systemStreamInterruptions.reset();
             r.systemFailure = FailureReceipt{FailureReceipt::Kind::other, unknown, {}, {}, {}};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from a receipt with its facts filled in means that a reader which gives up on
        // an older value and drops its neighbours is caught by the comparison below.
        QJsonObject object = everyFact().toJson();
        // insert replaces the value under an existing key, so the older form takes the place of
        // the current one.
        for (auto it = c.older.begin(); it != c.older.end(); ++it)
            object.insert(it.key(), it.value());
        // The full receipt has routeFallback true, so the case with the text "false" shows a real
        // change and not a default.
        MeetingTrackCaptureReceipt expected = everyFact();
        c.expect(expected);
        EXPECT_EQ(throughStoredText(object), expected);
    }

    // The file's decoded length under the key it had before.
    QJsonObject object = everyFact().toJson();
    // toObject returns a copy, so the edited file has to be put back into the receipt below.
    QJsonObject file = object.value(u"file"_s).toObject();
    // take removes the current key and hands over its value, so the length is present under the
    // older key alone.
    file.insert(u"decodedDuration"_s, file.take(u"decodedDurationSeconds"_s));
    object.insert(u"file"_s, file);
    EXPECT_EQ(throughStoredText(object), everyFact());
}

TEST(MeetingTrackCaptureReceipt, refusesMalformedNestedRecords) {
    struct Case {
        const char* name;
        QString key;
        QJsonValue value;
    };
    // Each of the three records below is whole apart from one required key, so the refusal can be
    // put down to that key.
    QJsonObject noReason = everyRestartFact().toJson();
    noReason.remove(u"reason"_s);
    QJsonObject noStage = everyFact().systemFailure->toJson();
    noStage.remove(u"stage"_s);
    QJsonObject noGap = everyInterruptionFact().toJson();
    noGap.remove(u"gapSeconds"_s);
    // Several of these sit right beside an accepted older form. A bare 3 is read as a count, but
    // the text "3" and a list holding 3 are not; "permissionDenied" is read as a kind, but
    // "denied" is not; "false" is read as a fallback, but "yes" is not.
    const Case cases[] = {
        {"restart without a reason", u"microphoneRestarts"_s, QJsonArray{noReason}},
        {"restart that is not an object", u"microphoneRestarts"_s, QJsonArray{3}},
        {"restarts as text", u"microphoneRestarts"_s, u"3"_s},
        {"failure without a stage", u"systemFailure"_s, noStage},
        {"failure with an unknown bare kind", u"systemFailure"_s, u"denied"_s},
        {"failure as a number", u"systemFailure"_s, 1},
        {"interruptions without gap seconds", u"systemStreamInterruptions"_s, noGap},
        {"interruptions as a boolean", u"systemStreamInterruptions"_s, true},
        {"an unknown source category", u"requestedSourceCategory"_s, u"firewire"_s},
        {"fallback as other text", u"routeFallback"_s, u"yes"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each case keeps one case's damage out of the next.
        QJsonObject object = everyFact().toJson();
        object.insert(c.key, c.value);
        EXPECT_THROW(MeetingTrackCaptureReceipt::fromJson(object), StoredJsonError);
    }
}

TEST(MeetingTrackCaptureReceipt, refusesAReceiptWithoutItsRequiredFacts) {
    // Marks a key to be taken out. It is kept apart from Null, which is put in as a value and must
    // be refused too.
    const QJsonValue missing(QJsonValue::Undefined);
    struct Case {
        const char* name;
        // One key for a fact at the top level, or two for a fact inside a nested object. The loop
        // uses the first and last entries, so a longer path would not be followed.
        QStringList path;
        QJsonValue value;
    };
    // Alongside absent facts come values that are close to right: a sample rate of 16000.5 where a
    // whole number is needed, a gap with a start but no end, and the enum names NotStarted and
    // builtIn where the stored words are notStarted and built_in.
    const Case cases[] = {
        {"no requested flag", {u"requested"_s}, missing},
        {"a null requested flag", {u"requested"_s}, QJsonValue(QJsonValue::Null)},
        {"no transport", {u"transport"_s}, missing},
        {"no acoustic", {u"acoustic"_s}, missing},
        {"no coverage", {u"coverage"_s}, missing},
        {"an unknown coverage", {u"coverage"_s}, u"partial"_s},
        {"no buffer count", {u"transport"_s, u"callbackBufferCount"_s}, missing},
        {"no sample count", {u"transport"_s, u"normalizedSampleCount"_s}, missing},
        {"no sample rate", {u"transport"_s, u"normalizedSampleRate"_s}, missing},
        {"a fractional sample rate", {u"transport"_s, u"normalizedSampleRate"_s}, 16000.5},
        {"no accepted count", {u"transport"_s, u"writerAcceptedBufferCount"_s}, missing},
        {"no dropped count", {u"transport"_s, u"writerDroppedBufferCount"_s}, missing},
        {"no gap list", {u"transport"_s, u"gapIntervals"_s}, missing},
        {"a gap without its end", {u"transport"_s, u"gapIntervals"_s}, QJsonArray{QJsonObject{{u"startOffsetSeconds"_s, 1.0}}}},
        {"no peak", {u"acoustic"_s, u"peak"_s}, missing},
        {"no writer state", {u"file"_s, u"writerState"_s}, missing},
        {"the case name of a writer state", {u"file"_s, u"writerState"_s}, u"NotStarted"_s},
        {"no recovery source", {u"file"_s, u"recoverySource"_s}, missing},
        {"an unknown recovery source", {u"file"_s, u"recoverySource"_s}, u"backup"_s},
        {"the case name of built_in", {u"effectiveSourceCategory"_s}, u"builtIn"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QJsonObject object = everyFact().toJson();
        if (c.path.size() == 1) {
            if (c.value.isUndefined())
                object.remove(c.path.front());
            else
                object.insert(c.path.front(), c.value);
        } else {
            // The nested object is a copy: it is edited here and then inserted over the one it
            // came from.
            QJsonObject nested = object.value(c.path.front()).toObject();
            if (c.value.isUndefined())
                nested.remove(c.path.back());
            else
                nested.insert(c.path.back(), c.value);
            object.insert(c.path.front(), nested);
        }
        EXPECT_THROW(MeetingTrackCaptureReceipt::fromJson(object), StoredJsonError);
    }
}

TEST(MeetingTrackCaptureReceipt, storesRouteCategoriesAndWriterStatesByTheirRawTexts) {
    using C = MeetingMicrophoneRouteCategory;
    // The stored words are fixed by the files already written, so renaming an enum value must not
    // change them. builtIn is stored as built_in, and virtual_ has its underscore because virtual
    // is a C++ keyword.
    const std::pair<C, const char16_t*> categories[] = {
        {C::automatic, u"automatic"}, {C::builtIn, u"built_in"},     {C::bluetooth, u"bluetooth"},
        {C::usb, u"usb"},             {C::external, u"external"},    {C::virtual_, u"virtual"},
        {C::unavailable, u"unavailable"}, {C::unknown, u"unknown"},
    };
    for (const auto& [category, raw] : categories) {
        SCOPED_TRACE(QString::fromUtf16(raw).toStdString());
        MeetingTrackCaptureReceipt receipt = everyFact();
        receipt.requestedSourceCategory = category;
        const QJsonObject object = receipt.toJson();
        EXPECT_EQ(object.value(u"requestedSourceCategory"_s).toString(), QString::fromUtf16(raw));
        EXPECT_EQ(MeetingTrackCaptureReceipt::fromJson(object).requestedSourceCategory, category);
    }
    using W = MeetingTrackWriterState;
    // Unlike the route categories, these words are in camel case, so the two spellings must not be
    // made alike.
    const std::pair<W, const char16_t*> states[] = {
        {W::notStarted, u"notStarted"}, {W::writing, u"writing"}, {W::finished, u"finished"},
        {W::interrupted, u"interrupted"}, {W::failed, u"failed"},
    };
    for (const auto& [state, raw] : states) {
        SCOPED_TRACE(QString::fromUtf16(raw).toStdString());
        MeetingTrackCaptureReceipt receipt = everyFact();
        // captureWriterState stays finished while the file's own state changes, so the comparison
        // below also shows that the two are stored apart.
        receipt.file->writerState = state;
        const QJsonObject object = receipt.toJson();
        EXPECT_EQ(object.value(u"file"_s).toObject().value(u"writerState"_s).toString(), QString::fromUtf16(raw));
        EXPECT_EQ(MeetingTrackCaptureReceipt::fromJson(object), receipt);
    }
}

TEST(MeetingTrackCaptureReceipt, leavesAnAbsentFileReceiptOutAndReadsANullOneAsAbsent) {
    MeetingTrackCaptureReceipt receipt = everyFact();
    receipt.file.reset();
    QJsonObject object = receipt.toJson();
    EXPECT_FALSE(object.contains(u"file"_s));
    // A null file counts as no file, whereas a null requested flag is refused in the test above.
    object.insert(u"file"_s, QJsonValue::Null);
    EXPECT_EQ(MeetingTrackCaptureReceipt::fromJson(object), receipt);
}

