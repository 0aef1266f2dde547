/*
 * Loading is all or nothing: each helper answers with an empty optional on a fault and
 * loadLicenseDocuments passes it up at once, so a half-read list never leaves it. The index is
 * checked whole first, then the named files are read in its order. LicenseNotices runs this once
 * behind a once_flag and turns a failure into an empty list, which its callers cannot tell from an
 * index with no entries.
 */
#include "ui/settings/LicenseNotices.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QStringDecoder>

using namespace Qt::Literals::StringLiterals;

namespace {

// Looks at the error state after reading too, because readAll hands back the bytes it got before a
// failure; without that check a cut-off licence would pass as whole.
std::optional<QByteArray> licenseReadWhole(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

std::optional<QString> licenseDecodeUtf8(const QByteArray& bytes) {
    // Stateless makes a sequence cut off at the end of the bytes an error instead of something
    // kept for a next chunk: a file ending in a lone C3 byte is refused.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

std::optional<QList<LicenseDocument>> loadLicenseDocuments(const QString& folder) {
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return std::nullopt;
    const QDir dir(folder);
    const std::optional<QByteArray> index = licenseReadWhole(dir.filePath(u"index.json"_s));
    if (!index)
        return std::nullopt;
    QJsonParseError parseError;
    const QJsonDocument json = QJsonDocument::fromJson(*index, &parseError);
    if (parseError.error != QJsonParseError::NoError || !json.isArray())
        return std::nullopt;

    // Decode the whole index before reading any file, as a decoder would.
    struct Entry {
        QString id, title, filename;
    };
    QList<Entry> entries;
    for (const QJsonValue& value : json.array()) {
        if (!value.isObject())
            return std::nullopt;
        const QJsonObject object = value.toObject();
        const QJsonValue id = object.value(u"id"_s);
        const QJsonValue title = object.value(u"title"_s);
        const QJsonValue filename = object.value(u"filename"_s);
        if (!id.isString() || !title.isString() || !filename.isString())
            return std::nullopt;
        entries.append({id.toString(), title.toString(), filename.toString()});
    }

    QList<LicenseDocument> documents;
    documents.reserve(entries.size());
    for (const Entry& entry : entries) {
        const std::optional<QByteArray> bytes = licenseReadWhole(dir.filePath(entry.filename));
        if (!bytes)
            return std::nullopt;
        std::optional<QString> text = licenseDecodeUtf8(*bytes);
        if (!text)
            return std::nullopt;
        documents.append({entry.id, entry.title, std::move(*text)});
    }
    return documents;
}

LicenseNotices::LicenseNotices(std::function<QString()> locateFolder) : m_locateFolder(std::move(locateFolder)) {}

const QList<LicenseDocument>& LicenseNotices::documents() {
    // Callers that arrive during the first load wait here for it. If m_locateFolder throws, the
    // flag stays unset and the next call loads again.
    std::call_once(m_loaded, [this] {
        if (std::optional<QList<LicenseDocument>> loaded = loadLicenseDocuments(m_locateFolder ? m_locateFolder() : QString()))
            m_documents = std::move(*loaded);
    });
    return m_documents;
}
