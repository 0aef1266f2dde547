/*
 * Turns the bytes of an update feed into items and picks the one to offer. parseAppcast walks the
 * XML as a stream and gives the items of a channel to readItem, which collects the versions and
 * the enclosure through strict field parsers. A length, digest or signature that does not parse
 * becomes 0 or empty bytes, while broken XML fails the whole feed. newestItemAfter then compares
 * versions as numbers, not as text.
 */
#include "platform/update/Appcast.h"

#include "platform/update/UpdaterError.h"

#include <QVersionNumber>
#include <QXmlStreamReader>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr qsizetype kSha256Bytes = 32;
constexpr qsizetype kEd25519SignatureBytes = 64;

// Digits and dots only, all of the text: a suffix such as "-beta" would be
// ignored by QVersionNumber and make a pre-release look final.
std::optional<QVersionNumber> parseVersion(QStringView text) {
    // suffix receives the index where the number ends: for "1.6.2-beta" that is 5 of 10
    // characters, so the text is refused. normalized() drops trailing zeros; without it
    // QVersionNumber would rank 1.6.0 above 1.6.
    qsizetype suffix = 0;
    const QVersionNumber version = QVersionNumber::fromString(text, &suffix);
    if (version.isNull() || suffix != text.size())
        return std::nullopt;
    return version.normalized();
}

// toULongLong takes a leading plus sign, so that is refused separately. Failure gives 0, the same
// as a missing length.
quint64 parseLength(QStringView text) {
    bool ok = false;
    const qulonglong length = text.toULongLong(&ok);
    return ok && !text.startsWith(u'+') ? length : 0;
}

QByteArray parseHex(QStringView text, qsizetype bytes) {
    // fromHex skips characters that are not hex digits instead of failing, so size and digits are
    // checked first: 32 bytes need exactly 64 digits.
    if (text.size() != bytes * 2)
        return {};
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (!((u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F')))
            return {};
    }
    return QByteArray::fromHex(text.toLatin1());
}

QByteArray parseBase64(QStringView text, qsizetype bytes) {
    const auto decoded =
        QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != bytes)
        return {};
    return decoded.decoded;
}

void readEnclosure(const QXmlStreamAttributes& attributes, AppcastItem& item, QString& version,
                   QString& displayVersion) {
    item.url = QUrl(attributes.value(u"url"_s).toString(), QUrl::StrictMode);
    item.length = parseLength(attributes.value(u"length"_s));
    item.edSignature = parseBase64(attributes.value(kSparkleNamespace.toString(), u"edSignature"_s),
                                   kEd25519SignatureBytes);
    item.sha256 = parseHex(attributes.value(kMurmurscribeUpdateNamespace.toString(), u"sha256"_s), kSha256Bytes);
    version = attributes.value(kSparkleNamespace.toString(), u"version"_s).toString();
    displayVersion = attributes.value(kSparkleNamespace.toString(), u"shortVersionString"_s).toString();
}

// Reads one <item> up to its end tag.
std::optional<AppcastItem> readItem(QXmlStreamReader& reader) {
    AppcastItem item;
    QString elementVersion, elementDisplayVersion, enclosureVersion, enclosureDisplayVersion;
    bool hasEnclosure = false;
    // Each branch has to consume its element up to the end tag, because readNextStartElement stops
    // at the next end tag it meets and would take a child's for the item's.
    while (reader.readNextStartElement()) {
        const bool sparkle = reader.namespaceUri() == kSparkleNamespace;
        if (sparkle && reader.name() == u"version") {
            elementVersion = reader.readElementText().trimmed();
        } else if (sparkle && reader.name() == u"shortVersionString") {
            elementDisplayVersion = reader.readElementText().trimmed();
        } else if (reader.namespaceUri().isEmpty() && reader.name() == u"enclosure" && !hasEnclosure) {
            hasEnclosure = true;
            // The attributes belong to the current start tag, so they are read before
            // skipCurrentElement moves the reader on. Later enclosures of the same item are
            // skipped.
            readEnclosure(reader.attributes(), item, enclosureVersion, enclosureDisplayVersion);
            reader.skipCurrentElement();
        } else {
            reader.skipCurrentElement();
        }
    }
    // A version element wins over the enclosure's attribute, whichever comes first in the feed.
    item.version = !elementVersion.isEmpty() ? elementVersion : enclosureVersion;
    item.displayVersion = !elementDisplayVersion.isEmpty() ? elementDisplayVersion : enclosureDisplayVersion;
    if (item.displayVersion.isEmpty())
        item.displayVersion = item.version;
    if (!hasEnclosure || item.version.isEmpty() || !item.url.isValid() || item.url.isRelative())
        return std::nullopt;
    return item;
}

} // namespace

std::vector<AppcastItem> parseAppcast(const QByteArray& xml) {
    QXmlStreamReader reader(xml);
    std::vector<AppcastItem> items;
    if (!reader.readNextStartElement() || reader.name() != u"rss")
        throw UpdaterError(UpdaterError::Kind::feedUnreadable, u"feed: no rss root"_s);
    while (reader.readNextStartElement()) {
        if (reader.name() != u"channel") {
            reader.skipCurrentElement();
            continue;
        }
        while (reader.readNextStartElement()) {
            if (reader.name() != u"item" || !reader.namespaceUri().isEmpty()) {
                reader.skipCurrentElement();
                continue;
            }
            if (std::optional<AppcastItem> item = readItem(reader))
                items.push_back(std::move(*item));
        }
    }
    // The loops end on an XML error just as they do on an end tag, so the error is looked for
    // afterwards. A feed cut off halfway throws even when some items were already read.
    if (reader.hasError())
        throw UpdaterError(UpdaterError::Kind::feedUnreadable,
                           u"feed: xml error at line %1"_s.arg(reader.lineNumber()));
    return items;
}

std::optional<AppcastItem> newestItemAfter(const std::vector<AppcastItem>& items, QStringView currentVersion) {
    const std::optional<QVersionNumber> current = parseVersion(currentVersion);
    if (!current)
        return std::nullopt;
    const AppcastItem* best = nullptr;
    std::optional<QVersionNumber> bestVersion;
    for (const AppcastItem& item : items) {
        const std::optional<QVersionNumber> version = parseVersion(item.version);
        // From 1.6.2, the items 1.7.0, 1.10.0 and 1.10 yield 1.10.0: ten is above seven, and the
        // equal 1.10 does not replace it.
        if (!version || *version <= *current || (bestVersion && *version <= *bestVersion))
            continue;
        best = &item;
        bestVersion = version;
    }
    if (!best)
        return std::nullopt;
    return *best;
}
