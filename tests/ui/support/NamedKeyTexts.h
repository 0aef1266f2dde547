#pragma once

#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

// A user must never see a bare key: every snake_case or dotted key declared
// as a LocalizedText in the given headers carries its English text.
inline void expectEveryNamedKeyHasAnEnglishText(const QStringList& headers) {
    static const QRegularExpression declaration(QStringLiteral(R"re(LocalizedText\s+(k\w+)\s*\{(.*?)\};)re"),
                                                QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression namedKey(QStringLiteral(R"re(^[a-z0-9]+([_.][a-z0-9%@]+)+$)re"));
    // The string literals of one declaration, those written next to each
    // other joined as the compiler joins them.
    static const QRegularExpression literal(QStringLiteral(R"re("((?:[^"\\]|\\.)*)"(\s*"((?:[^"\\]|\\.)*)")*)re"));
    static const QRegularExpression piece(QStringLiteral(R"re("((?:[^"\\]|\\.)*)")re"));
    const auto literalsOf = [](const QString& text) {
        QStringList found;
        for (auto it = literal.globalMatch(text); it.hasNext();) {
            QString joined;
            for (auto part = piece.globalMatch(it.next().captured(0)); part.hasNext();)
                joined += part.next().captured(1);
            found.append(joined);
        }
        return found;
    };
    int named = 0;
    for (const QString& header : headers) {
        SCOPED_TRACE(header.toStdString());
        QFile file(header);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString source = QString::fromUtf8(file.readAll());
        int declarations = 0;
        for (auto it = declaration.globalMatch(source); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            ++declarations;
            const QStringList literals = literalsOf(match.captured(2));
            ASSERT_FALSE(literals.isEmpty()) << match.captured(1).toStdString();
            if (!namedKey.match(literals.front()).hasMatch())
                continue;
            ++named;
            EXPECT_EQ(literals.size(), 3) << match.captured(1).toStdString() << " " << literals.front().toStdString();
            EXPECT_FALSE(literals.value(2).trimmed().isEmpty()) << match.captured(1).toStdString();
        }
        EXPECT_GT(declarations, 0);
    }
    EXPECT_GT(named, 0);
}
