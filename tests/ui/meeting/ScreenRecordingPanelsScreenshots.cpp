// Screenshots of the Screen Recording panels and the toast, for a person to
// look at: the re-grant panel in both modes, with the headline and with long
// texts that stack, the waiting panel and the toasts. Given a folder as its
// first argument it draws on the display in DISPLAY (a person's own, with
// its window manager) and writes its PNGs there; without one it starts an X
// server and Openbox of its own and writes into the build tree's
// "screenshots".

#include "PanelRig.h"

#include "support/PrivateOpenbox.h"
#include "support/PrivateTestHome.h"
#include "support/PrivateXvfb.h"
#include "support/SpinUntil.h"
#include "support/SwappedFrames.h"
#include "ui/meeting/ScreenCaptureRegrantPanelViewModel.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

QString g_folder;

void save(QQuickWindow* window, const QString& name, bool onBackground = false) {
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, kHangBoundMs));
    PanelRig::settle(window);
    // The window manager applies a size the texts asked for on its own time:
    // drawn before that, the grab would show the old size.
    const QVariant preferred = window->property("preferredHeight");
    if (preferred.isValid()) {
        ASSERT_TRUE(spinUntil([&] { return window->height() == qRound(preferred.toReal()); }))
            << window->height() << " " << preferred.toReal();
    }
    ASSERT_TRUE(drawnAfterChange(*window));
    QImage image = window->grabWindow();
    ASSERT_FALSE(image.isNull());
    if (onBackground) {
        // A transparent window is seen over what lies behind it.
        QImage shown(image.size(), QImage::Format_ARGB32);
        shown.fill(QColor(214, 216, 220));
        QPainter painter(&shown);
        painter.drawImage(0, 0, image);
        painter.end();
        image = shown;
    }
    const QString path = g_folder + u"/meetperm-"_s + name + u".png"_s;
    ASSERT_TRUE(image.save(path)) << path.toStdString();
}

ScreenRecordingPermissionPanels::RegrantActions nothing() {
    return {[] {}, [] {}, [] {}};
}

TEST(ScreenRecordingPanelsScreenshots, regrantPanel) {
    for (const bool dark : {false, true}) {
        PanelRig rig;
        rig.theme.setCurrentTheme(dark ? AppTheme::dark : AppTheme::light);
        const QString suffix = dark ? u"-dark"_s : u""_s;
        rig.panels->showPermissionRequiredAlert(false, std::nullopt, nothing());
        save(rig.panels->regrantPanel(), u"regrant-grant"_s + suffix);
        rig.panels->showPermissionRequiredAlert(true, std::nullopt, nothing());
        save(rig.panels->regrantPanel(), u"regrant-restart"_s + suffix);
        rig.panels->showPermissionRequiredAlert(true, u"System Audio"_s, nothing());
        save(rig.panels->regrantPanel(), u"regrant-restart-headline"_s + suffix);
    }
}

TEST(ScreenRecordingPanelsScreenshots, regrantPanelWithLongTexts) {
    PanelRig rig;
    ScreenCaptureRegrantPanelViewModel::Texts texts = ScreenCaptureRegrantPanelViewModel::Texts::localized();
    texts.title = u"Die letzte Besprechung wurde ohne Systemton aufgenommen, nur mit Ihrem Mikrofon"_s;
    texts.explanation =
        u"Die Bildschirm- und Systemtonaufnahme ist ausgeschaltet, deshalb wurde nur Ihr Mikrofon aufgenommen. "
        u"Erteilen Sie den Zugriff erneut, damit in der nächsten Besprechung auch die anderen Teilnehmenden "
        u"aufgenommen werden; bleibt er aus, prüfen Sie in den Toneinstellungen, ob ein Ausgabegerät gewählt ist."_s;
    texts.regrantButton = u"Zugriff auf Bildschirm- und Systemtonaufnahme erneut erteilen"_s;
    texts.laterButton = u"Später erinnern"_s;
    ScreenCaptureRegrantPanelViewModel viewModel(false, std::nullopt, nothing(), texts);
    save(rig.load("meeting/ScreenCaptureRegrantPanel.qml", &viewModel), u"regrant-long-texts"_s);
    rig.loaded.reset();
}

TEST(ScreenRecordingPanelsScreenshots, waitingPanel) {
    for (const bool dark : {false, true}) {
        PanelRig rig;
        rig.theme.setCurrentTheme(dark ? AppTheme::dark : AppTheme::light);
        rig.panels->showScreenRecordingPermissionPanel([] {});
        rig.clock.advance(1.0);
        save(rig.panels->waitingPanel(), dark ? u"waiting-dark"_s : u"waiting"_s);
    }
}

TEST(ScreenRecordingPanelsScreenshots, toast) {
    PanelRig rig;
    rig.toasts->presentToast(u"Recovered Meeting Recording"_s, 4.0);
    ASSERT_EQ(rig.toasts->windows().size(), 1u);
    save(rig.toasts->windows().front(), u"toast"_s, true);
}

// The crash reporter's thank-you after an agreed report was sent.
TEST(ScreenRecordingPanelsScreenshots, crashReportThanksToast) {
    PanelRig rig;
    rig.toasts->presentToast(u"Crash report sent — thank you!"_s, 2.5);
    ASSERT_EQ(rig.toasts->windows().size(), 1u);
    save(rig.toasts->windows().front(), u"crash-report-thanks-toast"_s, true);
}

} // namespace

int main(int argc, char** argv) {
    const PrivateTestHome home;
    QStandardPaths::setTestModeEnabled(true);
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) {
        QCoreApplication application(argc, argv);
        return RUN_ALL_TESTS();
    }
    std::unique_ptr<PrivateXvfb> server;
    std::unique_ptr<PrivateOpenbox> windowManager;
    if (argc > 1) {
        g_folder = QString::fromLocal8Bit(argv[1]);
    } else {
        g_folder = QStringLiteral(MURMUR_SCREENSHOT_DIR);
        server = std::make_unique<PrivateXvfb>();
        qputenv("DISPLAY", server->display().toLocal8Bit());
        windowManager = std::make_unique<PrivateOpenbox>(server->display());
    }
    // The GL scene graph of a desktop, not the software one of view tests.
    qunsetenv("QT_QUICK_BACKEND");
    qputenv("QT_QPA_PLATFORM", "xcb");
    QDir().mkpath(g_folder);
    int result = 0;
    {
        QApplication application(argc, argv);
        result = RUN_ALL_TESTS();
    }
    return result;
}
