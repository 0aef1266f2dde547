/*
 * Makes the bytes of a Word file from paragraphs of runs, then corrects run properties inside the
 * finished ZIP package. makeDocument joins the paragraphs into attributed text, has
 * DocxDocumentWriter write the package and passes it to normalizeOrKeep. From there normalize
 * reads the entries, unpacks and checks the XML parts, and writes a new package only if a part
 * changed. The list of Entry values links reading and writing, with payloads kept in their packed
 * form. Problems in a package travel as PackageError, which normalizeOrKeep turns into a log line
 * and the untouched bytes.
 */
#include "export/DocxPackage.h"

#include "core/LocalizedText.h"
#include "core/Log.h"
#include "export/DocxDocumentWriter.h"

#include <zlib.h>

#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr auto kDocxTag = u"DOCX";

// ZIP numbers are little-endian, so this value stands in the file as the bytes 50 4B 05 06, "PK"
// and two numbers.
constexpr quint32 kDocxEndRecordSignature = 0x06054B50;
constexpr quint32 kDocxCentralHeaderSignature = 0x02014B50;
constexpr quint32 kDocxLocalHeaderSignature = 0x04034B50;
constexpr qint64 kDocxEndRecordSize = 22;
// The end record's comment length is a 16-bit field, which bounds how far before the end of the
// file the record can start.
constexpr qint64 kDocxLongestComment = 65'535;
constexpr qint64 kDocxCentralHeaderSize = 46;
constexpr qint64 kDocxLocalHeaderSize = 30;
// Bit 0: encrypted; bit 3: sizes and CRC in a data descriptor after the data.
constexpr quint16 kDocxRefusedFlags = 0x0009;
// DEFLATE cannot expand data by more than about 1032 to 1; a size beyond that
// cannot come out of the payload, and is not worth a buffer.
constexpr qint64 kDocxLargestInflateRatio = 1032;

constexpr LocalizedText kDocxPackageUnreadable{"DocxPackage", "docx_package_unreadable",
                                               "Error description: the Word file's ZIP package cannot be read",
                                               "The Word document's package could not be read."};

QString docxKindName(DocxPackage::PackageError::Kind kind) {
    switch (kind) {
    case DocxPackage::PackageError::Kind::unsupported:
        return u"unsupported"_s;
    case DocxPackage::PackageError::Kind::inflateFailed:
        return u"inflateFailed"_s;
    case DocxPackage::PackageError::Kind::crcMismatch:
        return u"crcMismatch"_s;
    case DocxPackage::PackageError::Kind::notAZip:
        return u"notAZip"_s;
    }
    // Reached only by a value outside the enum, since every enumerator returns above.
    return u"unknown"_s;
}

QByteArray docxSlice(const QByteArray& bytes, qint64 position, qint64 length) {
    // The length is compared with what is left after the position, not added to it, so a huge
    // value cannot overflow the check. An empty slice right at the end is allowed.
    if (position < 0 || length < 0 || position > bytes.size() || length > bytes.size() - position)
        throw DocxPackage::PackageError::notAZip();
    return bytes.mid(position, length);
}

// Every occurrence of `needle` in `haystack` removed.
QByteArray docxWithout(QByteArray haystack, QByteArrayView needle) {
    qsizetype at = 0;
    // The search resumes where the removal happened, so a needle that moved up into that place is
    // found too.
    while ((at = haystack.indexOf(needle, at)) >= 0)
        haystack.remove(at, needle.size());
    return haystack;
}

// One run-properties body with exactly one bold flag, placed right after the
// first font element, or first when the body has none.
QByteArray docxBoldAfterFonts(const QByteArray& body) {
    // The schema for run properties puts fonts before bold. A body "<w:b/><w:rFonts
    // w:ascii="X"/><w:sz w:val="24"/>" becomes "<w:rFonts w:ascii="X"/><w:b/><w:sz w:val="24"/>";
    // one already in that order comes back unchanged, which lets normalize see that nothing needs
    // rewriting.
    static constexpr QByteArrayView bold = "<w:b/>";
    QByteArray cleaned = docxWithout(body, bold);
    qsizetype insertAt = 0;
    const qsizetype fonts = cleaned.indexOf("<w:rFonts ");
    if (fonts >= 0) {
        // The insertion point is measured in the cleaned copy, after the old flags are gone. If
        // the font element has no "/>" after it, the flag goes to the front.
        const qsizetype end = cleaned.indexOf("/>", fonts);
        if (end >= 0)
            insertAt = end + 2;
    }
    cleaned.insert(insertAt, bold);
    return cleaned;
}

