// The progress window made by the Quick windows on the offscreen platform:
// its flags and content, the bar and count following the run, Cancel ending
// the run, and a screenshot to look at.
#include "ui/qml/subtitletranslation/QuickSubtitleTranslationProgressWindows.h"

#include "TranslatedExportFakes.h"
#include "core/LinuxFileOps.h"
#include "fakes/translation/FakeTranslationFramework.h"
#include "support/PrintTo.h"
#include "support/QuickItemSearch.h"
#include "support/SpinUntil.h"
#include "support/TempDir.h"
#include "ui/subtitletranslation/SubtitleTranslationProgressViewModel.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdlib>

#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(Murmurscribe_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Murmurscribe_UiPlugin)
Q_IMPORT_QML_PLUGIN(Murmurscribe_ViewModelsPlugin)

using namespace Qt::Literals::StringLiterals;

namespace {


QString itemText(QQuickItem* root, const QString& name) {
    QQuickItem* item = visibleItemNamed(root, name);
    return item ? item->property("text").toString() : QString();
}

struct ProgressFixture {
    TempDir folder;
    QQmlEngine engine;
    FakeTranslationFramework translation;
    LinuxFileOps files;
    // The application's main window, shown or not as the test needs.
    QQuickWindow mainWindow;
    QuickSubtitleTranslationProgressWindows windows{engine, translation, [this] { return &mainWindow; }};
    SubtitleTranslationExportRun run{translatedExportDocument(45), u"de"_s, folder.path() + u"/Talk.de.srt"_s, translation,
                                     files, translatedExportFailureDescriber()};
    std::unique_ptr<SubtitleTranslationProgressWindows::Window> window;
    QList<SubtitleTranslationExportRun::Outcome> outcomes;

