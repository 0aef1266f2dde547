#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <QUrl>
#include <QtGlobal>

#include <optional>
#include <vector>

// The namespaces of the appcast's own elements and attributes.
inline constexpr QStringView kSparkleNamespace = u"http://www.andymatuschak.org/xml-namespaces/sparkle";
inline constexpr QStringView kMurmurscribeUpdateNamespace = u"urn:murmurscribe:update";

// One update the feed offers.
struct AppcastItem {
    // Compared with the running version (dotted numbers).
    QString version;
    // Shown to the user; the version when the feed gives none.
    QString displayVersion;
    QUrl url;
    // 0, and empty bytes, when the feed gives none or an unreadable one.
    quint64 length = 0;
    QByteArray sha256;
    QByteArray edSignature;

    bool operator==(const AppcastItem&) const = default;
};

// The items of an RSS appcast:
//   <item>
//     <sparkle:version>1.6.2</sparkle:version>
//     <sparkle:shortVersionString>1.6.2</sparkle:shortVersionString>
//     <enclosure url="…" length="…" sparkle:edSignature="base64" murmurscribe:sha256="hex"/>
//   </item>
// The versions may also be attributes of the enclosure. Items without a
// version or a package address are left out. Throws UpdaterError
// (feedUnreadable) for anything that is not such a feed.
std::vector<AppcastItem> parseAppcast(const QByteArray& xml);

// The item with the highest version above `currentVersion`, the first of
// equals; items whose version is not dotted numbers are never chosen.
std::optional<AppcastItem> newestItemAfter(const std::vector<AppcastItem>& items, QStringView currentVersion);