// The run-property corrections on UTF-8 bytes. The markers are ASCII, and a
// UTF-8 decoder that replaces invalid sequences never takes an ASCII byte
// into one, so this changes the bytes exactly where the corrections change
// the decoded text.
QByteArray docxFixedRunProperties(QByteArray bytes) {
    // One search spares most parts the three replacements, which cover the tag with attributes,
    // the empty tag and the end tag.
    if (bytes.contains("sz-cs")) {
        bytes.replace("<w:sz-cs ", "<w:szCs ");
        bytes.replace("<w:sz-cs/>", "<w:szCs/>");
        bytes.replace("</w:sz-cs>", "</w:szCs>");
    }
    // Only bodies with a bold flag are reordered; the renames above are kept in this early return.
    if (!bytes.contains("<w:b/>"))
        return bytes;

    static constexpr QByteArrayView open = "<w:rPr>";
    static constexpr QByteArrayView close = "</w:rPr>";
    // The view is taken after the replacements, which may move the buffer, and bytes must stay
    // unchanged while it is in use.
    const QByteArrayView input(bytes);
    QByteArray out;
    out.reserve(bytes.size() + 64);
    qsizetype q = 0;
    for (;;) {
        const qsizetype opening = bytes.indexOf(open, q);
        if (opening < 0)
            break;
        const qsizetype s = opening + open.size();
        const qsizetype closing = bytes.indexOf(close, s);
        // An opening tag without its end tag stops the loop, and everything from q on is then
        // copied as it stands.
        if (closing < 0)
            break;
        // Copies up to and including the opening tag. For "a<w:rPr>B</w:rPr>c", opening is 1, s is
        // 8 and closing is 9, so q becomes 17 and the final append adds "c".
        out.append(input.sliced(q, s - q));
        const QByteArrayView body = input.sliced(s, closing - s);
        if (body.contains(QByteArrayView("<w:b/>")))
            out.append(docxBoldAfterFonts(body.toByteArray()));
        else
            out.append(body);
        out.append(close);
        q = closing + close.size();
    }
    out.append(input.sliced(q));
    return out;
}

} // namespace

