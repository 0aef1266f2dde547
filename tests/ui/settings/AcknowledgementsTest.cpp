/*
 * Checks how licence documents are loaded from a notices folder and how the acknowledgements page
 * presents them. The loader tests write an index.json and text files into a temporary folder, call
 * loadLicenseDocuments and compare the optional list it returns, where no value means the load
 * failed. The page tests build AcknowledgementsViewModel from the services of a
 * SettingsPageFixture, whose support object holds the notices root, a lookup counter and a desktop
 * that records opened pages. One test reads the folder named by MURMUR_SHIPPED_NOTICES instead, so
 * it depends on the build's real files.
 */
#include "SettingsPageFixture.h"
#include "ui/settings/AcknowledgementNotices.h"
#include "ui/settings/AcknowledgementsViewModel.h"
#include "ui/settings/LicenseNotices.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QVariantMap>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The parent folder is made first because QFile::open does not create missing folders. A failed
// ASSERT_TRUE leaves this helper only: the failure is recorded, but the calling test runs on.
void noticesWrite(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// The ids are deliberately not in alphabetical order, in the index or by file name, so a loader
// that sorted them would fail the order check. The "note" member shows that unknown members do not
// make an entry invalid.
const QByteArray kNoticesThreeEntries =
    R"([{"id": "zeta", "title": "Zeta", "filename": "z.txt"},
        {"id": "alpha", "title": "Alpha", "filename": "a.txt", "note": "ignored"},
        {"id": "mid", "title": "Mid", "filename": "m.txt"}])";

} // namespace

// The index decides what loads and in which order; any fault anywhere gives
// none at all, never the documents read before it.
TEST(LicenseNoticesLoader, loadsTheIndexInOrderOrNothing) {
    const struct {
        const char* name;
        QByteArray index;
        QStringList files;
        // No value means the load must fail as a whole; an empty list means it must succeed with
        // no documents. The "empty array" row needs that difference.
        std::optional<QStringList> ids;
    } cases[] = {
        {"empty array", "[]", {}, QStringList{}},
        {"index order, extra member", kNoticesThreeEntries, {u"z.txt"_s, u"a.txt"_s, u"m.txt"_s},
         QStringList{u"zeta"_s, u"alpha"_s, u"mid"_s}},
        {"second file missing", kNoticesThreeEntries, {u"z.txt"_s, u"m.txt"_s}, std::nullopt},
        {"number id", R"([{"id": 7, "title": "Seven", "filename": "z.txt"}])", {u"z.txt"_s}, std::nullopt},
        {"no filename", R"([{"id": "z", "title": "Zeta"}])", {u"z.txt"_s}, std::nullopt},
        {"not an array", R"({"id": "z", "title": "Zeta", "filename": "z.txt"})", {u"z.txt"_s}, std::nullopt},
        {"malformed", "[{", {}, std::nullopt},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // Each row gets a fresh folder, so a file written for an earlier row cannot stand in for
        // the one "second file missing" leaves out, which is a.txt.
        TempDir root;
        const QString folder = root.file(u"ThirdPartyNotices"_s);
        noticesWrite(folder + u"/index.json"_s, row.index);
        for (const QString& name : row.files)
            noticesWrite(folder + u'/' + name, u"Text of %1 ✓\n"_s.arg(name).toUtf8());

        const std::optional<QList<LicenseDocument>> loaded = loadLicenseDocuments(folder);
        // This compares success with expected success before either optional is dereferenced
        // below.
        ASSERT_EQ(loaded.has_value(), row.ids.has_value());
        if (!loaded)
            continue;
        QStringList ids;
        for (const LicenseDocument& document : *loaded)
            ids.append(document.id);
        EXPECT_EQ(ids, *row.ids);
        // The one row that loads a non-empty list is the three-entry index, so position 1 is
        // alpha. Comparing the whole document also checks the title and that the check mark and
        // the final newline survive the decoding.
        if (!loaded->isEmpty()) {
            EXPECT_EQ(loaded->at(1), (LicenseDocument{u"alpha"_s, u"Alpha"_s, u"Text of a.txt ✓\n"_s}));
        }
    }
}

// A missing folder or index, and a file that is not UTF-8, give none too.
TEST(LicenseNoticesLoader, aMissingFolderOrAFileNotInUtf8GivesNone) {
    TempDir root;
    // Three ways of having no index, in order: an empty path, a folder that does not exist, and a
    // folder that exists without index.json.
    EXPECT_FALSE(loadLicenseDocuments(QString()));
    EXPECT_FALSE(loadLicenseDocuments(root.file(u"ThirdPartyNotices"_s)));
    QDir().mkpath(root.file(u"ThirdPartyNotices"_s));
    EXPECT_FALSE(loadLicenseDocuments(root.file(u"ThirdPartyNotices"_s)));

    noticesWrite(root.file(u"ThirdPartyNotices/index.json"_s), R"([{"id": "a", "title": "A", "filename": "a.txt"}])");
    // In UTF-8 the byte E9 opens a three-byte sequence, and here nothing follows it, so the text
    // is invalid. The index itself is valid, which leaves the encoding as the reason for the
    // failure.
    noticesWrite(root.file(u"ThirdPartyNotices/a.txt"_s), QByteArray("caf\xe9", 4));
    EXPECT_FALSE(loadLicenseDocuments(root.file(u"ThirdPartyNotices"_s)));
}

