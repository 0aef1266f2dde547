/*
 * Separates special tokens from the words around them.
 */
#include "runtimes/onnxspeech/OnnxSpeechTags.h"

#include <QRegularExpression>

using namespace Qt::Literals::StringLiterals;

namespace {

// The inner class excludes "|", "<" and ">", so one match cannot swallow two neighbouring tokens.
const QRegularExpression& specialToken() {
    static const QRegularExpression pattern(u"<\\|[^|<>]*\\|>"_s);
    return pattern;
}

} // namespace

// "<|en|>hi" gives the text "hi" and the tag "<|en|>". Spaces are kept.
TaggedText splitModelTags(const QString& text) {
    TaggedText split;
    qsizetype from = 0;
    for (const QRegularExpressionMatch& match : specialToken().globalMatch(text)) {
        split.text += QStringView(text).mid(from, match.capturedStart() - from);
        split.tags.append(match.captured());
        from = match.capturedEnd();
    }
    split.text += QStringView(text).mid(from);
    return split;
}

// The length check keeps "<|>" whole, where both bracket tests succeed on a shared "|".
QString tagName(const QString& tag) {
    const QString trimmed = tag.trimmed();
    if (trimmed.startsWith(u"<|"_s) && trimmed.endsWith(u"|>"_s) && trimmed.size() >= 4)
        return trimmed.mid(2, trimmed.size() - 4);
    return trimmed;
}
