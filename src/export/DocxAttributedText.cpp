/*
 * Builds attributed text by appending at its end, merging equal neighbours on the way, and
 * supplies the two styles that exports use.
 */
#include "export/DocxAttributedText.h"

using namespace Qt::Literals::StringLiterals;

DocxTextAttributes DocxTextAttributes::exportRegular() {
    return DocxTextAttributes{.fontFamily = u"Helvetica"_s, .fontPointSize = 12, .bold = false,
                              .paragraphSpacingPoints = 6};
}

DocxTextAttributes DocxTextAttributes::exportBold() {
    DocxTextAttributes bold = exportRegular();
    bold.bold = true;
    return bold;
}

void DocxAttributedText::append(const QString& text, const DocxTextAttributes& attributes) {
    if (text.isEmpty())
        return;
    // Merging here makes the result independent of how the caller cut the text: bold "a" then bold
    // "b" equals bold "ab".
    if (!m_stretches.isEmpty() && m_stretches.last().attributes == attributes) {
        m_stretches.last().text += text;
        return;
    }
    m_stretches.append(Stretch{text, attributes});
}

QString DocxAttributedText::string() const {
    QString all;
    for (const Stretch& stretch : m_stretches)
        all += stretch.text;
    return all;
}
