// The drop target and overlay of the main window on the offscreen platform,
// driven by drag and drop events as a file manager sends them.
#include "ImportAdmissionViewHarness.h"

#include "core/FileURLBytes.h"
#include "support/ByteNamedFiles.h"
#include "support/PrintTo.h"
#include "support/SpinUntil.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QPointer>

#include <gtest/gtest.h>

#include <tuple>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr QSize kDropWindowSize{480, 320};
constexpr QPoint kDropPoint{240, 160};

struct DropWindow : ImportAdmissionViewHarness {
    explicit DropWindow(bool showOnboarding = false, bool importAvailable = true)
        : ImportAdmissionViewHarness(u"main/ImportDropArea.qml"_s, {{u"showOnboarding"_s, showOnboarding}},
                                     kDropWindowSize, importAvailable) {
        onboarding = showOnboarding;
    }

    QByteArray fileLine(const QString& name) const { return QUrl::fromLocalFile(folder.file(name)).toEncoded(); }
    // A drag's data with these lines as its URI list.
    static std::unique_ptr<QMimeData> uriList(const QList<QByteArray>& lines) {
        auto data = std::make_unique<QMimeData>();
        QByteArray list;
        for (const QByteArray& line : lines)
            list += line + "\r\n";
        data->setData(u"text/uri-list"_s, list);
        return data;
    }
    // The drag arrives over the window; true when the window would take it.
    bool enter(QMimeData& data) {
        QDragEnterEvent event(kDropPoint, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view.get(), &event);
        return event.isAccepted();
    }
    // True when the window took the drop; what the drop started has run.
    bool drop(QMimeData& data) {
        QDropEvent event(QPointF(kDropPoint), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view.get(), &event);
        runPostedWork();
        return event.isAccepted();
    }
    // The item when it has been made; the overlay is made by the first drag.
    QQuickItem* madeItem(const QString& name) const { return root()->findChild<QQuickItem*>(name); }
    bool overlayShows() const {
        QQuickItem* overlay = madeItem(u"dropOverlay"_s);
        return overlay && overlay->isVisible();
    }
    void leave() {
        QDragLeaveEvent event;
        QCoreApplication::sendEvent(view.get(), &event);
    }
};

// The lengths of the dark runs and of the light runs along one row of the
// image, without the partial runs at both ends.
std::pair<QList<int>, QList<int>> runLengths(const QImage& image, int y, int fromX, int toX) {
    QList<std::pair<bool, int>> runs;
    for (int x = fromX; x <= toX; ++x) {
        const bool dark = qGray(image.pixel(x, y)) < 128;
        if (runs.isEmpty() || runs.constLast().first != dark)
            runs.append({dark, 0});
        ++runs.last().second;
    }
    QList<int> dark;
    QList<int> light;
    for (qsizetype i = 1; i + 1 < runs.size(); ++i)
        (runs.at(i).first ? dark : light).append(runs.at(i).second);
    return {dark, light};
}

} // namespace

TEST(ImportDropArea, aDroppedTextFileIsTakenAndRefusedWithTheUnsupportedAlert) {
    DropWindow window;
    const auto data = DropWindow::uriList({window.fileLine(u"notes.txt"_s)});
    EXPECT_TRUE(window.enter(*data));
    EXPECT_TRUE(window.root()->property("isDragOver").toBool());
    EXPECT_TRUE(window.overlayShows());

    EXPECT_TRUE(window.drop(*data));
    EXPECT_EQ(window.importLines(), (QStringList{
                                        uR"([Drop] perform items=1 types=["text/uri-list,text/plain"])"_s,
                                        u"[Import] rejected reason=unsupported entry=drop ext=txt"_s,
                                    }));
    ASSERT_EQ(window.dialogs.count(), 1);
    EXPECT_EQ(window.dialogs.last().title, u"Unsupported file type"_s);
    EXPECT_TRUE(window.imports.calls.isEmpty());
    EXPECT_FALSE(window.root()->property("isDragOver").toBool());
    EXPECT_FALSE(window.root()->property("showsOverlay").toBool());
}

// The window-sized canvas of the overlay is made by the first drag, not with
// the window, and the next drag shows the same one again.
TEST(ImportDropArea, makesTheOverlayWithTheFirstDragAndKeepsIt) {
    DropWindow window;
    EXPECT_EQ(window.madeItem(u"dropOverlay"_s), nullptr);
    EXPECT_EQ(window.madeItem(u"dropPanelBorder"_s), nullptr);
    QMimeData text;
    text.setText(u"just some words"_s);
    window.enter(text);
    window.leave();
    EXPECT_EQ(window.madeItem(u"dropOverlay"_s), nullptr);

    const auto data = DropWindow::uriList({window.fileLine(u"notes.txt"_s)});
    ASSERT_TRUE(window.enter(*data));
    QPointer<QQuickItem> overlay = window.madeItem(u"dropOverlay"_s);
    ASSERT_TRUE(overlay);
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_NE(window.madeItem(u"dropPanelBorder"_s), nullptr);
    window.leave();
    ASSERT_TRUE(spinUntil([&overlay] { return overlay && !overlay->isVisible(); }));
    ASSERT_TRUE(window.enter(*data));
    EXPECT_EQ(window.madeItem(u"dropOverlay"_s), overlay.data());
    EXPECT_TRUE(window.overlayShows());
}