namespace DocxPackage {

// The base class is initialised before m_text, so the log detail reads the text before it is moved
// away.
PackageError::PackageError(Kind kind, QString text)
    : Error(QString::fromUtf8(kDocxPackageUnreadable.key), kDocxPackageUnreadable.text(),
            // Entry names are the package's own part names, never user text.
            u"docx package "_s + docxKindName(kind) + (text.isEmpty() ? QString() : u" "_s + text)),
      m_kind(kind), m_text(std::move(text)) {
    setKindIndex(static_cast<int>(kind));
}

PackageError PackageError::unsupported(const QString& text) {
    return PackageError(Kind::unsupported, text);
}

PackageError PackageError::inflateFailed(const QString& entryName) {
    return PackageError(Kind::inflateFailed, entryName);
}

PackageError PackageError::crcMismatch(const QString& entryName) {
    return PackageError(Kind::crcMismatch, entryName);
}

PackageError PackageError::notAZip() {
    return PackageError(Kind::notAZip, QString());
}

QString PackageError::description() const {
    const QString kind = docxKindName(m_kind);
    // A kind with a detail reads like "crcMismatch(word/document.xml)"; notAZip carries none and
    // stands alone.
    return m_kind == Kind::notAZip ? kind : kind + u'(' + m_text + u')';
}

QByteArray makeDocument(const QList<ConversationExport::Paragraph>& paragraphs) {
    // Only package errors are absorbed here: a DocxDocumentWriterError from the write step reaches
    // the caller.
    return normalizeOrKeep(DocxDocumentWriter::write(attributedDocument(paragraphs)));
}

DocxAttributedText attributedDocument(const QList<ConversationExport::Paragraph>& paragraphs) {
    const DocxTextAttributes regular = DocxTextAttributes::exportRegular();
    const DocxTextAttributes bold = DocxTextAttributes::exportBold();
    DocxAttributedText text;
    for (qsizetype i = 0; i < paragraphs.size(); ++i) {
        // The break goes between paragraphs and not after the last, because the document writer
        // would add an empty paragraph after a final "\n". It is regular text, so bold "Speaker 1"
        // followed by a plain "Hello" paragraph gives the stretches "Speaker 1" and "\nHello".
        if (i > 0)
            text.append(u"\n"_s, regular);
        for (const ConversationExport::Run& run : paragraphs[i])
            text.append(run.text, run.bold ? bold : regular);
    }
    return text;
}

QByteArray normalizeOrKeep(const QByteArray& bytes) {
    try {
        // The correction is optional for the export: normalize works on its own copies, so after a
        // failure at any entry the input is still whole and can be returned.
        return normalize(bytes);
    } catch (const PackageError& error) {
        logLine(kDocxTag, u"package left as written by AppKit: "_s + error.description());
        return bytes;
    }
}

QByteArray normalize(const QByteArray& bytes) {
    QList<Entry> entries = readEntries(bytes);
    if (entries.isEmpty())
        return bytes;
    bool rewritten = false;
    for (Entry& entry : entries) {
        const QString name = QString::fromUtf8(entry.name);
        // Other parts, such as "_rels/.rels", are neither unpacked nor checked; their packed
        // payload is carried over as it is.
        if (!name.endsWith(u".xml"))
            continue;
        QByteArray xml;
        // ZIP method 8 is DEFLATE and method 0 is stored, where the payload already is the part.
        if (entry.method == 8)
            xml = inflate(entry.payload, entry.size, name);
        else if (entry.method == 0)
            xml = entry.payload;
        else
            throw PackageError::unsupported(u"method "_s + QString::number(entry.method));
        // The part is about to be rewritten under a fresh CRC: one that was
        // damaged already must not come out looking whole.
        if (crc32(xml) != entry.crc)
            throw PackageError::crcMismatch(name);
        // Most parts need nothing: their bytes are compared as they are,
        // without decoding them.
        if (docxFixedRunProperties(xml) == xml)
            continue;
        const QString text = QString::fromUtf8(xml);
        const QString fixed = fixRunProperties(text);
        if (fixed == text)
            continue;
        const QByteArray fixedBytes = fixed.toUtf8();
        if (const std::optional<QByteArray> compressed = deflate(fixedBytes)) {
            entry.method = 8;
            entry.payload = *compressed;
        } else {
            // Without a compressed form the part is stored, so the method has to change along with
            // the payload.
            entry.method = 0;
            entry.payload = fixedBytes;
        }
        // writeEntries copies these fields without computing them, so both sizes and the CRC must
        // be renewed whenever the payload is.
        entry.compressedSize = static_cast<quint32>(entry.payload.size());
        entry.size = static_cast<quint32>(fixedBytes.size());
        entry.crc = crc32(fixedBytes);
        rewritten = true;
    }
    // An unchanged package is returned byte for byte. Rebuilding it would drop the extra fields
    // and comments, which Entry does not hold.
    return rewritten ? writeEntries(entries) : bytes;
}

QList<Entry> readEntries(const QByteArray& bytes) {
    const qint64 n = bytes.size();
    qint64 endRecord = -1;
    const qint64 lowest = std::max<qint64>(0, n - (kDocxEndRecordSize + kDocxLongestComment));
    // Searches backwards from the last place where an end record fits, past a comment if there is
    // one. For 100,000 bytes it tries positions 99,978 down to 34,443; with fewer than 22 bytes
    // the loop does not run and the input is refused.
    for (qint64 position = n - kDocxEndRecordSize; position >= lowest; --position) {
        if (readUInt32(bytes, position) == kDocxEndRecordSignature) {
            endRecord = position;
            break;
        }
    }
    if (endRecord < 0)
        throw PackageError::notAZip();

    const quint16 total = readUInt16(bytes, endRecord + 10);
    const quint32 start = readUInt32(bytes, endRecord + 16);
    // These all-ones values are how ZIP says that the real numbers are in a ZIP64 record, which is
    // not read here.
    if (total == 0xFFFF || start == 0xFFFFFFFF)
        throw PackageError::unsupported(u"zip64"_s);

    QList<Entry> entries;
    entries.reserve(total);
    // Positions are 64-bit, so adding 32-bit offsets and lengths from the file cannot wrap; the
    // read helpers throw notAZip for one outside the bytes.
    qint64 p = start;
    for (quint16 index = 0; index < total; ++index) {
        if (readUInt32(bytes, p) != kDocxCentralHeaderSignature)
            throw PackageError::notAZip();
        Entry entry;
        entry.flags = readUInt16(bytes, p + 8);
        // writeEntries puts the flags back as read but writes no data descriptor, so an entry with
        // bit 3 set could not be written back truthfully.
        if ((entry.flags & kDocxRefusedFlags) != 0)
            throw PackageError::unsupported(u"flags "_s + QString::number(entry.flags));
        entry.versionMadeBy = readUInt16(bytes, p + 4);
        entry.versionNeeded = readUInt16(bytes, p + 6);
        entry.method = readUInt16(bytes, p + 10);
        entry.time = readUInt16(bytes, p + 12);
        entry.date = readUInt16(bytes, p + 14);
        entry.crc = readUInt32(bytes, p + 16);
        entry.compressedSize = readUInt32(bytes, p + 20);
        entry.size = readUInt32(bytes, p + 24);
        const quint16 nameLength = readUInt16(bytes, p + 28);
        const quint16 extraLength = readUInt16(bytes, p + 30);
        const quint16 commentLength = readUInt16(bytes, p + 32);
        entry.externalAttributes = readUInt32(bytes, p + 38);
        const qint64 localOffset = readUInt32(bytes, p + 42);
        entry.name = docxSlice(bytes, p + kDocxCentralHeaderSize, nameLength);

        if (readUInt32(bytes, localOffset) != kDocxLocalHeaderSignature)
            throw PackageError::notAZip();
        // The local header has its own name and extra lengths, and its extra field may differ from
        // the central one, so the data is located by these. With a local header at 0, a 19-byte
        // name and no extra field, the data starts at 49.
        const qint64 dataStart = localOffset + kDocxLocalHeaderSize + readUInt16(bytes, localOffset + 26) +
                                 readUInt16(bytes, localOffset + 28);
        entry.payload = docxSlice(bytes, dataStart, entry.compressedSize);
        entries.append(std::move(entry));
        // The central record's extra field and comment are stepped over here to reach the next
        // record.
        p += kDocxCentralHeaderSize + nameLength + extraLength + commentLength;
    }
    return entries;
}

QByteArray writeEntries(const QList<Entry>& entries) {
    QByteArray output;
    QByteArray central;
    qint64 payloadBytes = 0;
    for (const Entry& entry : entries)
        payloadBytes += entry.payload.size() + 2 * entry.name.size();
    // This is the exact final size: each name is written twice, once in each header.
    output.reserve(payloadBytes + entries.size() * (kDocxLocalHeaderSize + kDocxCentralHeaderSize) +
                   kDocxEndRecordSize);
    for (const Entry& entry : entries) {
        // The offset is taken before the local header is appended, because the central record must
        // point at that header's signature.
        const auto localOffset = static_cast<quint32>(output.size());
        const auto nameLength = static_cast<quint16>(entry.name.size());
        appendUInt32(output, kDocxLocalHeaderSignature);
        appendUInt16(output, entry.versionNeeded);
        appendUInt16(output, entry.flags);
        appendUInt16(output, entry.method);
        appendUInt16(output, entry.time);
        appendUInt16(output, entry.date);
        appendUInt32(output, entry.crc);
        appendUInt32(output, entry.compressedSize);
        appendUInt32(output, entry.size);
        appendUInt16(output, nameLength);
        // The extra field's length: none is written, so the name is followed directly by the
        // payload.
        appendUInt16(output, 0);
        output.append(entry.name);
        output.append(entry.payload);

        appendUInt32(central, kDocxCentralHeaderSignature);
        appendUInt16(central, entry.versionMadeBy);
        appendUInt16(central, entry.versionNeeded);
        appendUInt16(central, entry.flags);
        appendUInt16(central, entry.method);
        appendUInt16(central, entry.time);
        appendUInt16(central, entry.date);
        appendUInt32(central, entry.crc);
        appendUInt32(central, entry.compressedSize);
        appendUInt32(central, entry.size);
        appendUInt16(central, nameLength);
        // Four zero fields in a row: extra length, comment length, starting disk and internal
        // attributes.
        appendUInt16(central, 0);
        appendUInt16(central, 0);
        appendUInt16(central, 0);
        appendUInt16(central, 0);
        appendUInt32(central, entry.externalAttributes);
        appendUInt32(central, localOffset);
        central.append(entry.name);
    }
    // The directory starts where the local entries end. One entry with a 5-byte name and a 10-byte
    // payload puts it at 45; its record takes 51 bytes, the end record starts at 96 and the
    // package is 118 bytes long.
    const auto centralOffset = static_cast<quint32>(output.size());
    output.append(central);
    const auto count = static_cast<quint16>(entries.size());
    appendUInt32(output, kDocxEndRecordSignature);
    appendUInt16(output, 0);
    appendUInt16(output, 0);
    // Written twice because the format has one count for this disk and one for the whole archive.
    appendUInt16(output, count);
    appendUInt16(output, count);
    appendUInt32(output, static_cast<quint32>(central.size()));
    appendUInt32(output, centralOffset);
    // With no comment the end record is the last 22 bytes, so readEntries finds it at the first
    // position it tries.
    appendUInt16(output, 0);
    return output;
}

QByteArray inflate(const QByteArray& payload, quint32 size, const QString& entryName) {
    if (size == 0)
        return {};
    // Checked before the buffer is allocated, since the size comes from the file: a payload of 10
    // bytes may claim at most 11,344.
    if (payload.isEmpty() || qint64(size) > qint64(payload.size()) * kDocxLargestInflateRatio + 1024)
        throw PackageError::inflateFailed(entryName);
    QByteArray output(qsizetype(size), Qt::Uninitialized);
    z_stream stream{};
    // Negative window bits select raw DEFLATE without the zlib header and checksum, the form ZIP
    // entries use.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        throw PackageError::inflateFailed(entryName);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(payload.constData()));
    stream.avail_in = static_cast<uInt>(payload.size());
    stream.next_out = reinterpret_cast<Bytef*>(output.data());
    stream.avail_out = size;
    // The buffer has exactly the declared size, so one finishing call must do it all. The leading
    // "::" picks zlib's function over this namespace's own.
    const int result = ::inflate(&stream, Z_FINISH);
    const uLong produced = stream.total_out;
    // The stream is released before the result is judged, so the throw below leaks nothing.
    inflateEnd(&stream);
    // A stream that ends early, or would go on past the buffer, is not this
    // entry's data.
    if (result != Z_STREAM_END || produced != size)
        throw PackageError::inflateFailed(entryName);
    return output;
}

std::optional<QByteArray> deflate(const QByteArray& bytes) {
    if (bytes.isEmpty())
        return std::nullopt;
    const qint64 capacity = qint64(bytes.size()) + bytes.size() / 8 + 1024;
    // zlib counts in unsigned int. The capacity is larger than the input, so this one check covers
    // both lengths set below.
    if (capacity > std::numeric_limits<uInt>::max())
        return std::nullopt;
    QByteArray output(qsizetype(capacity), Qt::Uninitialized);
    z_stream stream{};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return std::nullopt;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(output.data());
    // The slack over the input size leaves room for data that does not compress: 8,000 bytes get a
    // buffer of 10,024.
    stream.avail_out = static_cast<uInt>(capacity);
    const int result = ::deflate(&stream, Z_FINISH);
    const uLong produced = stream.total_out;
    deflateEnd(&stream);
    // Anything but a finished stream is given up, and normalize then stores the part uncompressed.
    if (result != Z_STREAM_END || produced == 0)
        return std::nullopt;
    output.truncate(qsizetype(produced));
    return output;
}

quint32 crc32(QByteArrayView bytes) {
    // zlib's starting value is 0, which is also the result for empty input.
    uLong crc = ::crc32(0L, Z_NULL, 0);
    const auto* data = reinterpret_cast<const Bytef*>(bytes.data());
    qsizetype left = bytes.size();
    // zlib's length is an unsigned int.
    while (left > 0) {
        // Feeding the running value back in gives the same CRC as one call over everything; 3 GiB
        // takes three steps.
        const auto step = static_cast<uInt>(std::min<qsizetype>(left, 1 << 30));
        crc = ::crc32(crc, data, step);
        data += step;
        left -= step;
    }
    return static_cast<quint32>(crc);
}

QString fixRunProperties(const QString& xml) {
    return QString::fromUtf8(docxFixedRunProperties(xml.toUtf8()));
}

quint16 readUInt16(const QByteArray& bytes, qint64 position) {
    // The subtraction is signed, so for an array shorter than two bytes the limit is negative and
    // every position is refused.
    if (position < 0 || position > qint64(bytes.size()) - 2)
        throw PackageError::notAZip();
    const auto* data = reinterpret_cast<const uchar*>(bytes.constData()) + position;
    // Built byte by byte, so neither alignment nor the machine's byte order matters: 50 4B gives
    // 0x4B50.
    return static_cast<quint16>(data[0] | (data[1] << 8));
}

quint32 readUInt32(const QByteArray& bytes, qint64 position) {
    const quint32 low = readUInt16(bytes, position);
    // The second read checks its own range, so a value cut off after two bytes throws too. The
    // bytes 50 4B 01 02 give 0x4B50 and 0x0201, together 0x02014B50.
    const quint32 high = readUInt16(bytes, position + 2);
    return low | (high << 16);
}

void appendUInt16(QByteArray& bytes, quint16 value) {
    bytes.append(char(value & 0xFF));
    bytes.append(char(value >> 8));
}

void appendUInt32(QByteArray& bytes, quint32 value) {
    // The low half goes first, mirroring readUInt32.
    appendUInt16(bytes, static_cast<quint16>(value & 0xFFFF));
    appendUInt16(bytes, static_cast<quint16>(value >> 16));
}

} // namespace DocxPackage
