#include "ui/design/SymbolMap.h"

#include "support/PrintTo.h"
#include "ui/design/DesignMetrics.h"

#include <QDir>
#include <QFile>
#include <QRawFont>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Every symbol name the views spell out: literal `name:` of a MurmurSymbol
// and `systemImage:` of the kit's components, in every QML file.
QStringList symbolNamesUsedByViews() {
    static const QRegularExpression literal(uR"re((?:\bname|systemImage)\s*:\s*(?:[^"\n]*\?\s*)?"([a-z][a-z.]*)"(?:\s*:\s*"([a-z][a-z.]*)")?)re"_s);
    QStringList names;
    QDir root(QStringLiteral(MURMUR_SOURCE_DIR "/src/ui/qml"));
    const QStringList folders = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& folder : folders) {
        QDir dir(root.filePath(folder));
        for (const QString& file : dir.entryList({u"*.qml"_s}, QDir::Files)) {
            QFile qml(dir.filePath(file));
            if (!qml.open(QIODevice::ReadOnly))
                continue;
            const QString text = QString::fromUtf8(qml.readAll());
            for (auto match = literal.globalMatch(text); match.hasNext();) {
                const QRegularExpressionMatch found = match.next();
                for (int group = 1; group <= 2; ++group) {
                    if (!found.captured(group).isEmpty())
                        names.append(found.captured(group));
                }
            }
        }
    }
    return names;
}

} // namespace

TEST(SymbolMap, everySymbolTheViewsNameResolves) {
    QStringList used = symbolNamesUsedByViews();
    for (NoticeKind kind : {NoticeKind::warning, NoticeKind::error, NoticeKind::info})
        used.append(noticeDefaultSymbol(kind));
    ASSERT_TRUE(used.contains(u"xmark"_s));
    for (const QString& name : used) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(SymbolMap::codePoint(name).has_value());
    }
}

TEST(SymbolMap, theIconFontDrawsEveryMappedSymbol) {
    ASSERT_TRUE(QFile::exists(SymbolMap::fontPath())) << "the setup script installs fonts-materialdesignicons-webfont";
    const QRawFont font(SymbolMap::fontPath(), 16);
    ASSERT_TRUE(font.isValid());
    EXPECT_EQ(font.familyName(), SymbolMap::fontFamily());
    for (const QString& name : SymbolMap::symbolNames()) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(font.supportsCharacter(*SymbolMap::codePoint(name)));
    }
    EXPECT_TRUE(SymbolMap::ensureFontLoaded());
}

TEST(SymbolMap, anUnknownNameDrawsNothing) {
    EXPECT_EQ(SymbolMap::codePoint(u"xmark.circle.typo"_s), std::nullopt);
    EXPECT_TRUE(SymbolMap::glyph(u"xmark.circle.typo"_s).isEmpty());
    EXPECT_EQ(SymbolMap::glyph(u"xmark"_s), QString(QChar(0xF156)));
}
