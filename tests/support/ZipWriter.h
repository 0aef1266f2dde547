/*
 * Builds a zip archive in memory from a list of entries and can save it to a file. Callers fill
 * the list, through the factories or by hand, set the options and then ask for the bytes; each
 * call lays the archive out afresh and leaves the object unchanged. Overrides go out as given,
 * with no check that they agree with the rest, which is how contradictory headers are made.
 * Integers pass through one little-endian helper, the byte order zip requires.
 */
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtEndian>

#include <array>
#include <optional>
#include <stdexcept>
#include <vector>

// Writes small zip archives of stored (uncompressed) entries with any raw
// name, flags and external attributes, for the entries the zip tool will not
// make: "../x", absolute names, device and FIFO entries, names holding odd bytes.
struct ZipWriter {
    struct Entry {
        QByteArray name;
        QByteArray data;
        quint32 externalAttributes = 0100644u << 16;
        // The high byte names the host system; 3 tells readers that the upper half of
        // externalAttributes is a Unix mode.
        quint16 versionMadeBy = (3 << 8) | 20; // Unix, zip 2.0
        // Copied into both headers; setting a bit changes nothing in how the name or data is
        // written.
        quint16 flags = 0;
        // Extra fields of the central header only.
        QByteArray centralExtra;
        // The local header's name when it differs from the central one.
        std::optional<QByteArray> localName;
        // The data's own CRC-32 when empty.
        std::optional<quint32> crc;
        // The central header's sizes and offset saturated, their values in a ZIP64 field.
        bool zip64Fields = false;
    };

    std::vector<Entry> entries;
    // The classic end record's count, size and offset saturated, their
    // values in a ZIP64 end record and its locator.
    bool zip64EndRecords = false;
    // The count the end record gives, when not the number of entries.
    std::optional<quint16> recordedEntryCount;

    // The mode includes the file type bits, so a device or FIFO needs only another mode: 0100644
    // is 0x81A4 and is stored as 0x81A40000.
    static Entry file(QByteArray name, QByteArray data, quint32 unixMode = 0100644) {
        Entry entry;
        entry.name = std::move(name);
        entry.data = std::move(data);
        entry.externalAttributes = unixMode << 16;
        return entry;
    }
    // The name is kept as given; no trailing slash is added.
    static Entry folder(QByteArray name) { return file(std::move(name), {}, 0040755); }

    // Info-ZIP's Unicode path field: the name unzip uses instead of the header's.
    static QByteArray unicodePathField(const QByteArray& headerName, const QByteArray& path) {
        QByteArray field;
        appendLE16(field, 0x7075);
        // The length covers what follows it: one version byte, four CRC bytes and the path, so a
        // 3-byte path gives 8.
        appendLE16(field, quint16(5 + path.size()));
        field.append(char(1));
        // Ties the field to the header's name: a reader ignores the path if this CRC does not
        // match that name.
        appendLE32(field, crc32(headerName));
        field.append(path);
        return field;
    }

