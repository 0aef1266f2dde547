#pragma once

#include <QList>
#include <QString>

// The character and paragraph attributes of a stretch of a Word export's
// text: what the document writer turns into run and paragraph properties.
// A bold face is the family with the bold flag, as Word names faces.
struct DocxTextAttributes {
    QString fontFamily;
    double fontPointSize = 0;
    bool bold = false;
    // Space after each paragraph that starts with these attributes.
    double paragraphSpacingPoints = 0;
    bool operator==(const DocxTextAttributes&) const = default;

    // The export's text: Helvetica at 12 points, 6 points after each
    // paragraph; the bold one is the same in bold. The font is named, not
    // looked up: the reader's machine substitutes its own for a missing one.
    static DocxTextAttributes exportRegular();
    static DocxTextAttributes exportBold();
};

// Text with attributes over its characters, the form the document writer
// takes. "\n" ends a paragraph; a paragraph takes the paragraph attributes
// of its first character (its "\n" when it holds nothing else).
class DocxAttributedText {
public:
    // A stretch of characters that share their attributes. Stretches are
    // never empty, and two neighbours never have equal attributes.
    struct Stretch {
        QString text;
        DocxTextAttributes attributes;
        bool operator==(const Stretch&) const = default;
    };

    // Adds the characters at the end with the attributes: the last stretch
    // grows when its attributes are the same; empty text adds nothing.
    void append(const QString& text, const DocxTextAttributes& attributes);

    const QList<Stretch>& stretches() const noexcept { return m_stretches; }
    // All characters, stretch after stretch.
    QString string() const;

    bool operator==(const DocxAttributedText&) const = default;

private:
    QList<Stretch> m_stretches;
};
