/*
 * Checks that symbol names lead to glyphs the icon font can really draw. Names are gathered by
 * scanning the QML sources as text, so a misspelt name in a view fails here instead of showing up
 * as a blank icon. The names then have to resolve through SymbolMap, and separately every mapped
 * symbol has to exist in the installed font file. An unknown name must give an empty result rather
 * than some substitute glyph.
 */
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

// Every symbol name the views spell out: the literals of a line that sets a
// MurmurSymbol's `name`, a kit component's `systemImage`, a card button's
// `icon` or a `symbol` property, all the choices of a conditional included,
// in every QML file.
QStringList symbolNamesUsedByViews() {
    // The word boundary keeps a longer identifier that merely ends in one of these words from
    // matching, as "lexicon:" would for icon. The capture takes the rest of the line, where the
    // literals are looked for.
    static const QRegularExpression setting(uR"re((?:\bname|\bsystemImage|\bicon|\bsymbol)\s*:\s*(.*)$)re"_s);
    // Only quoted runs of lower-case letters and dots count, so a literal with a space, digit or
    // capital is not taken for a symbol name.
    static const QRegularExpression literal(uR"re("([a-z][a-z.]*)")re"_s);
    QStringList names;
    QDir root(QStringLiteral(MURMUR_SOURCE_DIR "/src/ui/qml"));
    const QStringList folders = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& folder : folders) {
        QDir dir(root.filePath(folder));
        for (const QString& file : dir.entryList({u"*.qml"_s}, QDir::Files)) {
            QFile qml(dir.filePath(file));
            if (!qml.open(QIODevice::ReadOnly))
                continue;
            const QStringList lines = QString::fromUtf8(qml.readAll()).split(u'\n');
            for (qsizetype i = 0; i < lines.size(); ++i) {
                const QRegularExpressionMatch found = setting.match(lines[i]);
                if (!found.hasMatch())
                    continue;
                // A conditional may go on over the next lines.
                QString value = found.captured(1);
                // A line that starts with ? or : belongs to the value before it. With the
                // condition on one line, ? "play" on the next and : "pause" on the one after, both
                // names are collected; the first line that starts otherwise ends the value.
                const auto continues = [](const QString& line) {
                    const QString trimmed = line.trimmed();
                    return trimmed.startsWith(u'?') || trimmed.startsWith(u':');
                };
                for (qsizetype next = i + 1; next < lines.size() && continues(lines[next]); ++next)
                    value += lines[next];
                for (auto match = literal.globalMatch(value); match.hasNext();)
                    names.append(match.next().captured(1));
            }
        }
    }
    return names;
}

} // namespace

TEST(SymbolMap, everySymbolTheViewsNameResolves) {
    QStringList used = symbolNamesUsedByViews();
    // These names are chosen in C++, so the scan of the QML files would not find them where a
    // notice relies on its default.
    for (NoticeKind kind : {NoticeKind::warning, NoticeKind::error, NoticeKind::info})
        used.append(noticeDefaultSymbol(kind));
    // Proves that the scan found something in each kind of place; with an empty list the loop
    // below would pass without checking anything.
    ASSERT_TRUE(used.contains(u"xmark"_s));
    ASSERT_TRUE(used.contains(u"arrow.clockwise"_s)) << "a card button's icon";
    ASSERT_TRUE(used.contains(u"play"_s)) << "every choice of a conditional";
    for (const QString& name : used) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(SymbolMap::codePoint(name).has_value());
    }
}

TEST(SymbolMap, theIconFontDrawsEveryMappedSymbol) {
    ASSERT_TRUE(QFile::exists(SymbolMap::fontPath())) << "the setup script installs fonts-materialdesignicons-webfont";
    // The size has no bearing on which characters the font supports; QRawFont just needs one to
    // load the file.
    const QRawFont font(SymbolMap::fontPath(), 16);
    ASSERT_TRUE(font.isValid());
    // Text is drawn by family name, so a name that differs from the one in the file would make Qt
    // pick another font.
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
    // The mapped code point fits into a single UTF-16 code unit, so one QChar is the whole glyph
    // text.
    EXPECT_EQ(SymbolMap::glyph(u"xmark"_s), QString(QChar(0xF156)));
}
