#include "platform/update/Appcast.h"

#include "platform/update/UpdaterError.h"
#include "support/AppcastFixture.h"
#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kSha = u"ab"_s.repeated(32);

AppcastItem onlyItem(const QByteArray& xml) {
    const std::vector<AppcastItem> items = parseAppcast(xml);
    if (items.size() != 1)
        throw std::runtime_error("expected one item");
    return items.front();
}

} // namespace

TEST(Appcast, readsTheSecurityFieldsOfAnEnclosure) {
    UpdateSigningKey key;
    const QByteArray package = "package bytes";
    const AppcastItem item =
        onlyItem(appcastXml({signedEntry(key, u"1.6.2"_s, u"https://example.com/m-1.6.2.deb"_s, package)}));
    EXPECT_EQ(item.version, u"1.6.2"_s);
    EXPECT_EQ(item.displayVersion, u"1.6.2"_s);
    EXPECT_EQ(item.url, QUrl(u"https://example.com/m-1.6.2.deb"_s));
    EXPECT_EQ(item.length, static_cast<quint64>(package.size()));
    EXPECT_EQ(item.sha256, QCryptographicHash::hash(package, QCryptographicHash::Sha256));
    EXPECT_EQ(item.edSignature, key.sign(package));
}

// A field the feed garbles reads as absent, so the item can later be refused
// as unsigned instead of being checked against a half-read value.
TEST(Appcast, readsGarbledSecurityFieldsAsAbsent) {
    struct Case {
        const char* name;
        AppcastEntry entry;
        quint64 length;
        bool hasSha;
        bool hasSignature;
    };
    const QString signature = QString::fromLatin1(QByteArray(64, 'x').toBase64());
    const Case cases[] = {
        {"complete", {u"2"_s, {}, u"https://e/p"_s, u"10"_s, kSha, signature}, 10, true, true},
        {"negative length", {u"2"_s, {}, u"https://e/p"_s, u"-10"_s, kSha, signature}, 0, true, true},
        {"plus-signed length", {u"2"_s, {}, u"https://e/p"_s, u"+10"_s, kSha, signature}, 0, true, true},
        {"text length", {u"2"_s, {}, u"https://e/p"_s, u"ten"_s, kSha, signature}, 0, true, true},
        {"short digest", {u"2"_s, {}, u"https://e/p"_s, u"10"_s, kSha.left(62), signature}, 10, false, true},
        {"digest not hex", {u"2"_s, {}, u"https://e/p"_s, u"10"_s, u"zz"_s + kSha.mid(2), signature}, 10, false, true},
        {"signature not base64", {u"2"_s, {}, u"https://e/p"_s, u"10"_s, kSha, u"!!"_s + signature}, 10, true, false},
        {"short signature", {u"2"_s, {}, u"https://e/p"_s, u"10"_s, kSha, u"AAAA"_s}, 10, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AppcastItem item = onlyItem(appcastXml({c.entry}));
        EXPECT_EQ(item.length, c.length);
        EXPECT_EQ(!item.sha256.isEmpty(), c.hasSha);
        EXPECT_EQ(!item.edSignature.isEmpty(), c.hasSignature);
    }
}

TEST(Appcast, takesVersionsFromTheEnclosureWhenTheItemHasNone) {
    const QByteArray xml = R"(<rss xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle"><channel>
        <item><enclosure url="https://e/p.deb" length="3" sparkle:version="7" sparkle:shortVersionString="1.7"/></item>
        <item><enclosure url="https://e/q.deb" length="3" sparkle:version="8"/></item>
        </channel></rss>)";
    const std::vector<AppcastItem> items = parseAppcast(xml);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].version, u"7"_s);
    EXPECT_EQ(items[0].displayVersion, u"1.7"_s);
    EXPECT_EQ(items[1].displayVersion, u"8"_s);
}

TEST(Appcast, leavesOutItemsThatOfferNothingToDownload) {
    const QByteArray xml = R"(<rss xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle"
                                   xmlns:other="urn:other"><channel>
        <item><sparkle:version>2</sparkle:version></item>
        <item><sparkle:version>3</sparkle:version><enclosure url="relative/p.deb"/></item>
        <item><enclosure url="https://e/p.deb"/></item>
        <item><other:version>4</other:version><enclosure url="https://e/p.deb"/></item>
        <item><sparkle:version>5</sparkle:version><enclosure url="https://e/five.deb"/></item>
        </channel></rss>)";
    const std::vector<AppcastItem> items = parseAppcast(xml);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].version, u"5"_s);
}

TEST(Appcast, refusesWhatIsNotAnAppcast) {
    const QByteArray feeds[] = {
        "",
        "<html><body>Service unavailable</body></html>",
        "<rss><channel><item><sparkle:version>2</sparkle:version>",
        "<rss><channel><item>unterminated",
    };
    for (const QByteArray& feed : feeds) {
        SCOPED_TRACE(feed.toStdString());
        try {
            parseAppcast(feed);
            ADD_FAILURE() << "accepted";
        } catch (const UpdaterError& error) {
            EXPECT_EQ(error.kind(), UpdaterError::Kind::feedUnreadable);
        }
    }
}

TEST(Appcast, offersOnlyAStrictlyNewerDottedVersion) {
    const auto item = [](const char* version) {
        AppcastItem i;
        i.version = QString::fromLatin1(version);
        return i;
    };
    struct Case {
        const char* name;
        std::vector<AppcastItem> items;
        const char* current;
        std::optional<QString> chosen;
    };
    const Case cases[] = {
        {"newer patch", {item("1.6.2")}, "1.6.1", u"1.6.2"_s},
        {"numeric, not textual, order", {item("1.6.10"), item("1.6.9")}, "1.6.2", u"1.6.10"_s},
        {"the same version", {item("1.6.2")}, "1.6.2", std::nullopt},
        {"the same with a trailing zero", {item("1.6.0")}, "1.6", std::nullopt},
        {"older", {item("1.5.9")}, "1.6.2", std::nullopt},
        {"pre-release suffix", {item("1.7.0-beta")}, "1.6.2", std::nullopt},
        {"not a version", {item("latest"), item("1.6.3")}, "1.6.2", u"1.6.3"_s},
        {"first of equals", {item("2.0"), item("2.0.0")}, "1.0", u"2.0"_s},
        {"running version unreadable", {item("9.9")}, "dev", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<AppcastItem> chosen = newestItemAfter(c.items, QString::fromLatin1(c.current));
        EXPECT_EQ(chosen ? std::optional<QString>(chosen->version) : std::nullopt, c.chosen);
    }
}
