/*
 * Builds update feeds in memory for tests. signedEntry derives length, SHA-256 and signature from
 * the package bytes, and appcastXml renders a list of entries as one UTF-8 RSS document. Between
 * the two steps an entry is plain text, so a test can alter or clear one field of a matching entry
 * and get a feed that differs in that field alone.
 */
#pragma once

#include "support/UpdateSigningKey.h"

#include <QCryptographicHash>
#include <QList>
#include <QString>

// One <item> of a test appcast, written as the feed has it; empty texts
// leave the attribute or element out.
struct AppcastEntry {
    QString version;
    QString displayVersion;
    QString url;
    QString length;
    QString sha256Hex;
    QString signatureBase64;
};

// An entry whose length, digest and signature match `package`.
inline AppcastEntry signedEntry(const UpdateSigningKey& key, const QString& version, const QString& url,
                                const QByteArray& package) {
    // The values follow the field order of AppcastEntry; all are QString, so reordering the fields
    // would still compile and mix them up.
    return {version,
            version,
            url,
            QString::number(package.size()),
            QString::fromLatin1(QCryptographicHash::hash(package, QCryptographicHash::Sha256).toHex()),
            QString::fromLatin1(key.sign(package).toBase64())};
}

inline QByteArray appcastXml(const QList<AppcastEntry>& entries) {
    const auto attribute = [](const char* name, const QString& value) {
        // Both placeholders are filled in one pass, so a "%1" inside the value stays as it is.
        return value.isEmpty() ? QString() : QStringLiteral(" %1=\"%2\"").arg(QLatin1String(name), value.toHtmlEscaped());
    };
    QString xml = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<rss version=\"2.0\" xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\" "
        "xmlns:murmurscribe=\"urn:murmurscribe:update\">\n<channel>\n<title>Murmurscribe</title>\n");
    for (const AppcastEntry& entry : entries) {
        xml += QStringLiteral("<item>\n<title>Version %1</title>\n").arg(entry.displayVersion.toHtmlEscaped());
        if (!entry.version.isEmpty())
            xml += QStringLiteral("<sparkle:version>%1</sparkle:version>\n").arg(entry.version.toHtmlEscaped());
        if (!entry.displayVersion.isEmpty())
            xml += QStringLiteral("<sparkle:shortVersionString>%1</sparkle:shortVersionString>\n")
                       .arg(entry.displayVersion.toHtmlEscaped());
        // The enclosure and its type are written even when the other attributes are all left out.
        xml += QStringLiteral("<enclosure") + attribute("url", entry.url) + attribute("length", entry.length) +
               attribute("murmurscribe:sha256", entry.sha256Hex) +
               attribute("sparkle:edSignature", entry.signatureBase64) +
               QStringLiteral(" type=\"application/octet-stream\"/>\n</item>\n");
    }
    xml += QStringLiteral("</channel>\n</rss>\n");
    return xml.toUtf8();
}
