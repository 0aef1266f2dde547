#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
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

namespace {

// The top-level rooms of src/ from the top floor down; rooms on one floor
// include none of each other, and a room includes only rooms on floors below
// its own.
const QList<QStringList> kRoomFloors = {
    {u"app"_s, u"cli"_s},
    {u"ui"_s},
    {u"state"_s},
    {u"api"_s, u"diagnosticsreport"_s},
    {u"export"_s},
    {u"meeting"_s},
    {u"speakers"_s},
    {u"recognition"_s, u"llm"_s},
    {u"import"_s, u"models"_s, u"translation"_s, u"voicetyping"_s},
    {u"library"_s},
    {u"audio"_s, u"text"_s, u"diagnostics"_s},
    {u"runtimes"_s},
    {u"platform"_s},
    {u"core"_s},
};

} // namespace

TEST(SourceRooms, includeOnlyRoomsOnFloorsBelowTheirOwn) {
    QHash<QString, int> floorOf;
    for (int floor = 0; floor < kRoomFloors.size(); ++floor) {
        for (const QString& room : kRoomFloors.at(floor))
            floorOf.insert(room, floor);
    }
    const QDir sources(QStringLiteral(MURMUR_SOURCE_DIR) + u"/src"_s);
    const QStringList rooms = sources.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_GT(rooms.size(), 10) << "the source folder was not found";
    for (const QString& room : rooms)
        EXPECT_TRUE(floorOf.contains(room)) << "the room " << room.toStdString() << " has no floor";

    static const QRegularExpression include(uR"(^\s*#\s*include\s*"([^"/]+)/)"_s);
    QStringList upward;
    int scanned = 0;
    QDirIterator files(sources.path(), {u"*.h"_s, u"*.cpp"_s}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = sources.relativeFilePath(files.next());
        const QString room = path.section(u'/', 0, 0);
        if (!floorOf.contains(room))
            continue;
        ++scanned;
        const QStringList lines = sourceLines(u"src/"_s + path);
        for (int i = 0; i < lines.size(); ++i) {
            const QRegularExpressionMatch match = include.match(lines.at(i));
            const QString target = match.captured(1);
            if (!match.hasMatch() || target == room || !floorOf.contains(target))
                continue;
            if (floorOf.value(target) <= floorOf.value(room))
                upward.append(path + u':' + QString::number(i + 1) + u" includes "_s + target);
        }
    }
    EXPECT_GT(scanned, 1000);
    EXPECT_TRUE(upward.isEmpty()) << upward.join(u'\n').toStdString();
}

namespace {

// The rooms whose sub-folders are layered too: each pair of sub-folders (the
// room's own folder counts as one, ".") includes the other one way at most.
const QStringList kRoomsWithLayeredSubFolders = {u"models"_s, u"meeting"_s, u"library"_s, u"api"_s,
                                                 u"recognition"_s};

// The sub-folder of a path inside a room ("manager" for "manager/X.h"), "."
// for a file in the room's own folder.
QString subFolderOf(const QString& pathInRoom) {
    return pathInRoom.contains(u'/') ? pathInRoom.section(u'/', 0, 0) : u"."_s;
}

} // namespace

TEST(SourceRooms, subFoldersOfLayeredRoomsIncludeEachOtherOneWay) {
    for (const QString& room : kRoomsWithLayeredSubFolders) {
        const QDir roomDir(QStringLiteral(MURMUR_SOURCE_DIR) + u"/src/"_s + room);
        ASSERT_TRUE(roomDir.exists()) << "the room " << room.toStdString() << " was not found";
        const QRegularExpression include(uR"(^\s*#\s*include\s*")"_s + QRegularExpression::escape(room) +
                                         uR"re(/([^"]+)")re"_s);
        // For each (from, to) pair of sub-folders, the first include that runs that way.
        QHash<QPair<QString, QString>, QString> firstInclude;
        QDirIterator files(roomDir.path(), {u"*.h"_s, u"*.cpp"_s}, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = roomDir.relativeFilePath(files.next());
            const QString from = subFolderOf(path);
            const QStringList lines = sourceLines(u"src/"_s + room + u'/' + path);
            for (int i = 0; i < lines.size(); ++i) {
                const QRegularExpressionMatch match = include.match(lines.at(i));
                if (!match.hasMatch())
                    continue;
                const QString to = subFolderOf(match.captured(1));
                if (to != from && !firstInclude.contains({from, to}))
                    firstInclude.insert({from, to}, room + u'/' + path + u':' + QString::number(i + 1));
            }
        }
        QStringList bothWays;
        for (auto it = firstInclude.cbegin(); it != firstInclude.cend(); ++it) {
            const auto& [from, to] = it.key();
            const auto back = firstInclude.constFind({to, from});
            if (from < to && back != firstInclude.cend())
                bothWays.append(from + u" <-> "_s + to + u": "_s + it.value() + u" and "_s + back.value());
        }
        bothWays.sort();
        EXPECT_FALSE(firstInclude.isEmpty()) << room.toStdString() << " has no sub-folder includes";
        EXPECT_TRUE(bothWays.isEmpty()) << "in " << room.toStdString() << ":\n"
                                        << bothWays.join(u'\n').toStdString();
    }
}
