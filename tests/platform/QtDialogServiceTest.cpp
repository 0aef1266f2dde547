#include "platform/dialogs/QtDialogService.h"

#include "support/PrintTo.h"
#include "support/TempDir.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include <gtest/gtest.h>

#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

QMessageBox* openBox() {
    QMessageBox* found = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
            EXPECT_EQ(found, nullptr) << "more than one alert is open";
            found = box;
        }
    }
    return found;
}

QFileDialog* openFileDialog() {
    QFileDialog* found = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible()) {
            EXPECT_EQ(found, nullptr) << "more than one panel is open";
            found = dialog;
        }
    }
    return found;
}

FilePanelSpec mediaPanel() {
    FilePanelSpec panel;
    panel.title = u"Import Audio or Video"_s;
    panel.message = u"Select an audio or video file to transcribe"_s;
    panel.fileNamePatterns = {u"*.mp3"_s, u"*.mkv"_s};
    return panel;
}

// No session bus, so no portal: the program's own panel opens at once.
QDBusConnection noBus() { return QDBusConnection(u"no-session-bus"_s); }

void deletePendingObjects() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

AlertSpec alert(AlertSpec::Style style = AlertSpec::Style::warning) {
    AlertSpec spec;
    spec.title = u"Quit Murmurscribe?"_s;
    spec.message = u"A recording is in progress."_s;
    spec.buttons = {u"Keep Recording"_s, u"Quit Anyway"_s, u"Cancel"_s};
    spec.style = style;
    return spec;
}

} // namespace

TEST(QtDialogService, showsTheAlertWithoutWaitingAndAnswersWithTheButtonIndex) {
    QtDialogService dialogs;
    std::optional<int> answer;
    dialogs.showAlert(alert(), [&](int index) { answer = index; });
    EXPECT_EQ(answer, std::nullopt);

    QPointer<QMessageBox> box = openBox();
    ASSERT_FALSE(box.isNull());
    EXPECT_EQ(box->windowTitle(), u"Quit Murmurscribe?"_s);
    EXPECT_EQ(box->text(), u"A recording is in progress."_s);
    EXPECT_EQ(box->icon(), QMessageBox::Warning);
    QStringList texts;
    for (QAbstractButton* button : box->buttons())
        texts.append(button->text());
    EXPECT_EQ(texts, (QStringList{u"Keep Recording"_s, u"Quit Anyway"_s, u"Cancel"_s}));
    ASSERT_NE(box->defaultButton(), nullptr);
    EXPECT_EQ(box->defaultButton()->text(), u"Keep Recording"_s);

    box->buttons().at(1)->click();
    EXPECT_EQ(answer, 1);
    deletePendingObjects();
    EXPECT_TRUE(box.isNull());
}

TEST(QtDialogService, styleChoosesTheIcon) {
    struct Case { AlertSpec::Style style; QMessageBox::Icon icon; };
    const Case cases[] = {
        {AlertSpec::Style::informational, QMessageBox::Information},
        {AlertSpec::Style::warning, QMessageBox::Warning},
        {AlertSpec::Style::critical, QMessageBox::Critical},
    };
    QtDialogService dialogs;
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.style));
        dialogs.showAlert(alert(c.style), {});
        QMessageBox* box = openBox();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->icon(), c.icon);
        box->defaultButton()->click();
        deletePendingObjects();
    }
}

TEST(QtDialogService, dismissingWithoutAButtonAnswersMinusOne) {
    QtDialogService dialogs;
    std::optional<int> answer;
    dialogs.showAlert(alert(), [&](int index) { answer = index; });
    QPointer<QMessageBox> box = openBox();
    ASSERT_FALSE(box.isNull());
    box->reject();
    EXPECT_EQ(answer, -1);
    deletePendingObjects();
    EXPECT_TRUE(box.isNull());
}

TEST(QtDialogService, aThrowingResponseStaysInsideTheAlert) {
    QtDialogService dialogs;
    dialogs.showAlert(alert(), [](int) { throw std::runtime_error("boom"); });
    QMessageBox* box = openBox();
    ASSERT_NE(box, nullptr);
    EXPECT_NO_THROW(box->buttons().at(0)->click());
    deletePendingObjects();
}

TEST(QtDialogService, theFilePanelLeavesTheApplicationUsableAndAnswersWithEveryChosenFile) {
    const TempDir folder;
    for (const QString& name : {u"a.mp3"_s, u"b.mkv"_s}) {
        QFile file(folder.file(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    QtDialogService dialogs(noBus());
    std::optional<QList<QUrl>> answer;
    dialogs.chooseFiles(mediaPanel(), [&](const QList<QUrl>& files) { answer = files; });
    EXPECT_EQ(answer, std::nullopt);

    QPointer<QFileDialog> dialog = openFileDialog();
    ASSERT_FALSE(dialog.isNull());
    EXPECT_EQ(dialog->windowTitle(), u"Import Audio or Video"_s);
    EXPECT_EQ(dialog->windowModality(), Qt::NonModal);
    EXPECT_FALSE(dialog->isModal());
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
    // One filter with every pattern, so that audio and video show together.
    EXPECT_EQ(dialog->nameFilters(), QStringList{u"*.mp3 *.mkv"_s});

    dialog->setDirectory(folder.path());
    dialog->selectFile(u"\"a.mp3\" \"b.mkv\""_s);
    // As the Open button does; QFileDialog keeps its override protected.
    static_cast<QDialog*>(dialog.data())->accept();
    EXPECT_EQ(answer, (QList<QUrl>{QUrl::fromLocalFile(folder.file(u"a.mp3"_s)),
                                   QUrl::fromLocalFile(folder.file(u"b.mkv"_s))}));
    deletePendingObjects();
    EXPECT_TRUE(dialog.isNull());
}

TEST(QtDialogService, aCancelledFilePanelAnswersNoFiles) {
    QtDialogService dialogs(noBus());
    std::optional<QList<QUrl>> answer;
    dialogs.chooseFiles(mediaPanel(), [&](const QList<QUrl>& files) { answer = files; });
    QPointer<QFileDialog> dialog = openFileDialog();
    ASSERT_FALSE(dialog.isNull());
    dialog->reject();
    EXPECT_EQ(answer, QList<QUrl>());
    deletePendingObjects();
    EXPECT_TRUE(dialog.isNull());
}
