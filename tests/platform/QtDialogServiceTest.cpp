/*
 * Drives QtDialogService's alerts and file panels through real Qt widgets, much as a user would. A
 * test asks for a dialog with a callback, finds the visible widget among the application's
 * top-level ones, clicks, types, accepts or rejects, then checks what the callback received. The
 * answer arrives during that click or accept, while the widget itself goes away only once its
 * deferred delete is run by hand. Answers are kept in an optional that starts empty, so "not
 * answered yet" stays distinct from "cancelled".
 */
#include "platform/dialogs/QtDialogService.h"

#include "support/PrintTo.h"
#include "support/TempDir.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QApplication>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

// Returns null when no alert is showing. A dismissed box stays a top-level widget until its
// deferred delete runs, so visibility is what rules it out. Two open alerts record a failure
// without stopping the test, and the later one found is returned.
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

// The same search for file panels: null when none is visible, and a recorded failure when there
// are two.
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

// deleteLater only takes effect when an event loop handles it, and no loop runs between the steps
// of a test. The null receiver delivers the pending deletes of every object in this thread, so a
// raw pointer to a closed dialog must not be used afterwards.
void deletePendingObjects() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The order of the buttons matters: tests refer to them as 0, 1 and 2. Escape and destructive
// indexes are left at the spec's own defaults for a test to set.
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
    // Still empty after showAlert returned, so the call neither waited nor answered by itself.
    EXPECT_EQ(answer, std::nullopt);

    // A QPointer turns null when the box is destroyed, which is how the end of the test sees the
    // deletion.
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

    // The check of the texts above fixed the order, so position 1 is "Quit Anyway" and the
    // expected answer is 1.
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
        // The empty callback also shows that an alert can be closed with nobody listening.
        dialogs.showAlert(alert(c.style), {});
        QMessageBox* box = openBox();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->icon(), c.icon);
        // Closes this box before the next pass; left open, it would be a second visible alert for
        // openBox.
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
    // Closes the box with no button clicked, so there is no index to report. The answer is -1, not
    // an empty optional, so the callback did run.
    box->reject();
    EXPECT_EQ(answer, -1);
    deletePendingObjects();
    EXPECT_TRUE(box.isNull());
}

TEST(QtDialogService, escapePressesTheNamedButton) {
    QtDialogService dialogs;
    std::optional<int> answer;
    AlertSpec spec = alert();
    // Index 1 is "Quit Anyway" rather than the button labelled "Cancel", so an answer of 1 comes
    // from the index and not from the label.
    spec.escapeButtonIndex = 1;
    dialogs.showAlert(spec, [&](int index) { answer = index; });
    QPointer<QMessageBox> box = openBox();
    ASSERT_FALSE(box.isNull());
    QTest::keyClick(box.data(), Qt::Key_Escape);
    EXPECT_EQ(answer, 1);
    deletePendingObjects();
}

// A confirmation whose first button destroys: the default, which holds the
// keyboard, is the escape button or else the next one, so Return does not
// destroy; an alert that names no destructive button keeps its first.
TEST(QtDialogService, theDestructiveButtonIsNeverTheDefault) {
    struct Case {
        std::optional<int> destructive;
        std::optional<int> escape;
        int answerOnReturn;
    };
    // With button 0 destructive, the default moves to escape button 2, or to button 1 when no
    // escape is named. With button 1 destructive, the first button is harmless and stays the
    // default even though escape is 2. An escape index alone, as in the last row, does not move
    // the default either.
    const Case cases[] = {
        {0, 2, 2},
        {0, std::nullopt, 1},
        {1, 2, 0},
        {std::nullopt, 2, 0},
    };
    QtDialogService dialogs;
    for (const Case& c : cases) {
        // Here -1 only prints an unset index in the failure trace; the spec itself receives the
        // empty optional.
        SCOPED_TRACE(testing::Message() << c.destructive.value_or(-1) << " " << c.escape.value_or(-1));
        std::optional<int> answer;
        AlertSpec spec = alert();
        spec.destructiveButtonIndex = c.destructive;
        spec.escapeButtonIndex = c.escape;
        dialogs.showAlert(spec, [&](int index) { answer = index; });
        QPointer<QMessageBox> box = openBox();
        ASSERT_FALSE(box.isNull());
        ASSERT_NE(box->defaultButton(), nullptr);
        EXPECT_EQ(box->defaultButton(), box->buttons().at(c.answerOnReturn));
        // The key goes to the box and not to a button, so the answer shows which button Return
        // really presses.
        QTest::keyClick(box.data(), Qt::Key_Return);
        EXPECT_EQ(answer, c.answerOnReturn);
        deletePendingObjects();
    }
}