    // Local headers and data go straight to `out` while the central directory grows beside it,
    // since it must follow the last entry yet record where each one began.
    QByteArray bytes() const {
        QByteArray out;
        QByteArray directory;
        for (const Entry& entry : entries) {
            // Taken before the header is appended, so it points at the header's signature.
            const quint32 offset = quint32(out.size());
            const quint32 crc = entry.crc.value_or(crc32(entry.data));
            const quint32 size = quint32(entry.data.size());
            appendLE32(out, 0x04034b50);
            appendLE16(out, 20);
            appendLE16(out, entry.flags);
            appendLE16(out, 0); // stored
            appendLE16(out, 0);
            appendLE16(out, 0x21); // 1980-01-01
            appendLE32(out, crc);
            appendLE32(out, size);
            appendLE32(out, size);
            // Being optional, an empty local name can be told from no override.
            const QByteArray localName = entry.localName.value_or(entry.name);
            appendLE16(out, quint16(localName.size()));
            appendLE16(out, 0);
            out.append(localName);
            out.append(entry.data);

            QByteArray extra;
            // The format fixes the order: size, compressed size, offset, three 8-byte values
            // making 24. Readers look here only for header values that are saturated. The local
            // header keeps its real sizes.
            if (entry.zip64Fields) {
                appendLE16(extra, 0x0001);
                appendLE16(extra, 24);
                appendLE64(extra, size);
                appendLE64(extra, size);
                appendLE64(extra, offset);
            }
            extra.append(entry.centralExtra);
            const quint32 shownSize = entry.zip64Fields ? 0xFFFFFFFF : size;
            appendLE32(directory, 0x02014b50);
            appendLE16(directory, entry.versionMadeBy);
            appendLE16(directory, entry.zip64Fields ? 45 : 20);
            appendLE16(directory, entry.flags);
            appendLE16(directory, 0);
            appendLE16(directory, 0);
            appendLE16(directory, 0x21);
            appendLE32(directory, crc);
            appendLE32(directory, shownSize);
            appendLE32(directory, shownSize);
            appendLE16(directory, quint16(entry.name.size()));
            appendLE16(directory, quint16(extra.size()));
            appendLE16(directory, 0); // comment
            appendLE16(directory, 0); // disk
            appendLE16(directory, 0); // internal attributes
            appendLE32(directory, entry.externalAttributes);
            appendLE32(directory, entry.zip64Fields ? 0xFFFFFFFF : offset);
            directory.append(entry.name);
            directory.append(extra);
        }
        // Must be read before the directory is appended, or it would give the directory's end.
        const quint64 directoryOffset = quint64(out.size());
        const quint64 count = recordedEntryCount.value_or(quint16(entries.size()));
        out.append(directory);
        if (zip64EndRecords) {
            const quint64 recordOffset = quint64(out.size());
            appendLE32(out, 0x06064b50);
            // Counts the bytes after this field: 2 + 2 + 4 + 4 + 4 × 8 = 44.
            appendLE64(out, 44);
            appendLE16(out, 45);
            appendLE16(out, 45);
            appendLE32(out, 0);
            appendLE32(out, 0);
            appendLE64(out, count);
            appendLE64(out, count);
            appendLE64(out, quint64(directory.size()));
            appendLE64(out, directoryOffset);
            appendLE32(out, 0x07064b50);
            appendLE32(out, 0);
            // The locator leads a reader back to the ZIP64 record, whose start was noted before
            // its signature was written.
            appendLE64(out, recordOffset);
            appendLE32(out, 1);
        }
        appendLE32(out, 0x06054b50);
        appendLE16(out, 0);
        appendLE16(out, 0);
        appendLE16(out, zip64EndRecords ? 0xFFFF : quint16(count));
        appendLE16(out, zip64EndRecords ? 0xFFFF : quint16(count));
        appendLE32(out, zip64EndRecords ? 0xFFFFFFFF : quint32(directory.size()));
        appendLE32(out, zip64EndRecords ? 0xFFFFFFFF : quint32(directoryOffset));
        appendLE16(out, 0);
        return out;
    }

    void write(const QString& path) const {
        const QByteArray archive = bytes();
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(archive) != archive.size())
            throw std::runtime_error("cannot write the zip fixture");
    }

    // Table-driven, one lookup per byte; empty data gives 0, as the two inversions cancel.
    static quint32 crc32(const QByteArray& data) {
        static const std::array<quint32, 256> table = [] {
            std::array<quint32, 256> made {};
            for (quint32 n = 0; n < 256; ++n) {
                // Entry 128 shifts down to 1 in seven steps, and the eighth makes it 0xEDB88320.
                quint32 c = n;
                for (int k = 0; k < 8; ++k)
                    c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
                made[n] = c;
            }
            return made;
        }();
        quint32 crc = 0xFFFFFFFFu;
        for (const char byte : data)
            crc = table[(crc ^ quint8(byte)) & 0xFF] ^ (crc >> 8);
        return crc ^ 0xFFFFFFFFu;
    }

    static void appendLE16(QByteArray& out, quint16 value) { appendLE(out, value); }
    static void appendLE32(QByteArray& out, quint32 value) { appendLE(out, value); }
    static void appendLE64(QByteArray& out, quint64 value) { appendLE(out, value); }

private:
    // The type of `value` sets how many bytes are written, so calls go through the fixed-width
    // wrappers: a plain 20 passed here would take four bytes, not two.
    template <typename T>
    static void appendLE(QByteArray& out, T value) {
        char b[sizeof(T)];
        qToLittleEndian(value, b);
        out.append(b, sizeof(T));
    }
};
