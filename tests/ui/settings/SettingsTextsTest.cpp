#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The string literals of one declaration, those written next to each other
// joined as the compiler joins them.
QStringList literalsOf(const QString& declaration) {
    static const QRegularExpression literal(uR"re("((?:[^"\\]|\\.)*)"(\s*"((?:[^"\\]|\\.)*)")*)re"_s);
    static const QRegularExpression piece(uR"re("((?:[^"\\]|\\.)*)")re"_s);
    QStringList found;
    for (auto it = literal.globalMatch(declaration); it.hasNext();) {
        QString joined;
        for (auto part = piece.globalMatch(it.next().captured(0)); part.hasNext();)
            joined += part.next().captured(1);
        found.append(joined);
    }
    return found;
}

} // namespace

// A user must never see a bare key: every snake_case or dotted key of the
// settings page's texts carries its English text.
TEST(SettingsTexts, everyNamedKeyHasAnEnglishText) {
    static const QRegularExpression declaration(uR"re(LocalizedText\s+(k\w+)\s*\{(.*?)\};)re"_s,
                                                QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression namedKey(uR"re(^[a-z0-9]+([_.][a-z0-9%@]+)+$)re"_s);
    int named = 0;
    for (const char* header : {"SettingsSectionTexts.h", "StorageSectionTexts.h", "StorageCategoryTexts.h",
                               "MeetingRecordingSettingsTexts.h", "SupportSettingsTexts.h",
                               "TextServicesSettingsTexts.h", "../speechmodels/ModelCardTexts.h",
                               "../speechmodels/ModelLanguagesTexts.h", "../speechmodels/ModelSectionTexts.h"}) {
        SCOPED_TRACE(header);
        QFile file(QStringLiteral(MURMUR_SOURCE_DIR "/src/ui/settings/") + QString::fromLatin1(header));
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