TEST(QtDialogService, aThrowingResponseStaysInsideTheAlert) {
    QtDialogService dialogs;
    // click() runs the callback before it returns, so an exception let through would travel
    // through Qt's signal code and out of the click below.
    dialogs.showAlert(alert(), [](int) { throw std::runtime_error("boom"); });
    QMessageBox* box = openBox();
    ASSERT_NE(box, nullptr);
    EXPECT_NO_THROW(box->buttons().at(0)->click());
    deletePendingObjects();
}

TEST(QtDialogService, theFilePanelLeavesTheApplicationUsableAndAnswersWithEveryChosenFile) {
    const TempDir folder;
    // The files must exist on disk, since a panel in ExistingFiles mode refuses to accept names it
    // cannot find.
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

    // The directory comes first because the bare names on the next line are resolved against it.
    // Several quoted names in one string are how QFileDialog's name field holds a multiple
    // selection.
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
    // An optional that was never set does not equal an empty list, so this passes only if
    // cancelling called back.
    EXPECT_EQ(answer, QList<QUrl>());
    deletePendingObjects();
    EXPECT_TRUE(dialog.isNull());
}

namespace {

// Empty items are separators and still use up an index, so "French" is 4. "German" appears at 2
// and at 5, so only the index can tell the two apart. The callback writes through `changes`, which
// must outlive the panel and may be null only if the selection never changes.
SavePanelAccessory languageAccessory(QList<std::pair<int, QString>>* changes) {
    SavePanelAccessory accessory;
    accessory.label = u"Translate to:"_s;
    accessory.items = {u"Untranslated"_s, std::nullopt, u"German"_s, std::nullopt, u"French"_s, u"German"_s};
    accessory.selectedIndex = 2;
    accessory.onSelectionChanged = [changes](int index, const QString& current) -> std::optional<QString> {
        changes->append({index, current});
        // Only "French" proposes a new file name; any other index returns nothing, which leaves
        // the name field as it is.
        if (index == 4)
            return u"Talk.fr.srt"_s;
        return std::nullopt;
    };
    return accessory;
}

SavePanelSpec subtitlePanel() {
    SavePanelSpec panel;
    panel.proposedFileName = u"Talk.de.srt"_s;
    panel.fileNamePatterns = {u"*.srt"_s};
    return panel;
}

} // namespace