TEST(ImportDropArea, aFileWithACapitalMP3ExtensionIsImported) {
    DropWindow window;
    const auto data = DropWindow::uriList({window.fileLine(u"Interview.MP3"_s)});
    ASSERT_TRUE(window.enter(*data));
    EXPECT_TRUE(window.drop(*data));
    EXPECT_EQ(window.imports.calls,
              (QList<FakeMediaImportControl::Call>{
                  {u"importAudioFile"_s, {QUrl::fromLocalFile(window.folder.file(u"Interview.MP3"_s))}, {}, {}}}));
    EXPECT_EQ(window.dialogs.count(), 0);
}

TEST(ImportDropArea, threeItemsOfWhichOneIsTextRunABatchOfTheTwoFiles) {
    DropWindow window;
    const auto data =
        DropWindow::uriList({window.fileLine(u"a.mp3"_s), "just some text", window.fileLine(u"b.wav"_s)});
    ASSERT_TRUE(window.enter(*data));
    EXPECT_TRUE(window.drop(*data));
    EXPECT_EQ(window.importLines().mid(1), (QStringList{
                                               u"[Import] multi-file drop: items=3 files=2 unreadable=0 notFiles=1"_s,
                                               u"[Import] batch entry=drop files=2 skipped=1"_s,
                                               u"[Import] rejected reason=unsupported entry=drop files=1"_s,
                                           }));
    ASSERT_FALSE(window.imports.calls.isEmpty());
    EXPECT_EQ(window.imports.calls.constFirst().operation, u"importMediaBatch"_s);
    EXPECT_EQ(window.imports.calls.constFirst().urls.size(), 2);
}

TEST(ImportDropArea, duringTheOnboardingNoOverlayShowsAndTheDropIsRefused) {
    DropWindow window(true);
    const auto data = DropWindow::uriList({window.fileLine(u"a.mp3"_s)});
    window.enter(*data);
    EXPECT_FALSE(window.overlayShows());
    EXPECT_FALSE(window.drop(*data));
    EXPECT_EQ(window.importLines(), QStringList{uR"([Drop] perform items=1 types=["text/uri-list,audio/mpeg"])"_s});
    EXPECT_EQ(window.dialogs.count(), 0);
    EXPECT_TRUE(window.imports.calls.isEmpty());
}

TEST(ImportDropArea, takesNoDragOfTextAndNoDropAtAllWithoutMediaImport) {
    {
        DropWindow window;
        QMimeData text;
        text.setText(u"just some words"_s);
        EXPECT_FALSE(window.enter(text));
        EXPECT_FALSE(window.overlayShows());
    }
    DropWindow window(false, false);
    const auto data = DropWindow::uriList({window.fileLine(u"a.mp3"_s)});
    EXPECT_FALSE(window.enter(*data));
    EXPECT_FALSE(window.overlayShows());
    EXPECT_FALSE(window.drop(*data));
    EXPECT_TRUE(window.importLines().isEmpty());
}

// Qt's canvas counts dashes in line widths: [4, 2] at 3 points is 12 on, 6 off.
TEST(ImportDropArea, theOverlayOutlineIsDashedTwelveOnAndSixOff) {
    DropWindow window;
    const auto data = DropWindow::uriList({window.fileLine(u"a.mp3"_s)});
    ASSERT_TRUE(window.enter(*data));
    QQuickItem* overlay = window.item(u"dropOverlay"_s);
    ASSERT_TRUE(overlay);
    ASSERT_TRUE(spinUntil([overlay] { return overlay->opacity() == 1.0; }));

    // The top edge of the panel, which lies 24 points in, away from its
    // rounded corners.
    QList<int> dashes;
    QList<int> gaps;
    const int from = 24 + 16 + 2;
    const int to = kDropWindowSize.width() - 24 - 16 - 2;
    ASSERT_TRUE(spinUntil([&] {
        std::tie(dashes, gaps) = runLengths(window.view->grabWindow(), 24, from, to);
        return dashes.size() >= 5;
    }));
    for (int dash : std::as_const(dashes))
        EXPECT_NEAR(dash, 12, 1);
    for (int gap : std::as_const(gaps))
        EXPECT_NEAR(gap, 6, 1);
}

// The URI list a file manager sends for a name that is no UTF-8 carries its
// bytes percent-encoded; through the QML drop they reach the import intact.
TEST(ImportDropArea, aFileWhoseNameIsNoTextIsImportedByItsOwnBytes) {
    DropWindow window;
    ByteNamedFiles named(window.folder.path());
    const QByteArray video = named.write(QByteArray("clip-\xff\xfe.mp4"), {});
    // A WAV header: without an extension the file is audio by its content.
    const QByteArray wavStart = QByteArray("RIFF") + QByteArray::fromHex("24000000") + "WAVEfmt "
                                + QByteArray::fromHex("10000000010001004000000080000000020010006461746100000000");
    const QByteArray audio = named.write(QByteArray("memo-\xff\xfe"), wavStart);
    const auto data = DropWindow::uriList({fileURLFromFileSystemPath(video).toEncoded(),
                                           fileURLFromFileSystemPath(audio).toEncoded()});
    ASSERT_TRUE(window.enter(*data));
    EXPECT_TRUE(window.drop(*data));
    ASSERT_TRUE(spinUntil([&window] { return window.imports.calls.size() >= 3; }));
    EXPECT_EQ(window.imports.calls.constFirst().operation, u"importMediaBatch"_s);
    QList<QByteArray> imported;
    for (const FakeMediaImportControl::Call& call : window.imports.calls.mid(1)) {
        EXPECT_EQ(call.operation, u"importMediaFile"_s);
        for (const QUrl& url : call.urls)
            imported.append(fileSystemPathOf(url));
    }
    EXPECT_EQ(imported, (QList<QByteArray>{video, audio}));
    EXPECT_EQ(window.dialogs.count(), 0);
}
