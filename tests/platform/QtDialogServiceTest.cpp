#include "platform/dialogs/QtDialogService.h"

#include "support/PrintTo.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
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