TEST(QtDialogService, theAccessoryIsALabelledPopUpRowOfQtsOwnPanel) {
    const TempDir folder;
    QList<std::pair<int, QString>> changes;
    QtDialogService dialogs(noBus());
    // The outer optional tells whether the panel answered at all, the inner one whether a path was
    // chosen.
    std::optional<std::pair<std::optional<QString>, int>> answer;
    dialogs.chooseSaveLocationWithAccessory(subtitlePanel(), languageAccessory(&changes),
                                            [&](std::optional<QString> path, int index) { answer = {path, index}; });
    EXPECT_EQ(answer, std::nullopt);

    QPointer<QFileDialog> dialog = openFileDialog();
    ASSERT_FALSE(dialog.isNull());
    // The row is made of Qt widgets placed inside the dialog, which a native panel could not hold.
    EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_FALSE(dialog->isModal());
    auto* popup = dialog->findChild<QComboBox*>(u"savePanelAccessory"_s);
    auto* label = dialog->findChild<QLabel*>(u"savePanelAccessoryLabel"_s);
    ASSERT_NE(popup, nullptr);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), u"Translate to:"_s);
    EXPECT_EQ(label->buddy(), popup);
    EXPECT_EQ(popup->accessibleName(), u"Translate to:"_s);
    // Four languages and two separators: the separators count, so the indexes match those of the
    // spec.
    ASSERT_EQ(popup->count(), 6);
    EXPECT_EQ(popup->currentIndex(), 2);
    EXPECT_EQ(popup->itemText(2), u"German"_s);
    // Separators take their places in the list and cannot be chosen.
    EXPECT_EQ(popup->itemData(1, Qt::AccessibleDescriptionRole).toString(), u"separator"_s);
    EXPECT_EQ(popup->itemData(3, Qt::AccessibleDescriptionRole).toString(), u"separator"_s);
    // "fileNameEdit" is the object name Qt's own dialog gives its name field, so this lookup
    // depends on the non-native panel.
    auto* nameField = dialog->findChild<QLineEdit*>(u"fileNameEdit"_s);
    ASSERT_NE(nameField, nullptr);
    EXPECT_EQ(nameField->text(), u"Talk.de.srt"_s);

    // A name the accessory gives replaces the name field; none keeps it.
    popup->setCurrentIndex(4);
    EXPECT_EQ(nameField->text(), u"Talk.fr.srt"_s);
    // Stands for a name typed by the user, which the next change of selection must neither
    // overwrite nor miss.
    nameField->setText(u"Mine.srt"_s);
    popup->setCurrentIndex(5);
    EXPECT_EQ(nameField->text(), u"Mine.srt"_s);
    // Each entry holds the name as it stood before the change: choosing 4 reports "Talk.de.srt",
    // although the field then becomes "Talk.fr.srt". There is no entry for 2, so setting the
    // initial selection does not call back.
    EXPECT_EQ(changes, (QList<std::pair<int, QString>>{{4, u"Talk.de.srt"_s}, {5, u"Mine.srt"_s}}));

    dialog->setDirectory(folder.path());
    // The detour through "sub/.." checks that the answer is a clean path: the folder followed
    // directly by "Mine.srt".
    dialog->selectFile(folder.path() + u"/sub/../Mine.srt"_s);
    static_cast<QDialog*>(dialog.data())->accept();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->first, QDir::cleanPath(folder.file(u"Mine.srt"_s)));
    EXPECT_EQ(answer->second, 5);
    deletePendingObjects();
    EXPECT_TRUE(dialog.isNull());
}

TEST(QtDialogService, aCancelledAccessoryPanelAnswersNoneWithTheSelectedItem) {
    QList<std::pair<int, QString>> changes;
    QtDialogService dialogs(noBus());
    std::optional<std::pair<std::optional<QString>, int>> answer;
    dialogs.chooseSaveLocationWithAccessory(subtitlePanel(), languageAccessory(&changes),
                                            [&](std::optional<QString> path, int index) { answer = {path, index}; });
    QPointer<QFileDialog> dialog = openFileDialog();
    ASSERT_FALSE(dialog.isNull());
    dialog->findChild<QComboBox*>(u"savePanelAccessory"_s)->setCurrentIndex(0);
    dialog->reject();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->first, std::nullopt);
    // The panel opened with item 2 selected, so 0 shows that the index is the one current at
    // closing.
    EXPECT_EQ(answer->second, 0);
    deletePendingObjects();
    EXPECT_TRUE(dialog.isNull());
}

