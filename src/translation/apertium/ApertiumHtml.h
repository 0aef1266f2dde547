#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

// The document the apertium program reads and writes in its html format.
// Each text goes in a paragraph of its own, `<p id="N">` with N its index in
// the batch, and only `&`, `<` and `>` are escaped: the html format treats
// anything else that looks like markup as markup, so a transcript holding
// `</p><p id="9">` or `<script>` must reach it as text. Other characters go
// as they are (UTF-8): Apertium decodes numeric entities above the ASCII
// range into garbage. Line breaks inside a paragraph come back as they went.

QByteArray apertiumHtmlDocument(const QList<QString>& texts);

// What was wrong with an answer.
enum class ApertiumHtmlFault {
    notUtf8,
    // Something other than our paragraphs and the blanks between them.
    malformed,
    // An id that no text of the batch has.
    unknownParagraph,
    repeatedParagraph,
    missingParagraph,
};

QStringView apertiumHtmlFaultName(ApertiumHtmlFault fault);

struct ApertiumHtmlReading {
    // The texts by index, every entity decoded; complete when there is no fault.
    QList<QString> texts;
    std::optional<ApertiumHtmlFault> fault;
};

// Reads an answer to a document of `expectedCount` texts. The paragraphs
// may come in any order; each id must come exactly once.
ApertiumHtmlReading readApertiumHtmlDocument(QByteArrayView answer, qsizetype expectedCount);

// The text with every character reference decoded: named (HTML 4's names
// and "apos"), decimal and hexadecimal. A reference that names no character
// stays as it is written; one that names an invalid code point gives U+FFFD.
QString decodedHtmlEntities(QStringView text);

// The translation with the blanks the translator leaves where it drops a
// word ("We talk" gives " Hablamos", "we go" gives "  vamos") taken out: no
// blank at an end of the translation where the source has none, and runs of
// blanks made one where the source has no such run. Line breaks and every
// other character stay.
QString withTranslatorBlanksTidied(QStringView source, const QString& translation);
