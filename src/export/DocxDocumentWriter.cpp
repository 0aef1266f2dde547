#include "export/DocxDocumentWriter.h"

#include "core/LocalizedText.h"
#include "export/DocxPackage.h"

#include <QXmlStreamWriter>

#include <deque>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr LocalizedText kDocxWriteFailed{"DocxDocumentWriter", "docx_write_failed",
                                         "Error description: the Word document could not be composed",
                                         "The Word document could not be created."};

// The markup values of one set of attributes: sizes in half-points, the
// spacing in twentieths of a point.
struct DocxMarkupValues {
    DocxTextAttributes attributes;
    QString fontSize;
    QString spacingAfter;
};

// The values of the attributes a document uses, each made once: an export
// alternates between two sets, and a run then allocates nothing for them.
class DocxMarkupCache {
public:
    const DocxMarkupValues& of(const DocxTextAttributes& attributes) {
        for (const DocxMarkupValues& known : m_known) {
            if (known.attributes == attributes)
                return known;
        }
        m_known.push_back(DocxMarkupValues{attributes, QString::number(qRound(attributes.fontPointSize * 2)),
                                           QString::number(qRound(attributes.paragraphSpacingPoints * 20))});
        return m_known.back();
    }

private:
    // A deque keeps the values in place as it grows, so the references
    // handed out stay good; the handful of sets needs no hash.
    std::deque<DocxMarkupValues> m_known;
};

// MS-DOS 2.0, the version every reader of plain DEFLATE entries takes.
constexpr quint16 kDocxZipVersion = 20;
// 1980-01-01 00:00, the first DOS date: the package's bytes depend on its
// content only.
constexpr quint16 kDocxDosDate = (1 << 5) | 1;

bool docxIsXmlCharacter(char16_t unit) {
    if (unit < 0x20)
        return unit == u'\t' || unit == u'\n' || unit == u'\r';
    return unit != 0xFFFE && unit != 0xFFFF;
}

// The XML writer's output, or the error: Qt 6.4's writer marks characters it
// cannot write by an error and goes on without them, so a part it flagged is
// never handed on.
QByteArray docxFinished(QXmlStreamWriter& xml, QByteArray& bytes, const QString& partName) {
    xml.writeEndDocument();
    if (xml.hasError())
        throw DocxDocumentWriterError::xmlWriteFailed(partName);
    return bytes;
}

QByteArray docxContentTypesXml() {
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.writeStartDocument(u"1.0"_s, true);
    xml.writeStartElement(u"Types"_s);
    xml.writeDefaultNamespace(u"http://schemas.openxmlformats.org/package/2006/content-types"_s);
    xml.writeEmptyElement(u"Default"_s);
    xml.writeAttribute(u"Extension"_s, u"rels"_s);
    xml.writeAttribute(u"ContentType"_s, u"application/vnd.openxmlformats-package.relationships+xml"_s);
    xml.writeEmptyElement(u"Default"_s);
    xml.writeAttribute(u"Extension"_s, u"xml"_s);
    xml.writeAttribute(u"ContentType"_s, u"application/xml"_s);
    xml.writeEmptyElement(u"Override"_s);
    xml.writeAttribute(u"PartName"_s, u"/word/document.xml"_s);
    xml.writeAttribute(u"ContentType"_s,
                       u"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"_s);
    xml.writeEndElement();
    return docxFinished(xml, bytes, u"[Content_Types].xml"_s);
}

QByteArray docxRelationshipsXml() {
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.writeStartDocument(u"1.0"_s, true);
    xml.writeStartElement(u"Relationships"_s);
    xml.writeDefaultNamespace(u"http://schemas.openxmlformats.org/package/2006/relationships"_s);
    xml.writeEmptyElement(u"Relationship"_s);
    xml.writeAttribute(u"Id"_s, u"rId1"_s);
    xml.writeAttribute(u"Type"_s,
                       u"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument"_s);
    xml.writeAttribute(u"Target"_s, u"word/document.xml"_s);
    xml.writeEndElement();
    return docxFinished(xml, bytes, u"_rels/.rels"_s);
}

void docxStartParagraph(QXmlStreamWriter& xml, const DocxMarkupValues& values) {
    xml.writeStartElement(u"w:p"_s);
    xml.writeStartElement(u"w:pPr"_s);
    xml.writeEmptyElement(u"w:spacing"_s);
    xml.writeAttribute(u"w:after"_s, values.spacingAfter);
    xml.writeEndElement();
}

void docxWriteRun(QXmlStreamWriter& xml, QStringView text, const DocxMarkupValues& values) {
    const DocxTextAttributes& attributes = values.attributes;
    xml.writeStartElement(u"w:r"_s);
    xml.writeStartElement(u"w:rPr"_s);
    // No East Asian font: CJK text then takes the reader's own East Asian
    // default, which has its glyphs; Helvetica has none.
    xml.writeEmptyElement(u"w:rFonts"_s);
    xml.writeAttribute(u"w:ascii"_s, attributes.fontFamily);
    xml.writeAttribute(u"w:hAnsi"_s, attributes.fontFamily);
    xml.writeAttribute(u"w:cs"_s, attributes.fontFamily);
    if (attributes.bold)
        xml.writeEmptyElement(u"w:b"_s);
    xml.writeEmptyElement(u"w:sz"_s);
    xml.writeAttribute(u"w:val"_s, values.fontSize);
    xml.writeEmptyElement(u"w:szCs"_s);
    xml.writeAttribute(u"w:val"_s, values.fontSize);
    xml.writeEndElement();
    xml.writeStartElement(u"w:t"_s);
    xml.writeAttribute(u"xml:space"_s, u"preserve"_s);
    xml.writeCharacters(DocxDocumentWriter::xmlText(text));
    xml.writeEndElement();
    xml.writeEndElement();
}

