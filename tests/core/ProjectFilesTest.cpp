#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>

using namespace Qt::Literals::StringLiterals;

namespace {

QStringList sourceLines(const QString& relativePath) {
    QFile file(QStringLiteral(MURMUR_SOURCE_DIR) + u'/' + relativePath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(u'\n');
}

struct Block {
    int firstLine = 0;
    int length = 0;
};

// The paragraphs and lists as a reader meets them: runs of lines between blank
// lines and headings. Code blocks and tables are laid out by their content,
// so they are left out.
std::vector<Block> proseBlocks(const QStringList& lines) {
    std::vector<Block> blocks;
    bool inCode = false;
    Block current;
    const auto close = [&] {
        if (current.length > 0)
            blocks.push_back(current);
        current = {};
    };
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = lines.at(i);
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(u"```"_s)) {
            close();
            inCode = !inCode;
            continue;
        }
        const bool indentedCode = line.startsWith(u"    "_s) && current.length == 0;
        if (inCode || trimmed.isEmpty() || trimmed.startsWith(u'#') || trimmed.startsWith(u'|') || indentedCode) {
            close();
            continue;
        }
        if (current.length == 0)
            current.firstLine = i + 1;
        ++current.length;
    }
    close();
    return blocks;
}

} // namespace

// A reader takes in a paragraph or a list at a glance only while it is short.
TEST(Readme, noParagraphOrListRunsOverEightLines) {
    const QStringList lines = sourceLines(u"README.md"_s);
    ASSERT_GT(lines.size(), 50) << "the README was not found";
    const std::vector<Block> blocks = proseBlocks(lines);
    ASSERT_FALSE(blocks.empty());
    for (const Block& block : blocks)
        EXPECT_LE(block.length, 8) << "the block at line " << block.firstLine << " has " << block.length << " lines";
}

// The hub's header is included by every slice and view model; what a slice
// owns lives in the slice, so that the hub stays under its budget.
TEST(HubHeader, staysUnderSevenHundredLines) {
    const QStringList lines = sourceLines(u"src/state/VirevidState.h"_s);
    ASSERT_GT(lines.size(), 1) << "the header was not found";
    // The text ends with a line feed, so the split gives one empty piece after it.
    EXPECT_LT(lines.size() - 1, 700);
}
