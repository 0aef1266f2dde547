#pragma once

#include "speakers/store/Nemotron3ModelSpec.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <stdexcept>

// Speaker model archives made at test time: small files at the entry list's
// paths, zipped with Info-ZIP's zip, and the model description that lists exactly
// that archive (its size and SHA-256, each entry's size and digest).

inline QString nemotron3TestSha256(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

inline QByteArray nemotron3TestFileBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return file.readAll();
}

inline void nemotron3TestWriteFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

// Eight small files at the entry list's paths below `folder`, their bytes
// told apart by `flavour` (same sizes for every flavour of one length).
inline void writeNemotron3ModelFiles(const QString& folder, const QByteArray& flavour = QByteArrayLiteral("a")) {
    int index = 0;
    for (const QString& path : Nemotron3ModelSpec::entryPaths()) {
        ++index;
        const QByteArray bytes = "file " + QByteArray::number(index - 1) + " of the speaker model, flavour "
            + flavour + "\n" + QByteArray(64 * index, char('a' + index));
        nemotron3TestWriteFile(folder + u'/' + path, bytes);
    }
}

// The entries of the files at the entry list's paths below `folder` that
// are there, in the list's order.
inline std::vector<ParakeetModelManifest::Entry> nemotron3EntriesOfFolder(const QString& folder) {
    std::vector<ParakeetModelManifest::Entry> entries;
    for (const QString& path : Nemotron3ModelSpec::entryPaths()) {
        const QString file = folder + u'/' + path;
        if (!QFileInfo::exists(file))
            continue;
        const QByteArray bytes = nemotron3TestFileBytes(file);
        entries.push_back({path, bytes.size(), nemotron3TestSha256(bytes)});
    }
    return entries;
}

// Zips everything in `folder` (hidden files and extra files too; links
// stored as links) into the new file `archive` with `zip`; `options` go
// before the archive's name ("-0" stores without compression).
inline void zipNemotron3Folder(const QString& folder, const QString& archive, const QStringList& options = {}) {
    QFile::remove(archive);
    QProcess zip;
    zip.setWorkingDirectory(folder);
    zip.start(QStringLiteral("zip"), QStringList {QStringLiteral("-q"), QStringLiteral("-r"), QStringLiteral("-X"),
                                                  QStringLiteral("-y")}
                                         + options + QStringList {archive, QStringLiteral(".")});
    if (!zip.waitForFinished(60000) || zip.exitStatus() != QProcess::NormalExit || zip.exitCode() != 0)
        throw std::runtime_error("zip failed: " + zip.readAllStandardError().toStdString());
}

// The model description of the archive as it is now, with the entries of the files in
// `folder` (as nemotron3EntriesOfFolder) and the archive at `url`.
inline Nemotron3ModelSpec nemotron3SpecOfArchive(const QString& archive, const QString& folder, const QUrl& url) {
    const QByteArray bytes = nemotron3TestFileBytes(archive);
    Nemotron3ModelSpec spec;
    spec.archiveName = Nemotron3ModelSpec::kArchiveName.toString();
    spec.archiveURL = url;
    spec.archiveSHA256 = nemotron3TestSha256(bytes);
    spec.archiveByteCount = bytes.size();
    spec.entries = nemotron3EntriesOfFolder(folder);
    return spec;
}

// Zips `folder` into `archive` and describes the result.
inline Nemotron3ModelSpec zipNemotron3ModelArchive(const QString& folder, const QString& archive, const QUrl& url,
                                                   const QStringList& options = {}) {
    zipNemotron3Folder(folder, archive, options);
    return nemotron3SpecOfArchive(archive, folder, url);
}

// A model description as JSON and back, for test helper programs given one on the
// command line.
inline QByteArray nemotron3SpecToJson(const Nemotron3ModelSpec& spec) {
    QJsonArray entries;
    for (const ParakeetModelManifest::Entry& entry : spec.entries)
        entries.append(QJsonObject {{QStringLiteral("path"), entry.path},
                                    {QStringLiteral("size"), entry.size},
                                    {QStringLiteral("sha256"), entry.sha256}});
    return QJsonDocument(QJsonObject {{QStringLiteral("archiveName"), spec.archiveName},
                                      {QStringLiteral("archiveURL"), spec.archiveURL.toString()},
                                      {QStringLiteral("archiveSHA256"), spec.archiveSHA256},
                                      {QStringLiteral("archiveByteCount"), spec.archiveByteCount},
                                      {QStringLiteral("entries"), entries}})
        .toJson();
}

inline Nemotron3ModelSpec nemotron3SpecFromJson(const QByteArray& json) {
    const QJsonObject object = QJsonDocument::fromJson(json).object();
    Nemotron3ModelSpec spec;
    spec.archiveName = object.value(QStringLiteral("archiveName")).toString();
    spec.archiveURL = QUrl(object.value(QStringLiteral("archiveURL")).toString());
    spec.archiveSHA256 = object.value(QStringLiteral("archiveSHA256")).toString();
    spec.archiveByteCount = object.value(QStringLiteral("archiveByteCount")).toInteger();
    for (const QJsonValue& value : object.value(QStringLiteral("entries")).toArray()) {
        const QJsonObject entry = value.toObject();
        spec.entries.push_back({entry.value(QStringLiteral("path")).toString(),
                                entry.value(QStringLiteral("size")).toInteger(),
                                entry.value(QStringLiteral("sha256")).toString()});
    }
    return spec;
}
