/*
 * Checks that a label override survives the trip through JSON with its hash intact, and that a
 * missing or null value for either key raises StoredJsonError.
 */
#include "library/record/SpeakerLabelOverride.h"

#include "core/StoredJson.h"
#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

TEST(SpeakerLabelOverride, readsBackWhatItWroteAndNeedsBothKeys) {
    const SpeakerLabelOverride labelOverride{u"speaker:S1"_s, u"S3"_s};
    const QJsonObject written = labelOverride.toJson();
    // QJsonObject returns its keys sorted, so this doesn't depend on the order of writing.
    EXPECT_EQ(written.keys(), (QStringList{u"segmentKey"_s, u"speakerId"_s}));
    EXPECT_EQ(SpeakerLabelOverride::fromJson(written), labelOverride);
    EXPECT_EQ(qHash(SpeakerLabelOverride::fromJson(written)), qHash(labelOverride));

    for (const QString& key : written.keys()) {
        SCOPED_TRACE(key.toStdString());
        QJsonObject missing = written;
        missing.remove(key);
        EXPECT_THROW(SpeakerLabelOverride::fromJson(missing), StoredJsonError);
        QJsonObject null = written;
        // The key stays present here, unlike in the object above.
        null.insert(key, QJsonValue::Null);
        EXPECT_THROW(SpeakerLabelOverride::fromJson(null), StoredJsonError);
    }
}
