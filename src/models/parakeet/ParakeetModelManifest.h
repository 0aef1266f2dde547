#pragma once

#include "core/Error.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

class FileOps;
class ResourceLocator;

// Why the manifest's bytes were refused: they are not the JSON form, or they
// are but describe no usable file list.
class ParakeetModelManifestError final : public Error {
public:
    enum class Kind { dataCorrupted, fileReadCorruptFile };

    ParakeetModelManifestError(Kind kind, const QString& detail);
    Kind kind() const noexcept { return m_kind; }

private:
    Kind m_kind;
};

// The list of model files the program ships, with their exact sizes and
// digests. The digests describe the shipped model files, not the program.
struct ParakeetModelManifest {
    struct Entry {
        // Relative to the model folder, "/"-separated.
        QString path;
        qint64 size = 0;
        // 64 lower-case hexadecimal characters.
        QString sha256;
        bool operator==(const Entry&) const = default;
    };

    static constexpr QStringView kResourceName = u"ParakeetModelManifest.json";

    int format = 1;
    QString model;
    std::vector<Entry> files;

    bool operator==(const ParakeetModelManifest&) const = default;

    QByteArray toJson() const;
    // Decodes and checks: format 1, a non-empty file list, and every entry a
    // relative path without ".." whose size is not negative and whose digest
    // has 64 characters. Throws ParakeetModelManifestError.
    static ParakeetModelManifest decodeValidated(const QByteArray& json);
    // The manifest among the resources; none when it is missing, unreadable
    // or refused. Nothing is logged.
    static std::optional<ParakeetModelManifest> fromResources(const ResourceLocator& resources, FileOps& files);
    // The program's own manifest, read once per process on first use.
    static const std::optional<ParakeetModelManifest>& shipped();
};

// The entries sorted by path (byte order), as every check walks them.
std::vector<ParakeetModelManifest::Entry> sortedByPath(std::vector<ParakeetModelManifest::Entry> entries);

// SHA-256 of the lines "path\tsize\tsha256" of the entries sorted by path,
// joined by "\n" without a final one: it changes with any path, size or
// digest, and not with the order of the entries or the other fields.
QString computeManifestIdentity(const std::vector<ParakeetModelManifest::Entry>& entries);

// The entries inside `folder` ("/" appended when missing), with that prefix
// removed from their paths.
std::vector<ParakeetModelManifest::Entry> manifestEntriesUnderFolder(
    QString folder, const std::vector<ParakeetModelManifest::Entry>& entries);
