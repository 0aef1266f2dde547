/*
 * Builds property lists with libplist, writes them to a temporary folder and reads them back
 * through readLegacyPreferences, which gives a variant map or nothing. One test covers the value
 * types, the other the inputs that must give nothing: a root that is no dictionary, broken bytes,
 * an absent file and a refused open.
 */
#include "library/storage/migration/LegacyPreferences.h"

#include "fakes/core/FaultInjectingFileOps.h"
#include "library/storage/migration/PlistFixture.h"
#include "support/PrintTo.h"
#include "support/TempDir.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cerrno>

using namespace Qt::Literals::StringLiterals;

namespace {

TEST(LegacyPreferences, readsEveryValueTypeOfABinaryPropertyList) {
    TempDir dir;
    const QString path = dir.file(u"prefs.plist"_s);
    PlistFixture prefs;
    prefs.set("flag", plist_new_bool(1));
    prefs.set("count", plist_new_uint(42));
    // libplist takes an unsigned value, so -5 goes in as 2^64 - 5 and has to come back as signed
    // -5.
    prefs.set("negative", plist_new_uint(static_cast<uint64_t>(-5)));
    prefs.set("ratio", plist_new_real(0.25));
    prefs.set("name", plist_new_string("Grüße"));
    // The length is given apart from the bytes, so the data does not depend on a terminating zero.
    prefs.set("bytes", plist_new_data("\x01\x02", 2));
    // 2001-01-01T00:01:40Z.
    prefs.set("when", plist_new_date(100, 0));
    // The array and the dictionary below pass to their parent when they are set, so they are not
    // freed here.
    plist_t list = plist_new_array();
    plist_array_append_item(list, plist_new_string("a"));
    plist_array_append_item(list, plist_new_uint(1));
    prefs.set("list", list);
    plist_t nested = plist_new_dict();
    plist_dict_set_item(nested, "inner", plist_new_bool(0));
    prefs.set("nested", nested);
    prefs.writeBinary(path);
    FaultInjectingFileOps ops;

    const std::optional<QVariantMap> read = readLegacyPreferences(path, ops);

    ASSERT_TRUE(read);
    EXPECT_EQ(read->value(u"flag"_s), QVariant(true));
    EXPECT_EQ(read->value(u"count"_s).toLongLong(), 42);
    EXPECT_EQ(read->value(u"negative"_s).toLongLong(), -5);
    EXPECT_EQ(read->value(u"ratio"_s).toDouble(), 0.25);
    EXPECT_EQ(read->value(u"name"_s).toString(), u"Grüße"_s);
    EXPECT_EQ(read->value(u"bytes"_s).toByteArray(), QByteArray("\x01\x02", 2));
    // The date counts seconds from the start of 2001 in UTC, so 100 becomes one minute and 40
    // seconds past midnight.
    EXPECT_EQ(read->value(u"when"_s).toDateTime(),
              QDateTime(QDate(2001, 1, 1), QTime(0, 1, 40), QTimeZone::utc()));
    EXPECT_EQ(read->value(u"list"_s).toList(), (QVariantList{u"a"_s, qint64(1)}));
    EXPECT_EQ(read->value(u"nested"_s).toMap(), (QVariantMap{{u"inner"_s, false}}));
    // Nine keys were set, so none was dropped and none added.
    EXPECT_EQ(read->size(), 9);
}

TEST(LegacyPreferences, givesNothingForAnythingButADictionary) {
    TempDir dir;
    FaultInjectingFileOps ops;
    const QString array = dir.file(u"array.plist"_s);
    {
        // Written by hand because PlistFixture has a dictionary as its root. This is a well-formed
        // property list that must still be turned down.
        plist_t root = plist_new_array();
        char* bytes = nullptr;
        uint32_t length = 0;
        plist_to_bin(root, &bytes, &length);
        QFile file(array);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes, length);
        // The buffer and the root are separate allocations, each released with its own call.
        std::free(bytes);
        plist_free(root);
    }
    const QString garbage = dir.file(u"garbage.plist"_s);
    {
        QFile file(garbage);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Starts with the signature of a binary property list, so the reader has to fail on the
        // body.
        file.write("bplist00 but not really");
    }
    EXPECT_FALSE(readLegacyPreferences(array, ops));
    EXPECT_FALSE(readLegacyPreferences(garbage, ops));
    EXPECT_FALSE(readLegacyPreferences(dir.file(u"absent.plist"_s), ops));

    PlistFixture prefs;
    prefs.set("key", plist_new_string("value"));
    const QString readable = dir.file(u"prefs.plist"_s);
    prefs.writeBinary(readable);
    // The fault hits one open. The second read of the same file succeeds, which shows that the
    // refusal alone caused the empty result.
    ops.failNext(FileOps::Op::open, EACCES);
    EXPECT_FALSE(readLegacyPreferences(readable, ops));
    EXPECT_TRUE(readLegacyPreferences(readable, ops));
}

} // namespace