QByteArray docxDocumentXml(const DocxAttributedText& text) {
    QByteArray bytes;
    qsizetype characters = 0;
    qsizetype lines = 1;
    for (const DocxAttributedText::Stretch& stretch : text.stretches()) {
        characters += stretch.text.size();
        lines += stretch.text.count(u'\n');
    }
    // About 250 bytes of markup per run and 100 per paragraph.
    bytes.reserve(256 + characters * 2 + text.stretches().size() * 250 + lines * 350);
    QXmlStreamWriter xml(&bytes);
    xml.writeStartDocument(u"1.0"_s, true);
    xml.writeStartElement(u"w:document"_s);
    xml.writeNamespace(u"http://schemas.openxmlformats.org/wordprocessingml/2006/main"_s, u"w"_s);
    xml.writeStartElement(u"w:body"_s);

    DocxMarkupCache markup;
    // Each "\n" ends its paragraph; a paragraph is opened by its first
    // character, so one that holds only its "\n" is written empty.
    bool inParagraph = false;
    const DocxMarkupValues* last = nullptr;
    for (const DocxAttributedText::Stretch& stretch : text.stretches()) {
        const DocxMarkupValues& values = markup.of(stretch.attributes);
        const QStringView characters = stretch.text;
        qsizetype from = 0;
        for (;;) {
            const qsizetype lineEnd = characters.indexOf(u'\n', from);
            const qsizetype pieceEnd = lineEnd < 0 ? characters.size() : lineEnd;
            if (!inParagraph && (pieceEnd > from || lineEnd >= 0)) {
                docxStartParagraph(xml, values);
                inParagraph = true;
            }
            if (pieceEnd > from)
                docxWriteRun(xml, characters.sliced(from, pieceEnd - from), values);
            if (lineEnd < 0)
                break;
            xml.writeEndElement();
            inParagraph = false;
            from = lineEnd + 1;
        }
        last = &values;
    }
    // The paragraph after a final "\n", or the one of a text without
    // characters, is empty and takes the last attributes there are.
    if (!inParagraph)
        docxStartParagraph(xml, last ? *last : markup.of(DocxTextAttributes::exportRegular()));
    xml.writeEndElement();

    xml.writeEndElement();
    xml.writeEndElement();
    return docxFinished(xml, bytes, u"word/document.xml"_s);
}

DocxPackage::Entry docxEntry(const QByteArray& name, const QByteArray& data) {
    DocxPackage::Entry entry;
    entry.name = name;
    entry.versionMadeBy = kDocxZipVersion;
    entry.versionNeeded = kDocxZipVersion;
    entry.date = kDocxDosDate;
    entry.crc = DocxPackage::crc32(data);
    entry.size = static_cast<quint32>(data.size());
    if (const std::optional<QByteArray> compressed = DocxPackage::deflate(data)) {
        entry.method = 8;
        entry.payload = *compressed;
    } else {
        entry.payload = data;
    }
    entry.compressedSize = static_cast<quint32>(entry.payload.size());
    return entry;
}

} // namespace

DocxDocumentWriterError::DocxDocumentWriterError(Kind kind, const QString& logDetail)
    : Error(QString::fromUtf8(kDocxWriteFailed.key), kDocxWriteFailed.text(), logDetail), m_kind(kind) {
    setKindIndex(static_cast<int>(kind));
}

DocxDocumentWriterError DocxDocumentWriterError::xmlWriteFailed(const QString& partName) {
    return DocxDocumentWriterError(Kind::xmlWriteFailed, u"xml writer failed part="_s + partName);
}

namespace DocxDocumentWriter {

QList<Part> parts(const DocxAttributedText& text) {
    return {
        {"[Content_Types].xml", docxContentTypesXml()},
        {"_rels/.rels", docxRelationshipsXml()},
        {"word/document.xml", docxDocumentXml(text)},
    };
}

QByteArray write(const DocxAttributedText& text) {
    QList<DocxPackage::Entry> entries;
    for (const Part& part : parts(text))
        entries.append(docxEntry(part.name, part.xml));
    return DocxPackage::writeEntries(entries);
}

QString xmlText(QStringView text) {
    const qsizetype n = text.size();
    qsizetype first = 0;
    // Most text holds nothing to drop; it is then returned as it is.
    for (; first < n; ++first) {
        const char16_t unit = text[first].unicode();
        if (QChar::isSurrogate(unit)) {
            if (QChar::isHighSurrogate(unit) && first + 1 < n && QChar::isLowSurrogate(text[first + 1].unicode())) {
                ++first;
                continue;
            }
            break;
        }
        if (!docxIsXmlCharacter(unit))
            break;
    }
    if (first == n)
        return text.toString();
    QString kept;
    kept.reserve(n);
    kept.append(text.first(first));
    for (qsizetype i = first; i < n; ++i) {
        const char16_t unit = text[i].unicode();
        if (QChar::isSurrogate(unit)) {
            if (QChar::isHighSurrogate(unit) && i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode())) {
                kept.append(text[i]).append(text[i + 1]);
                ++i;
            }
            continue;
        }
        if (docxIsXmlCharacter(unit))
            kept.append(text[i]);
    }
    return kept;
}

} // namespace DocxDocumentWriter
