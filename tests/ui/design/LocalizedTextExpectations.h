#pragma once

#include "core/LocalizedText.h"

#include <QRegularExpression>
#include <QString>

#include <gtest/gtest.h>

#include <initializer_list>

// Whether a key is an identifier ("retranscribe_replace_edits_warning",
// "llm.action.retry") rather than an English phrase that is its own text.
inline bool isIdentifierKey(const char* key) {
    static const QRegularExpression identifier(QStringLiteral("^[a-z0-9]+([_.][a-z0-9]+)+$"));
    return identifier.match(QString::fromUtf8(key)).hasMatch();
}

// A user never meets a bare key: each text has words, and an identifier key
// carries an English text of its own (a phrase key may be its own text).
inline void expectEnglishFor(std::initializer_list<LocalizedText> texts) {
    for (const LocalizedText& text : texts) {
        SCOPED_TRACE(text.key);
        const QString english = text.text();
        EXPECT_FALSE(english.trimmed().isEmpty());
        if (isIdentifierKey(text.key)) {
            EXPECT_NE(english, QString::fromUtf8(text.key)) << "an identifier key without its English text";
        }
    }
}
