#pragma once

#include "core/Error.h"
#include "export/DocxAttributedText.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>

// Why the document writer produced no Word package. Its user text is the
// description the export's failure alert shows; nothing of the transcript is
// in its log detail.
class DocxDocumentWriterError final : public Error {
public:
    enum class Kind {
        // The XML writer reported an error for one of the package's parts.
        xmlWriteFailed,
    };

    static DocxDocumentWriterError xmlWriteFailed(const QString& partName);

    Kind kind() const noexcept { return m_kind; }

private:
    DocxDocumentWriterError(Kind kind, const QString& logDetail);

    Kind m_kind;
};

// The platform's document writer for Word exports: attributed text as a
// minimal WordprocessingML package ("[Content_Types].xml", "_rels/.rels",
// "word/document.xml"), one paragraph per line of the text and one run per
// stretch of equal attributes within it, with the stretch's font, size and
// bold flag and its paragraph's spacing after, zipped with raw DEFLATE.
// Pure; any thread.
namespace DocxDocumentWriter {

// One XML part of the package, uncompressed.
struct Part {
    QByteArray name;
    QByteArray xml;
    bool operator==(const Part&) const = default;
};

// The package's parts in their order in the package; a text without
// characters gives a document of one empty paragraph in the export's regular
// style. Characters that XML 1.0 cannot hold are left out of the text.
// Throws DocxDocumentWriterError.
QList<Part> parts(const DocxAttributedText& text);
// The parts zipped, each with raw DEFLATE. Throws DocxDocumentWriterError,
// never returning part of a package.
QByteArray write(const DocxAttributedText& text);

// The text less what XML 1.0 cannot hold: C0 controls other than tab, line
// feed and carriage return, U+FFFE, U+FFFF and unpaired surrogates.
QString xmlText(QStringView text);

} // namespace DocxDocumentWriter