TEST(QtDialogService, tabReachesTheAccessoryPopUp) {
    QList<std::pair<int, QString>> changes;
    QtDialogService dialogs(noBus());
    dialogs.chooseSaveLocationWithAccessory(subtitlePanel(), languageAccessory(&changes), {});
    QPointer<QFileDialog> dialog = openFileDialog();
    ASSERT_FALSE(dialog.isNull());
    auto* popup = dialog->findChild<QComboBox*>(u"savePanelAccessory"_s);
    ASSERT_NE(popup, nullptr);
    // Qt gives keyboard focus only to widgets in the active window, and focusWidget() below would
    // otherwise not become the name field. Focus may also arrive late, hence the wait.
    QApplication::setActiveWindow(dialog);
    auto* nameField = dialog->findChild<QLineEdit*>(u"fileNameEdit"_s);
    ASSERT_NE(nameField, nullptr);
    nameField->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == nameField; }));

    // From the name field forward, as a keyboard user goes through the panel.
    bool reached = false;
    // The limit of 12 ends the test with a failure if the tab order goes round without passing the
    // pop-up.
    for (int press = 0; press < 12 && !reached; ++press) {
        // Each press goes to whichever widget has the focus now, so the walk follows the real tab
        // order.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        reached = QApplication::focusWidget() == popup;
    }
    EXPECT_TRUE(reached) << "Tab never reached the pop-up";
    EXPECT_EQ(QApplication::focusWidget()->accessibleName(), u"Translate to:"_s);
    dialog->reject();
    deletePendingObjects();
}

TEST(QtDialogService, screenshotOfTheAccessoryPanelWithItsPopUpOpen) {
    QList<std::pair<int, QString>> changes;
    QtDialogService dialogs(noBus());
    dialogs.chooseSaveLocationWithAccessory(subtitlePanel(), languageAccessory(&changes), {});
    QPointer<QFileDialog> dialog = openFileDialog();
    ASSERT_FALSE(dialog.isNull());
    dialog->resize(720, 460);
    auto* popup = dialog->findChild<QComboBox*>(u"savePanelAccessory"_s);
    ASSERT_NE(popup, nullptr);
    popup->showPopup();
    // The list view sits inside a separate top-level window, and that window is what has to be
    // awaited, placed and grabbed.
    QWidget* list = popup->view()->window();
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->isVisible(); }));

    // The pop-up is a window of its own: drawn over the panel where it
    // opened, as the screen shows it.
    QImage image = dialog->grab().toImage();
    ASSERT_FALSE(image.isNull());
    // The two windows share only screen coordinates, so the list's corner goes through them to get
    // its place relative to the panel.
    const QPoint at = dialog->mapFromGlobal(list->mapToGlobal(QPoint(0, 0)));
    const QImage listImage = list->grab().toImage();
    // The list may hang below the panel. With a panel 460 high and a list 120 high starting at y =
    // 440, the canvas becomes 560 high, so the list is not cut off.
    QImage canvas(image.width(), std::max(image.height(), at.y() + listImage.height()), QImage::Format_ARGB32);
    canvas.fill(Qt::white);
    {
        // The painter lives in its own block so that it has finished with the canvas before the
        // image is saved.
        QPainter painter(&canvas);
        painter.drawImage(0, 0, image);
        painter.drawImage(at, listImage);
    }
    const QString folder = QStringLiteral(MURMUR_SCREENSHOT_DIR);
    // Saving does not create folders, so a missing one would make the save below fail.
    QDir().mkpath(folder);
    const QString path = folder + u"/save-panel-accessory.png"_s;
    ASSERT_TRUE(canvas.save(path)) << path.toStdString();
    // A list no taller than the closed pop-up would mean the picture does not show the items
    // opened out.
    EXPECT_GT(listImage.height(), popup->height());
    popup->hidePopup();
    dialog->reject();
    deletePendingObjects();
}

namespace {

SavePanelSpec exportPanel() {
    SavePanelSpec panel;
    panel.title = u"Export"_s;
    panel.proposedFileName = u"Weekly review.md"_s;
    panel.fileNamePatterns = {u"*.md"_s};
    return panel;
}

// Accepts the open panel with `path` chosen, as its Open or Save button does.
void acceptWith(QFileDialog& dialog, const QString& path) {
    // Directory before name again, as the bare file name is looked up in it.
    dialog.setDirectory(QFileInfo(path).absolutePath());
    dialog.selectFile(QFileInfo(path).fileName());
    static_cast<QDialog&>(dialog).accept();
    // Destroys the accepted panel, so `dialog` is a dangling reference once this returns.
    deletePendingObjects();
}

QString openPanelFolder() {
    QFileDialog* dialog = openFileDialog();
    // Without a panel the marker text makes the caller's comparison fail readably instead of
    // dereferencing null.
    return dialog ? QDir::cleanPath(dialog->directory().absolutePath()) : u"<no panel>"_s;
}

} // namespace

