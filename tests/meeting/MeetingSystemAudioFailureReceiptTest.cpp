/*
 * Checks how a system audio failure is written to JSON and read back, and how error domains are
 * sorted into the categories sck, posix, app and other. Unset facts leave no key, and a word the
 * reader does not know falls back to a general value, while a missing kind or stage is an error.
 */
#include "meeting/store/MeetingSystemAudioFailureReceipt.h"

#include "core/StoredJson.h"
#include "meeting/capture/ErrorDomainAndCode.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using Receipt = MeetingSystemAudioFailureReceipt;

TEST(MeetingSystemAudioFailureReceipt, writesOnlyWhatItKnowsAndReadsItBack) {
    const Receipt bare{Receipt::Kind::permissionDenied, Receipt::Stage::cachedDenial, std::nullopt, std::nullopt,
                       std::nullopt};
    EXPECT_EQ(bare.toJson(), (QJsonObject{{u"kind"_s, u"permission_denied"_s}, {u"stage"_s, u"cached_denial"_s}}));
    const Receipt full{Receipt::Kind::sckError, Receipt::Stage::streamStopped, u"sck"_s, -3805, true};
    // The code is negative, so it has to survive as a signed number.
    EXPECT_EQ(full.toJson().value(u"errorCode"_s).toInteger(), -3805);
    EXPECT_EQ(Receipt::fromJson(full.toJson()), full);
    EXPECT_EQ(Receipt::fromJson(bare.toJson()), bare);
}

TEST(MeetingSystemAudioFailureReceipt, readsUnknownWordsLeniently) {
    const Receipt read = Receipt::fromJson(QJsonObject{{u"kind"_s, u"gremlins"_s}, {u"stage"_s, u"later"_s}});
    EXPECT_EQ(read.kind, Receipt::Kind::other);
    EXPECT_EQ(read.stage, Receipt::Stage::unknown);
    // Each object lacks one of the two required keys, and the word it does hold is valid, so the
    // absence is what throws.
    EXPECT_THROW(Receipt::fromJson(QJsonObject{{u"kind"_s, u"other"_s}}), StoredJsonError);
    EXPECT_THROW(Receipt::fromJson(QJsonObject{{u"stage"_s, u"unknown"_s}}), StoredJsonError);
}

TEST(MeetingSystemAudioFailureReceipt, namesErrorDomainsByTheirCategory) {
    struct Case {
        QString domain;
        QString category;
    };
    const Case cases[] = {
        {u"sck"_s, u"sck"_s},
        {u"posix"_s, u"posix"_s},
        {u"MeetingCaptureManager"_s, u"app"_s},
        {u"SystemAudioCapture"_s, u"app"_s},
        {u"CaptureError"_s, u"app"_s},
        {u"Murmurscribe.CaptureError"_s, u"app"_s},
        {u"NSURLErrorDomain"_s, u"other"_s},
        {u""_s, u"other"_s},
    };
    // Domains outside the known names, the empty one included, come out as other.
    for (const Case& c : cases)
        EXPECT_EQ(errorDomainCategory(c.domain), c.category) << c.domain.toStdString();
}
