/*
 * Drives a card for a leftover model folder against real files in a temporary directory, first
 * through its view model and then through the QML built on it. The rig hands the card a file layer
 * that can be told to fail, a recording workspace and a callback that counts deletions, so each
 * test checks both the disk and the count. The last two tests cover the model picker's help, its
 * exact text and then its popover's size and border.
 */
#include "SettingsViewHarness.h"
#include "fakes/core/FaultInjectingFileOps.h"
#include "fakes/platform/FakeWorkspace.h"
#include "ui/speechmodels/DeprecatedModelCardViewModel.h"
#include "ui/speechmodels/ModelPickerHelpTexts.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <cerrno>

using namespace Qt::Literals::StringLiterals;

namespace {

// A folder of an earlier release with a file in it, and its card.
struct DeprecatedRig {
    QTemporaryDir root;
    QString folder = root.filePath(u"whisper-medium"_s);
    FaultInjectingFileOps files;
    FakeWorkspace workspace;
    int deletedCalls = 0;
    // Must stay the last member: its initializer reads folder, files and workspace, and members
    // are built in declaration order. The callback holds this, so the count belongs to this very
    // rig.
    DeprecatedModelCardViewModel card{DeprecatedModel{u"whisper-medium"_s, u"Whisper Medium"_s, folder, u"1.5 GB"_s},
                                      files, workspace, [this] { ++deletedCalls; }};

    DeprecatedRig() {
        EXPECT_TRUE(QDir().mkpath(folder + u"/weights"_s));
        QFile weights(folder + u"/weights/model.bin"_s);
        EXPECT_TRUE(weights.open(QIODevice::WriteOnly));
        // The bytes reach the disk when weights closes at the end of the constructor, before a
        // test can delete the folder.
        weights.write("ggml");
    }
};

} // namespace

TEST(DeprecatedModelCardViewModel, removesTheFolderAtOnceAndReportsOnce) {
    DeprecatedRig rig;
    rig.card.deleteModel();
    EXPECT_FALSE(QFileInfo::exists(rig.folder));
    EXPECT_EQ(rig.deletedCalls, 1);
}

TEST(DeprecatedModelCardViewModel, aFailedOrMissingRemovalStillReportsOnceAndThrowsNothing) {
    DeprecatedRig rig;
    // Set for the next unlinkat only. That one refusal keeps the folder on disk, yet the callback
    // still runs.
    rig.files.failNext(FileOps::Op::unlinkat, EACCES);
    EXPECT_NO_THROW(rig.card.deleteModel());
    EXPECT_EQ(rig.deletedCalls, 1);
    EXPECT_TRUE(QFileInfo::exists(rig.folder));

    // Qt removes the folder here, past the card and its file layer, so the second delete finds
    // nothing there. The count runs on from 1 to 2.
    ASSERT_TRUE(QDir(rig.folder).removeRecursively());
    EXPECT_NO_THROW(rig.card.deleteModel());
    EXPECT_EQ(rig.deletedCalls, 2);
}

TEST(DeprecatedModelCard, theTrashButtonDeletesAndTheMenuRevealsTheFolder) {
    DeprecatedRig rig;
    SettingsViewHarness view;
    view.loadUi(u"speechmodels/DeprecatedModelCard.qml"_s, {{u"viewModel"_s, QVariant::fromValue(&rig.card)}},
                QSize(480, 60));
    QQuickItem* name = view.item(u"deprecatedModelName"_s);
    ASSERT_TRUE(name);
    EXPECT_TRUE(name->property("font").value<QFont>().strikeOut());
    QQuickItem* remove = view.item(u"deprecatedModelDeleteButton"_s);
    ASSERT_TRUE(remove);
    EXPECT_EQ(SettingsViewHarness::accessibleName(remove), u"Delete, Whisper Medium"_s);

    ASSERT_TRUE(view.activate());
    // Key presses go to the item with active focus, so the Menu key opens the menu of this button.
    remove->forceActiveFocus(Qt::TabFocusReason);
    view.press(Qt::Key_Menu);
    QQuickItem* reveal = view.shown(u"deprecatedModelShowInFinderItem"_s);
    ASSERT_TRUE(reveal);
    EXPECT_EQ(reveal->property("text").toString(), u"Show in File Manager"_s);
    view.press(Qt::Key_Return);
    EXPECT_EQ(rig.workspace.openedFolders, QStringList{rig.folder});
    // Revealing must not delete; the folder has to survive for the click below.
    EXPECT_EQ(rig.deletedCalls, 0);

    QTest::mouseClick(view.view.get(), Qt::LeftButton, {},
                      remove->mapToScene({remove->width() / 2, remove->height() / 2}).toPoint());
    view.settle();
    EXPECT_EQ(rig.deletedCalls, 1);
    EXPECT_FALSE(QFileInfo::exists(rig.folder));
}

TEST(ModelPickerHelp, joinsItsThreeSentencesWithSingleBlanks) {
    EXPECT_EQ(modelPickerHelpText(),
              u"Open Supported Languages on each model card and search for your language. Green WER/CER means this "
              "model is the best choice for that language. Except for Parakeet, choosing a language is usually more "
              "accurate than Auto."_s);
}

TEST(ModelPickerHelp, staysAtItsWidthShowsItsWholeTextAndBordersByAppearance) {
    SettingsViewHarness view;
    view.loadUi(u"speechmodels/ModelPickerHelpPopover.qml"_s);
    QQuickItem* help = view.root();
    QQuickItem* text = view.item(u"modelPickerHelpText"_s);
    QQuickItem* surface = view.item(u"modelPickerHelpSurface"_s);
    ASSERT_TRUE(help && text && surface);
    EXPECT_DOUBLE_EQ(help->width(), 320);
    EXPECT_FALSE(text->property("truncated").toBool());
    // Several lines, and the card is as tall as all of them plus its padding.
    EXPECT_GT(text->property("lineCount").toInt(), 1);
    // 28 is the padding above and below together: text 60 high needs a card 88 high.
    EXPECT_DOUBLE_EQ(help->height(), text->height() + 28);
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        view.setDark(dark);
        const auto border = surface->property("border").value<QObject*>();
        ASSERT_TRUE(border);
        const auto color = border->property("color").value<QColor>();
        // The mask drops the alpha byte, so this checks for white in both appearances; only the
        // opacity below differs.
        EXPECT_EQ(color.rgb() & 0xffffff, 0xffffffu);
        EXPECT_NEAR(color.alphaF(), dark ? 0.12 : 0.42, 0.01);
    }
}