// Panels never open in the program's working folder: the open and folder
// panels start at home, the save panel in Documents, and each then where the
// user last chose something in a panel of its kind, while that still exists.
TEST(QtDialogService, panelsOpenAtHomeOrInDocumentsAndThenWhereTheUserLastChose) {
    const TempDir home;
    // The folders must exist, because a remembered or default folder is used only while it does.
    for (const QString& folder : {u"Documents"_s, u"music"_s, u"exports"_s, u"library"_s})
        ASSERT_TRUE(QDir().mkpath(home.file(folder)));
    QFile clip(home.file(u"music/a.mp3"_s));
    ASSERT_TRUE(clip.open(QIODevice::WriteOnly));
    QtDialogService dialogs(noBus(), {home.path(), home.file(u"Documents"_s)});
    const auto cancel = [] {
        if (QFileDialog* dialog = openFileDialog())
            dialog->reject();
        deletePendingObjects();
    };

    dialogs.chooseFiles(mediaPanel(), {});
    EXPECT_EQ(openPanelFolder(), home.path());
    acceptWith(*openFileDialog(), home.file(u"music/a.mp3"_s));
    dialogs.chooseSaveLocation(exportPanel(), {});
    EXPECT_EQ(openPanelFolder(), home.file(u"Documents"_s));
    auto* nameField = openFileDialog()->findChild<QLineEdit*>(u"fileNameEdit"_s);
    ASSERT_NE(nameField, nullptr);
    EXPECT_EQ(nameField->text(), u"Weekly review.md"_s);
    acceptWith(*openFileDialog(), home.file(u"exports/Weekly review.md"_s));
    // By now a file was chosen in "music" and another saved in "exports", yet the folder panel
    // still starts at home, as nothing was chosen in a panel of its own kind.
    dialogs.chooseFolder({u"Library"_s, {}, {}}, {});
    EXPECT_EQ(openPanelFolder(), home.path());
    cancel();

    // Each kind keeps its own folder; a cancelled panel changes nothing.
    dialogs.chooseFiles(mediaPanel(), {});
    EXPECT_EQ(openPanelFolder(), home.file(u"music"_s));
    cancel();
    // Opens in "exports", which was remembered by chooseSaveLocation: the save panels with and
    // without an accessory share one folder. The null list is never touched, as the selection does
    // not change before the cancel.
    dialogs.chooseSaveLocationWithAccessory(exportPanel(), languageAccessory(nullptr), {});
    EXPECT_EQ(openPanelFolder(), home.file(u"exports"_s));
    cancel();
    // A folder panel given a start folder opens there.
    dialogs.chooseFolder({u"Library"_s, {}, home.file(u"library"_s)}, {});
    EXPECT_EQ(openPanelFolder(), home.file(u"library"_s));
    cancel();

    // A folder that went away gives way to the default again.
    ASSERT_TRUE(QDir(home.file(u"music"_s)).removeRecursively());
    ASSERT_TRUE(QDir(home.file(u"exports"_s)).removeRecursively());
    // With "exports" and "Documents" both gone, the save panel has neither its last folder nor its
    // default and falls back to home.
    ASSERT_TRUE(QDir(home.file(u"Documents"_s)).removeRecursively());
    dialogs.chooseFiles(mediaPanel(), {});
    EXPECT_EQ(openPanelFolder(), home.path());
    cancel();
    dialogs.chooseSaveLocation(exportPanel(), {});
    EXPECT_EQ(openPanelFolder(), home.path());
    cancel();
}
