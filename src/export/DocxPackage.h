#pragma once

#include "core/Error.h"
#include "export/ConversationExportRun.h"
#include "export/DocxAttributedText.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>

// The Word file of an export: the document writer's ZIP package with the run
// properties of its XML parts put in the order the Office Open XML schema
// prescribes, rebuilt by a small ZIP reader and writer of our own. Whatever
// looks unexpected in a package keeps it exactly as the writer made it.
// Stateless and pure; any thread, several at once.
namespace DocxPackage {

// One ZIP entry as read from the central directory.
struct Entry {
    QByteArray name;
    quint16 versionMadeBy = 0;
    quint16 versionNeeded = 0;
    // Bits 0 (encryption) and 3 (data descriptor) are never set in an entry
    // the reader accepts.
    quint16 flags = 0;
    // 0 stored, 8 DEFLATE; other methods pass through untouched when the
    // entry is not rewritten.
    quint16 method = 0;
    quint16 time = 0;
    quint16 date = 0;
    // CRC-32 of the uncompressed data.
    quint32 crc = 0;
    quint32 compressedSize = 0;
    quint32 size = 0;
    quint32 externalAttributes = 0;
    // The data as stored: compressed when `method` is 8.
    QByteArray payload;

    bool operator==(const Entry&) const = default;
};

// Why a package could not be read or normalised. It never reaches the user:
// the package is then kept as written.
class PackageError final : public Error {
public:
    enum class Kind {
        // "zip64", "flags N" (encryption or a data descriptor) or "method N"
        // (an XML entry neither stored nor deflated).
        unsupported,
        // An XML entry whose DEFLATE data is empty or does not decode to its size.
        inflateFailed,
        // An XML entry whose data does not have the CRC-32 its header gives.
        crcMismatch,
        // No end record, a wrong signature, or a field or data past the end.
        notAZip,
    };

    static PackageError unsupported(const QString& text);
    static PackageError inflateFailed(const QString& entryName);
    static PackageError crcMismatch(const QString& entryName);
    static PackageError notAZip();

    Kind kind() const noexcept { return m_kind; }
    // The unsupported feature or the entry name; empty for notAZip.
    const QString& text() const noexcept { return m_text; }
    // The kind and its text, as the keep-as-written log line gives them
    // ("unsupported(flags 8)", "notAZip").
    QString description() const;

private:
    PackageError(Kind kind, QString text);

    Kind m_kind;
    QString m_text;
};

// The Word document of the paragraphs: the document writer's package of their
// attributed text, normalised or kept. Throws DocxDocumentWriterError when the
// writer fails.
QByteArray makeDocument(const QList<ConversationExport::Paragraph>& paragraphs);
// The paragraphs as the writer takes them: every run in the export's regular
// or bold attributes, a "\n" in the regular ones after every paragraph but
// the last, nothing else.
DocxAttributedText attributedDocument(const QList<ConversationExport::Paragraph>& paragraphs);

// `normalize` of the bytes; on any PackageError the bytes unchanged and the
// line "[DOCX] package left as written by AppKit: " with its description.
// Never throws.
QByteArray normalizeOrKeep(const QByteArray& bytes);
// The package with the run properties of every XML part corrected; the input
// itself when no part changes. Throws PackageError.
QByteArray normalize(const QByteArray& bytes);
// The ZIP entries in central-directory order. Throws PackageError.
QList<Entry> readEntries(const QByteArray& bytes);
// A ZIP package of the entries, in order, without extra fields or comments.
// Entries must keep to the classic format's 16- and 32-bit fields.
QByteArray writeEntries(const QList<Entry>& entries);

// The raw DEFLATE payload decoded to exactly `size` bytes; throws
// PackageError inflateFailed with the entry name.
QByteArray inflate(const QByteArray& payload, quint32 size, const QString& entryName);
// Raw DEFLATE of the bytes; none for empty input or when the encoder fails.
std::optional<QByteArray> deflate(const QByteArray& bytes);
// The CRC-32 of ZIP and zlib; 0 for no bytes.
quint32 crc32(QByteArrayView bytes);
// The XML text with the complex-script size element under its schema name
// and the bold flag right after the font element in every run-properties block.
QString fixRunProperties(const QString& xml);

// Little-endian fields. A read past the end throws PackageError notAZip; a
// 32-bit field is two 16-bit halves, low half first.
quint16 readUInt16(const QByteArray& bytes, qint64 position);
quint32 readUInt32(const QByteArray& bytes, qint64 position);
void appendUInt16(QByteArray& bytes, quint16 value);
void appendUInt32(QByteArray& bytes, quint32 value);

} // namespace DocxPackage