    ProgressFixture() {
        // The design kit's QML types come from the resources of the static
        // modules, as in the application.
        engine.addImportPath(u"qrc:/"_s);
        translation.sessionScript.holdBatches = true;
        run.onFinish = [this](const SubtitleTranslationExportRun::Outcome& outcome) { outcomes.append(outcome); };
    }
    QQuickWindow* quickWindow() const {
        const QList<QQuickWindow*> open = windows.windows();
        return open.isEmpty() ? nullptr : open.back();
    }
};

TEST(SubtitleTranslationProgressView, showsATitledOnlyWindowWhoseBarFollowsTheRun) {
    ProgressFixture fixture;
    fixture.window = fixture.windows.open(fixture.run);
    QQuickWindow* window = fixture.quickWindow();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->flags().testFlag(Qt::WindowTitleHint));
    EXPECT_TRUE(window->flags().testFlag(Qt::CustomizeWindowHint));
    EXPECT_FALSE(window->flags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(window->flags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_EQ(window->width(), 320);
    QQuickItem* root = window->contentItem();
    EXPECT_EQ(itemText(root, u"subtitleTranslationHeading"_s), u"Translating\u2026"_s);
    EXPECT_EQ(itemText(root, u"subtitleTranslationProgressText"_s), u" "_s);
    QQuickItem* bar = visibleItemNamed(root, u"subtitleTranslationProgressBar"_s);
    ASSERT_TRUE(bar);
    EXPECT_TRUE(bar->property("indeterminate").toBool());
    const QString shots = QStringLiteral(MURMUR_TRANSLATED_SCREENSHOT_DIR);
    ASSERT_TRUE(QDir().mkpath(shots));
    ASSERT_TRUE(spinUntil([&] { return window->isExposed(); }));
    ASSERT_TRUE(window->grabWindow().save(shots + u"/SubtitleTranslationProgressWindowPreparing.png"_s));

    // The window's translation task hands the run its session once the pair
    // is usable; the translator's first report makes the bar determinate.
    fixture.run.begin();
    ASSERT_TRUE(spinUntil([&] {
        return !fixture.translation.sessions().isEmpty()
            && fixture.translation.sessions().back()->batchGate.waiting() == 1;
    }));
    EXPECT_EQ(itemText(root, u"subtitleTranslationProgressText"_s), u"0 / 45"_s);
    fixture.run.setTranslatingPhase(20, 45);
    EXPECT_EQ(itemText(root, u"subtitleTranslationProgressText"_s), u"20 / 45"_s);
    EXPECT_FALSE(bar->property("indeterminate").toBool());
    EXPECT_NEAR(bar->property("value").toDouble(), 20.0 / 45.0, 1e-9);

    const QImage image = window->grabWindow();
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.width(), 320);
    ASSERT_TRUE(image.save(shots + u"/SubtitleTranslationProgressWindow.png"_s));

    QQuickItem* cancel = visibleItemNamed(root, u"subtitleTranslationCancelButton"_s);
    ASSERT_TRUE(cancel);
    EXPECT_EQ(cancel->property("text").toString(), u"Cancel"_s);
    QMetaObject::invokeMethod(cancel, "clicked");
    EXPECT_EQ(fixture.outcomes, QList<SubtitleTranslationExportRun::Outcome>{
                                    SubtitleTranslationExportRun::Outcome::cancelled()});
    // Closed from inside its own button's click: it goes on a later turn.
    fixture.window.reset();
    EXPECT_TRUE(fixture.windows.windows().isEmpty());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The held batch resumes from the event loop, while the service lives.
    fixture.translation.sessions().back()->batchGate.releaseAll();
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(QFile::exists(fixture.folder.path() + u"/Talk.de.srt"_s));
}

// A sheet of the visible main window: its transient child, centred on it;
// without a visible parent the window is centred on the screen.
TEST(SubtitleTranslationProgressView, isASheetOfTheVisibleMainWindowElseCentredOnTheScreen) {
    for (const bool mainVisible : {true, false}) {
        SCOPED_TRACE(mainVisible);
        ProgressFixture fixture;
        fixture.mainWindow.setGeometry(100, 80, 900, 600);
        if (mainVisible) {
            fixture.mainWindow.show();
            ASSERT_TRUE(spinUntil([&] { return fixture.mainWindow.isExposed(); }));
        }
        fixture.window = fixture.windows.open(fixture.run);
        QQuickWindow* window = fixture.quickWindow();
        ASSERT_TRUE(window);
        EXPECT_TRUE(window->isVisible());
        const QRect around = mainVisible ? fixture.mainWindow.geometry() : window->screen()->availableGeometry();
        EXPECT_EQ(window->transientParent(), mainVisible ? &fixture.mainWindow : nullptr);
        EXPECT_LE(std::abs(window->geometry().center().x() - around.center().x()), 1);
        EXPECT_LE(std::abs(window->geometry().center().y() - around.center().y()), 1);
        fixture.window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The window a caller remembered decides alone: a sheet on it while it is
// visible; hidden or none, the window is centred on the screen, even with
// the main window shown.
TEST(SubtitleTranslationProgressView, aRememberedWindowCarriesTheSheetOnlyWhileItIsVisible) {
    struct Case {
        const char* name;
        bool given;
        bool visible;
    };
    const Case cases[] = {
        {"visible", true, true},
        {"hidden", true, false},
        {"none", false, false},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        ProgressFixture fixture;
        fixture.mainWindow.setGeometry(100, 80, 900, 600);
        fixture.mainWindow.show();
        QQuickWindow remembered;
        remembered.setGeometry(300, 200, 500, 400);
        if (item.visible) {
            remembered.show();
            ASSERT_TRUE(spinUntil([&] { return remembered.isExposed(); }));
        }
        fixture.window = fixture.windows.open(fixture.run, item.given ? &remembered : nullptr);
        QQuickWindow* window = fixture.quickWindow();
        ASSERT_TRUE(window);
        EXPECT_EQ(window->transientParent(), item.visible ? &remembered : nullptr);
        const QRect around = item.visible ? remembered.geometry() : window->screen()->availableGeometry();
        EXPECT_LE(std::abs(window->geometry().center().x() - around.center().x()), 1);
        EXPECT_LE(std::abs(window->geometry().center().y() - around.center().y()), 1);
        fixture.window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST(SubtitleTranslationProgressView, theViewModelPublishesOnlyRealPhaseChanges) {
    ProgressFixture fixture;
    SubtitleTranslationProgressViewModel model(fixture.run, fixture.translation);
    int changes = 0;
    QObject::connect(&model, &SubtitleTranslationProgressViewModel::phaseChanged, [&] { ++changes; });
    EXPECT_TRUE(model.isIndeterminate());
    EXPECT_EQ(model.fraction(), 0.0);
    fixture.run.setTranslatingPhase(0, 0);
    EXPECT_TRUE(model.isIndeterminate());
    fixture.run.setTranslatingPhase(3, 12);
    fixture.run.setTranslatingPhase(3, 12);
    EXPECT_EQ(changes, 2);
    EXPECT_FALSE(model.isIndeterminate());
    EXPECT_DOUBLE_EQ(model.fraction(), 0.25);
    EXPECT_EQ(model.progressText(), u"3 / 12"_s);
    model.cancel();
    EXPECT_TRUE(fixture.run.isFinished());
}

} // namespace