// The folder is read at the first page only; a later page, or a page after
// the files changed, shows the same list.
TEST(LicenseNoticesLoader, readsOncePerProcess) {
    SettingsPageFixture page;
    const QString folder = page.support.noticesRoot.file(u"ThirdPartyNotices"_s);
    noticesWrite(folder + u"/index.json"_s, R"([{"id": "a", "title": "A", "filename": "a.txt"}])");
    noticesWrite(folder + u"/a.txt"_s, "first");

    const AcknowledgementsViewModel first(page.services());
    // The first view model must exist before the file goes. If the second one read the folder
    // again, the missing a.txt would make the load fail and its list would be empty rather than
    // hold "first".
    QFile::remove(folder + u"/a.txt"_s);
    const AcknowledgementsViewModel second(page.services());

    EXPECT_EQ(page.support.noticeLookups, 1);
    ASSERT_EQ(second.licenseDocuments().size(), 1);
    EXPECT_EQ(second.licenseDocuments().first().toMap().value(u"text"_s).toString(), u"first"_s);
    EXPECT_EQ(first.licenseDocuments(), second.licenseDocuments());
}

// What the build ships loads whole: every index entry, each text the file
// as it stands.
TEST(LicenseNoticesLoader, theShippedNoticesLoadWhole) {
    const QString folder = QStringLiteral(MURMUR_SHIPPED_NOTICES);
    QFile indexFile(folder + u"/index.json"_s);
    ASSERT_TRUE(indexFile.open(QIODevice::ReadOnly));
    const QJsonArray index = QJsonDocument::fromJson(indexFile.readAll()).array();
    // QJsonDocument yields an empty array for input that is malformed or not an array, so this
    // also stops the test when the index cannot be parsed; otherwise the loop would check nothing.
    ASSERT_GE(index.size(), 3);

    const std::optional<QList<LicenseDocument>> loaded = loadLicenseDocuments(folder);
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->size(), index.size());
    QSet<QString> ids;
    for (qsizetype i = 0; i < index.size(); ++i) {
        const QJsonObject entry = index.at(i).toObject();
        SCOPED_TRACE(entry.value(u"id"_s).toString().toStdString());
        QFile file(folder + u'/' + entry.value(u"filename"_s).toString());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(loaded->at(i).text, QString::fromUtf8(file.readAll()));
        EXPECT_FALSE(loaded->at(i).text.trimmed().isEmpty());
        ids.insert(loaded->at(i).id);
    }
    // A set drops duplicates, so equal sizes prove that the shipped ids are distinct.
    EXPECT_EQ(ids.size(), index.size());
}

// Titles are distinct within a list; a notice may have no links; a link
// whose address does not parse is left out and the others stay.
TEST(Acknowledgements, showsTheFixedNoticesWithOnlyTheLinksThatParse) {
    for (const QList<Notice>* list : {&modelNotices(), &softwareNotices()}) {
        QSet<QString> titles;
        for (const Notice& notice : *list) {
            titles.insert(notice.title);
            EXPECT_FALSE(notice.body.isEmpty()) << notice.title.toStdString();
        }
        EXPECT_EQ(titles.size(), list->size());
    }

    // "Bad" has a space in its host, which QUrl rejects. "example.com" does parse, but as a
    // relative address without a scheme, and is left out as well. The last link shows that a
    // rejected one does not end the list.
    const QVariantList shown = AcknowledgementsViewModel::noticeList(
        {{u"One"_s, u"Body"_s,
          {{u"Good"_s, u"https://example.com/a"_s}, {u"Bad"_s, u"http://exa mple.com"_s},
           {u"No scheme"_s, u"example.com"_s}, {u"Also good"_s, u"https://example.com/b"_s}}},
         {u"Two"_s, u"Plain"_s, {}}});
    ASSERT_EQ(shown.size(), 2);
    QStringList labels;
    for (const QVariant& link : shown.at(0).toMap().value(u"links"_s).toList())
        labels.append(link.toMap().value(u"label"_s).toString());
    EXPECT_EQ(labels, (QStringList{u"Good"_s, u"Also good"_s}));
    EXPECT_TRUE(shown.at(1).toMap().value(u"links"_s).toList().isEmpty());

    SettingsPageFixture page;
    AcknowledgementsViewModel acknowledgements(page.services());
    EXPECT_EQ(acknowledgements.modelNotices().size(), modelNotices().size());
    EXPECT_EQ(acknowledgements.softwareNotices().size(), softwareNotices().size());
    // This test writes no notices folder, so the load gives none and the page shows an empty list.
    EXPECT_TRUE(acknowledgements.licenseDocuments().isEmpty());
    acknowledgements.openLink(u"https://example.com/a"_s);
    acknowledgements.openLink(u"http://exa mple.com"_s);
    // The desktop recorded one page after two calls: openLink ignores an address that does not
    // parse.
    EXPECT_EQ(page.support.desktop.openedPages, QList<QUrl>{QUrl(u"https://example.com/a"_s)});
}
