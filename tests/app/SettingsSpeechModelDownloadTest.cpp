// A Virevid Small download through the settings page of the composed
// program, as a user makes it: on an X server of the test's own with a
// window manager, xdotool moves the pointer and clicks; the program's model
// manager fetches the weight file from a loopback model hub over TLS (the
// user's own catalogue names it, the hub's test authority is trusted through
// the one seam tests have), whisper.cpp loads what was installed and
// transcribes a note recorded from a pipe source on a private PulseAudio
// daemon. The weights are random and end their text at once (see
// VirevidSmallWeightFile), so only the note's shape is asserted.
//
// The xcb platform must be chosen before the application object exists,
// and this program runs offscreen: each case therefore runs again in a child
// of this program, on the private server, and the case itself only checks
// that child's verdict.

#include "app/ApplicationServices.h"
#include "app/VirevidCppDemoApp.h"
#include "app/WindowScenes.h"
#include "core/LinuxFileOps.h"
#include "fakes/platform/FakeAnnouncer.h"
#include "fakes/platform/FakeSettingsStore.h"
#include "library/record/Message.h"
#include "library/record/MessageStatus.h"
#include "models/ModelCatalogue.h"
#include "models/manager/ModelManager.h"
#include "models/ModelStore.h"
#include "models/VirevidModel.h"
#include "models/transfer/ResumableModelDownload.h"
#include "platform/speech/PocketSphinxModelFolder.h"
#include "platform/speech/SpeechFixtures.h"
#include "platform/windows/QtQuickWindowSystem.h"
#include "recognition/catalog/ASRBackend.h"
#include "state/VirevidState.h"
#include "state/models/ModelsState.h"
#include "state/recording/RecordingState.h"
#include "support/DecodedAudio.h"
#include "support/LoopbackModelHub.h"
#include "support/PrintTo.h"
#include "support/PrivateHomeEnvironment.h"
#include "support/PrivateOpenbox.h"
#include "support/PrivatePulseAudio.h"
#include "support/PrivateXvfb.h"
#include "support/PulsePipeSource.h"
#include "support/QuickItemSearch.h"
#include "support/RequiredTools.h"
#include "support/RunTask.h"
#include "support/SpinUntil.h"
#include "support/TempDir.h"
#include "support/VirevidSmallWeightFile.h"
#include "support/Xdotool.h"
#include "ui/design/AccessibilityTexts.h"
#include "ui/speechmodels/ModelCardTexts.h"
#include "ui/speechmodels/ModelCardViewModel.h"
#include "virevid-model-gen/VirevidModelFiles.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCryptographicHash>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>

using namespace Qt::Literals::StringLiterals;

// Named as well: the test files are compiled in batches.
namespace settings_speech_model_download_test {
namespace {

// Hang guards only: a whole case takes what the machine gives it; both run
// within the suite's limit of ten minutes.
constexpr std::chrono::minutes kDownloadBound(3);
constexpr std::chrono::seconds kChildBound(270);
constexpr int kRate = 16'000;

const QString kHubPath = u"/ggerganov/whisper.cpp/resolve/main/ggml-small-q8_0.bin"_s;
const QString kWeightFileName = VirevidSmallWeightFile::kFileName;

// The hub's content network sends the body in slices of 1 MiB with a pause
// between them: the download then takes seconds however fast the machine,
// so that the page shows its steps and the manager measures a speed.
LoopbackHttpServer::Fault throttled() {
    LoopbackHttpServer::Fault fault;
    fault.chunkBytes = 1 << 20;
    fault.chunkDelay = std::chrono::milliseconds(10);
    return fault;
}

// The user's own catalogue: the hub's origin, its content network, and the
// small model's weight file by its name, pinned by `sha256`.
void writeUserCatalogue(const LoopbackModelHub& hub, const QString& sha256) {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u"/Murmurscribe"_s;
    QDir().mkpath(folder);
    const QJsonObject entry{{u"path"_s, kHubPath},
                            {u"byteCount"_s, VirevidSmallWeightFile::expectedSize()},
                            {u"sha256"_s, sha256}};
    const QJsonObject catalogue{
        {u"origin"_s, hub.origin().toString(QUrl::RemovePath)},
        {u"redirectOrigins"_s, QJsonArray{hub.contentOrigin().toString(QUrl::RemovePath)}},
        {u"files"_s, QJsonObject{{kWeightFileName, entry}}},
    };
    QFile file(folder + u"/model-server.json"_s);
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(catalogue).toJson()) < 0)
        throw std::runtime_error("cannot write the catalogue");
}

// Whether this process is the child that runs the case on the private X server.
bool onPrivateDesktop() { return QGuiApplication::platformName() == u"xcb"_s; }

// Runs the current case again in a child of this program on an X server of
// its own with openbox, and fails with the child's output unless it passed.
void runCaseOnPrivateDesktop() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString name = QString::fromUtf8(info->test_suite_name()) + u'.' + QString::fromUtf8(info->name());
    PrivateXvfb server;
    PrivateOpenbox windowManager(server.display());
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"DISPLAY"_s, server.display());
    environment.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    QByteArray output;
    QObject::connect(&child, &QProcess::readyRead, &child, [&] { output += child.readAll(); });
    child.start(QCoreApplication::applicationFilePath(), {u"--gtest_filter="_s + name});
    ASSERT_TRUE(child.waitForStarted());
    const bool ended = spinUntil([&] { return child.state() == QProcess::NotRunning; }, kChildBound);
    if (!ended) {
        child.kill();
        child.waitForFinished();
    }
    output += child.readAll();
    ASSERT_TRUE(ended) << "the case did not end on the private desktop:\n" << output.toStdString();
    if (output.contains("[  SKIPPED ] 1 test"))
        GTEST_SKIP() << output.toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

// The text an item shows: its own text, or the first text under it.
QString textOf(QQuickItem* item) {
    if (!item)
        return {};
    QQuickItem* text = firstItemWhere(item, [](QQuickItem* candidate) {
        return candidate->isVisible() && candidate->metaObject()->indexOfProperty("text") >= 0 &&
               !candidate->property("text").toString().isEmpty();
    });
    return text ? text->property("text").toString() : QString();
}

// Whether a visible item under `root` shows exactly `text`.
bool showsText(QQuickItem* root, const QString& text) {
    return root && !text.isEmpty() && firstItemWhere(root, [&](QQuickItem* candidate) {
               return candidate->isVisible() && candidate->metaObject()->indexOfProperty("text") >= 0 &&
                      candidate->property("text").toString() == text;
           });
}

std::string joined(const QList<int>& values) {
    std::string text;
    for (const int value : values)
        text += (text.empty() ? "" : ",") + std::to_string(value);
    return text;
}

// What the badge says of a download at `progress`.
QString percentBadge(double progress) {
    return ModelCardTexts::kDownloadPercent.text().arg(int(progress * 100));
}

QPoint screenCentre(QQuickItem* item) {
    return item->mapToGlobal(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

// The composed program with its settings window open over a private home,
// sound server and model hub; xdotool drives it.
class DesktopProgram {
public:
    // `served` is what the hub's content network gives for the weight file;
    // the catalogue pins `sha256`.
    DesktopProgram(const QString& served, const QString& sha256)
        : m_sha256(sha256), m_environment(m_home.path(), m_daemon.server()),
          m_xdotool(qEnvironmentVariable("DISPLAY")) {
        m_daemon.pactl({u"set-default-source"_s, u"voice"_s});
        serve(served);
        writeUserCatalogue(hub, sha256);
        ResumableTransferOptions transfers;
        transfers.extraCertificateAuthorities = hub.certificateAuthorities();
        services = ApplicationServices::createForLinux(std::make_unique<FakeSettingsStore>(),
                                                       QCoreApplication::applicationFilePath(), transfers);
        auto announcer = std::make_unique<FakeAnnouncer>();
        announcements = announcer.get();
        services->announcer = std::move(announcer);
        // Not as a test host: the program shows its windows only otherwise.
        app = std::make_unique<VirevidCppDemoApp>(*services, nullptr, /*hostedByTestRunner=*/false, 0.0);
        app->state().completeInitialization();
        app->scenes().settingsMenuCommand();
    }
    ~DesktopProgram() {
        hub.content.releaseStalls();
        app.reset();
        services.reset();
    }

    void serve(const QString& file, const LoopbackHttpServer::Fault& fault = throttled()) {
        hub.serveFile(kHubPath, file, LoopbackModelHub::published(m_sha256, VirevidSmallWeightFile::expectedSize()));
        LoopbackHttpServer::Resource content{{}, file, "\"content-1\"", {}, fault};
        hub.content.serveResource(LoopbackModelHub::contentPathOf(kHubPath), content);
    }

    ModelManager& manager() const { return *services->modelManager; }
    VirevidState& state() const { return app->state(); }
    QQuickWindow* settingsWindow() const {
        auto* windows = dynamic_cast<QtQuickWindowSystem*>(services->windows.get());
        return windows ? windows->window(WindowScenes::kSettingsWindowID) : nullptr;
    }
    QQuickItem* item(const QString& name) const {
        QQuickWindow* window = settingsWindow();
        return window ? visibleItemNamed(window->contentItem(), name) : nullptr;
    }
    QQuickItem* card() const { return item(u"modelCard_small"_s); }
    QQuickItem* inCard(const QString& name) const {
        QQuickItem* small = card();
        return small ? visibleItemNamed(small, name) : nullptr;
    }
    // The tooltip of the card's trailing button; empty without one.
    QString slotHelp() const {
        QQuickItem* button = inCard(u"modelCardSlotButton"_s);
        return button ? button->property("help").toString() : QString();
    }
    ModelCardViewModel* cardViewModel() const {
        QQuickItem* small = card();
        return small ? qobject_cast<ModelCardViewModel*>(small->property("viewModel").value<QObject*>()) : nullptr;
    }
    QString weightFile() const { return services->modelStore->speechModelsPath() + u'/' + kWeightFileName; }

    // The settings window shown, with the small model's card scrolled fully
    // into it by the wheel.
    ::testing::AssertionResult showSmallCard() { return scrollIntoView(u"modelCard_small"_s); }

    // The settings window shown, with the item of that name scrolled fully
    // into it by the wheel over the page.
    ::testing::AssertionResult scrollIntoView(const QString& name) {
        if (!spinUntil([&] { return settingsWindow() && settingsWindow()->isExposed() && item(name); }))
            return ::testing::AssertionFailure() << "the settings window shows no " << name.toStdString();
        QQuickWindow* window = settingsWindow();
        QQuickItem* scroll = item(u"settingsScroll"_s);
        if (!scroll)
            return ::testing::AssertionFailure() << "the page has no scroll area";
        const auto bounds = [&] {
            QQuickItem* target = item(name);
            return target ? target->mapRectToScene(QRectF(0, 0, target->width(), target->height())) : QRectF();
        };
        const auto inView = [&] { return bounds().top() >= 0 && bounds().bottom() <= window->height(); };
        for (int notch = 0; notch < 200 && !inView(); ++notch) {
            const double before = scroll->property("contentY").toDouble();
            pointAt(screenCentre(scroll));
            m_xdotool.run({u"click"_s, bounds().top() > 0 ? u"5"_s : u"4"_s});
            // Each notch flicks the page; the next one waits for it to rest.
            spinUntil([&] {
                return scroll->property("contentY").toDouble() != before && !scroll->property("moving").toBool();
            }, std::chrono::seconds(5));
        }
        if (!inView())
            return ::testing::AssertionFailure() << "the wheel did not bring " << name.toStdString() << " into view";
        return ::testing::AssertionSuccess();
    }

    // A left click on the middle of the small model card's item of that
    // name, scrolled into view first, as the user makes it.
    ::testing::AssertionResult clickInCard(const QString& name) {
        if (::testing::AssertionResult shown = showSmallCard(); !shown)
            return shown;
        QQuickItem* target = inCard(name);
        if (!target)
            return ::testing::AssertionFailure() << "the card shows no " << name.toStdString();
        return clickOnPage(screenCentre(target));
    }
    // A click on the card away from its controls: the title's row.
    ::testing::AssertionResult clickCard() {
        if (::testing::AssertionResult shown = showSmallCard(); !shown)
            return shown;
        return clickOnPage(card()->mapToGlobal(QPointF(card()->width() * 0.4, 24)).toPoint());
    }
    // A click where the settings window is the one the pointer is over.
    ::testing::AssertionResult clickOnPage(QPoint point) const {
        QWindow* over = QGuiApplication::topLevelAt(point);
        if (over != settingsWindow())
            return ::testing::AssertionFailure()
                   << "the pointer would be over " << (over ? over->title().toStdString() : "no window");
        clickAt(point);
        return ::testing::AssertionSuccess();
    }
    void clickAt(QPoint point) const {
        pointAt(point);
        m_xdotool.run({u"click"_s, u"1"_s});
    }
    // The pointer moved to `point`, once the program sees it there
    // (xdotool's own wait never ends when the pointer is there already).
    void pointAt(QPoint point) const {
        m_xdotool.run({u"mousemove"_s, QString::number(point.x()), QString::number(point.y())});
        spinUntil([&] { return QCursor::pos() == point; }, std::chrono::seconds(10));
    }

    // The open alert's button that reads `text`, clicked.
    ::testing::AssertionResult answerAlert(const QString& text) const {
        QAbstractButton* button = nullptr;
        spinUntil([&] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(widget);
                if (!box || !box->isVisible())
                    continue;
                for (QAbstractButton* candidate : box->buttons()) {
                    if (candidate->text() == text && candidate->isVisible())
                        button = candidate;
                }
            }
            return button != nullptr;
        });
        if (!button)
            return ::testing::AssertionFailure() << "no alert offers " << text.toStdString();
        const QPoint centre = button->mapToGlobal(button->rect().center());
        clickAt(centre);
        return ::testing::AssertionSuccess();
    }

    // The model's progress announcements, as whole percentages.
    QList<int> progressAnnouncements() const {
        QList<int> steps;
        const QString name = virevidModelDisplayName(VirevidModel::small);
        for (const FakeAnnouncer::Posted& posted : announcements->posted) {
            for (int decile = 0; decile <= 10; ++decile) {
                const QString percent = QLocale().toString(decile * 10) + QLocale().percent();
                if (posted.text == kModelDownloadProgressAnnouncement.text().arg(name, percent))
                    steps.append(decile * 10);
            }
        }
        return steps;
    }
    int postedCount(const QString& text) const {
        return static_cast<int>(std::count_if(announcements->posted.cbegin(), announcements->posted.cend(),
                                              [&](const FakeAnnouncer::Posted& p) { return p.text == text; }));
    }

    LoopbackModelHub hub;

private:
    QString m_sha256;
    PrivatePulseAudio m_daemon{{u"module-null-sink sink_name=speakers"_s}};
    TempDir m_home;

public:
    PulsePipeSource microphone{m_daemon, {.name = u"voice"_s, .rate = kRate}};

private:
    PrivateHomeEnvironment m_environment;
    Xdotool m_xdotool;

public:
    std::unique_ptr<ApplicationServices> services;
    FakeAnnouncer* announcements = nullptr;
    std::unique_ptr<VirevidCppDemoApp> app;
};

// What the page showed of the download at one moment.
struct Seen {
    double progress = 0;
    QString badge;
    bool speedShown = false;
};

#define REQUIRE_DESKTOP_TOOLS() REQUIRE_TOOLS(u"Xvfb"_s, u"openbox"_s, u"xdotool"_s, u"pulseaudio"_s, u"pactl"_s)

} // namespace

// The whole way of a download: a stalled transfer cancelled keeps what it
// had and says the next click resumes; the next click asks for the rest and
// the badge climbs to 100 % with the speed beside it while the fill follows;
// the model installs, a click on the card puts it in use and a recorded note
// is transcribed with it; the model goes again with its confirmation. The
// screen reader hears the steps in tens and the install once.
TEST(SettingsSpeechModelDownload, aStalledDownloadResumesInstallsTranscribesAndIsDeleted) {
    REQUIRE_DESKTOP_TOOLS();
    REQUIRE_TOOLS(u"espeak-ng"_s, u"sox"_s);
    REQUIRE_ENGLISH_SPEECH_MODEL();
    if (!onPrivateDesktop())
        return runCaseOnPrivateDesktop();
    const VirevidSmallWeightFile weights;
    TempDir clips;
    const QString clip = clips.file(u"note.wav"_s);
    ASSERT_TRUE(SpeechFixtures::makeSpeechWav(clip, SpeechFixtures::kSentence, 0.3));
    const std::vector<float> speech = decodeAt16k(clip).samples;
    ASSERT_FALSE(speech.empty());

    DesktopProgram program(weights.path, weights.sha256);
    ModelManager& manager = program.manager();
    ASSERT_TRUE(manager.downloadsAvailable()) << manager.downloadsUnavailableText().toStdString();
    ASSERT_EQ(manager.smallState(), ModelInstallationState::notInstalled());
    ASSERT_TRUE(program.showSmallCard());

    // The first transfer holds at about two fifths of the file.
    const qint64 stallAt = weights.size * 2 / 5;
    LoopbackHttpServer::Fault stall = throttled();
    stall.stallAfterBodyBytes = stallAt;
    program.hub.content.scriptNext(LoopbackModelHub::contentPathOf(kHubPath), stall);
    ASSERT_TRUE(program.clickInCard(u"modelCardSlotButton"_s));
    const ResumableModelDownloadArtifact artifact = *manager.virevidArtifact(VirevidModel::small);
    const auto sent = [&] { return program.hub.content.bodyBytesSent(LoopbackModelHub::contentPathOf(kHubPath)); };
    ASSERT_TRUE(spinUntil([&] {
        return sent() >= stallAt && manager.smallState().kind == ModelInstallationState::Kind::downloading &&
               manager.smallState().progress >= 0.39;
    }, kDownloadBound))
        << sent() << " bytes sent, state "
        << static_cast<int>(manager.smallState().kind) << " at " << manager.smallState().progress << ": "
        << manager.smallState().error.toStdString();
    // Held still, the page settles on the step: the badge's percentage and
    // the fill's share of the card. The step is read as the page settles:
    // the bytes the server sent before it held may still be on their way to
    // the manager's last report of them.
    QQuickItem* fill = program.inCard(u"modelCardProgressFill"_s);
    ASSERT_NE(fill, nullptr);
    EXPECT_TRUE(spinUntil([&] {
        const double heldAt = manager.smallState().progress;
        return textOf(program.inCard(u"modelCardBadge"_s)) == percentBadge(heldAt)
               && std::abs(fill->property("fillWidth").toDouble() - heldAt * program.card()->width()) < 0.5;
    })) << textOf(program.inCard(u"modelCardBadge"_s)).toStdString() << ", "
        << fill->property("fillWidth").toDouble() << " of " << program.card()->width() << " at "
        << manager.smallState().progress;

    // Cancelled, the card offers the download again as a resume.
    ASSERT_EQ(program.slotHelp(), ModelCardTexts::kCancel.text());
    ASSERT_TRUE(program.clickInCard(u"modelCardSlotButton"_s));
    ASSERT_TRUE(spinUntil([&] { return manager.smallState() == ModelInstallationState::notInstalled(); }));
    EXPECT_GT(artifact.resumableBytes(LinuxFileOps::shared()).bytes, 0);
    EXPECT_TRUE(spinUntil([&] { return program.slotHelp() == ModelCardTexts::kRetry.text(); }))
        << program.slotHelp().toStdString();
    program.hub.content.releaseStalls();

    // The next click sends a range and goes on to the end; what the page
    // shows is read at every step.
    std::vector<Seen> seen;
    ModelCardViewModel* card = program.cardViewModel();
    ASSERT_NE(card, nullptr);
    const QMetaObject::Connection watch =
        QObject::connect(card, &ModelCardViewModel::badgeTextChanged, card, [&] {
            if (!card->isDownloading())
                return;
            QQuickItem* speed = program.inCard(u"modelCardSpeed"_s);
            seen.push_back({card->progress(), textOf(program.inCard(u"modelCardBadge"_s)),
                            speed && !speed->property("text").toString().isEmpty()});
        });
    const QList<int> stepsBeforeResume = program.progressAnnouncements();
    const qsizetype requestsBefore = program.hub.contentRequests(kHubPath).size();
    ASSERT_TRUE(program.clickInCard(u"modelCardSlotButton"_s));
    ASSERT_TRUE(spinUntil([&] { return manager.smallState() == ModelInstallationState::installed(); }, kDownloadBound))
        << manager.smallState().error.toStdString();
    QObject::disconnect(watch);
    const QList<LoopbackHttpServer::ReceivedRequest> requests = program.hub.contentRequests(kHubPath);
    ASSERT_GT(requests.size(), requestsBefore);
    EXPECT_TRUE(requests.at(requestsBefore).headers.value("range").startsWith("bytes="))
        << requests.at(requestsBefore).headers.value("range").toStdString();
    EXPECT_TRUE(QFileInfo(program.weightFile()).isFile());
    EXPECT_EQ(QFileInfo(program.weightFile()).size(), weights.size);

    // The badge named each step's whole percentage, and rose to 100; the
    // speed stood beside it.
    ASSERT_FALSE(seen.empty());
    for (const Seen& step : seen)
        EXPECT_EQ(step.badge, percentBadge(step.progress)) << step.progress;
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end(),
                               [](const Seen& a, const Seen& b) { return a.progress < b.progress; }));
    EXPECT_EQ(seen.back().badge, percentBadge(1.0));
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](const Seen& step) { return step.speedShown; }));
    EXPECT_EQ(program.inCard(u"modelCardProgressFill"_s), nullptr);
    EXPECT_EQ(program.inCard(u"modelCardBadge"_s), nullptr);

    // The announcements: whole tens, rising within each attempt, and the
    // install once, last.
    const QList<int> steps = program.progressAnnouncements();
    const QList<int> resumedSteps = steps.mid(stepsBeforeResume.size());
    EXPECT_FALSE(stepsBeforeResume.isEmpty());
    EXPECT_GE(resumedSteps.size(), 2);
    for (const QList<int>& attempt : {stepsBeforeResume, resumedSteps})
        EXPECT_TRUE(std::adjacent_find(attempt.begin(), attempt.end(), std::greater_equal<int>()) == attempt.end())
            << joined(attempt);
    EXPECT_EQ(program.postedCount(kModelInstalledAnnouncement.text()), 1);
    ASSERT_FALSE(program.announcements->posted.isEmpty());
    EXPECT_EQ(program.announcements->posted.back().text, kModelInstalledAnnouncement.text());

    // A click on the card puts the model in use: whisper.cpp loads it.
    ASSERT_TRUE(program.clickCard());
    ASSERT_TRUE(spinUntil([&] { return program.state().activeBackend() == u"virevid"_s; }));
    EXPECT_EQ(manager.currentModel(), VirevidModel::small);
    ASSERT_TRUE(spinUntil([&] { return program.state().isModelLoaded(); }, kDownloadBound));
    EXPECT_TRUE(spinUntil([&] { return program.inCard(u"modelCardInUseMark"_s) != nullptr; }));
    // The mark holds the trailing place: the model in use offers no delete.
    EXPECT_EQ(program.slotHelp(), QString());

    // A note recorded from the microphone is transcribed by it.
    const qsizetype notesBefore = program.state().messages().size();
    runTask(program.state().recording().toggleRecord(false, std::nullopt, std::nullopt, false, false));
    program.microphone.play(speech);
    ASSERT_TRUE(spinUntil([&] { return program.microphone.hasPlayed(); }));
    runTask(program.state().recording().toggleRecord(false, std::nullopt, std::nullopt, false, false),
            kDownloadBound);
    ASSERT_EQ(program.state().messages().size(), notesBefore + 1);
    const std::shared_ptr<Message> note = program.state().messages().front();
    const MessageTranscriptionStatus status = resolvedTranscriptionStatus(*note);
    EXPECT_TRUE(status == MessageTranscriptionStatus::normal || status == MessageTranscriptionStatus::noSpeech)
        << static_cast<int>(status);
    ASSERT_TRUE(note->asrRouteReceipt());
    EXPECT_EQ(note->asrRouteReceipt()->backend, u"virevid"_s);

    // With another model in use it goes after its confirmation, from the
    // card's delete button.
    runTask(program.state().models().changeBackend(ASRBackend::appleSpeechTranscriber, std::nullopt, false),
            kDownloadBound);
    ASSERT_TRUE(spinUntil([&] { return program.inCard(u"modelCardInUseMark"_s) == nullptr; }));
    ASSERT_TRUE(spinUntil([&] { return program.slotHelp() == ModelCardTexts::kDeleteModel.text(); }));
    ASSERT_TRUE(program.clickInCard(u"modelCardSlotButton"_s));
    ASSERT_TRUE(program.answerAlert(ModelCardTexts::kDelete.text()));
    ASSERT_TRUE(spinUntil([&] { return manager.smallState() == ModelInstallationState::notInstalled(); }));
    EXPECT_FALSE(QFileInfo::exists(program.weightFile()));
}

// A file that does not match its digest ends the download as failed: the
// card says so, the failure row below the cards gives the manager's text,
// and the retry button starts the download again.
TEST(SettingsSpeechModelDownload, aWrongDigestFailsWithItsRowAndRetries) {
    REQUIRE_DESKTOP_TOOLS();
    if (!onPrivateDesktop())
        return runCaseOnPrivateDesktop();
    const VirevidSmallWeightFile weights;
    // The same size, other bytes.
    TempDir served;
    const QString other = served.file(kWeightFileName);
    {
        QFile file(other);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(weights.size));
    }
    DesktopProgram program(other, weights.sha256);
    ModelManager& manager = program.manager();
    ASSERT_TRUE(manager.downloadsAvailable()) << manager.downloadsUnavailableText().toStdString();
    ASSERT_TRUE(program.showSmallCard());

    ASSERT_TRUE(program.clickInCard(u"modelCardSlotButton"_s));
    ASSERT_TRUE(spinUntil([&] { return manager.smallState().kind == ModelInstallationState::Kind::failed; },
                          kDownloadBound));
    const QString error = manager.smallState().error;
    EXPECT_FALSE(error.isEmpty());
    const auto badge = [&] { return textOf(program.inCard(u"modelCardBadge"_s)); };
    EXPECT_TRUE(spinUntil([&] { return badge() == ModelCardTexts::kFailed.text(); }))
        << badge().toStdString();
    QQuickItem* row = program.item(u"modelFailureRow"_s);
    ASSERT_NE(row, nullptr);
    // The row names the model as well as the manager's reason.
    EXPECT_TRUE(showsText(row, u"Virevid Small: "_s + error)) << textOf(row).toStdString();
    EXPECT_FALSE(QFileInfo::exists(program.weightFile()));
    EXPECT_EQ(program.postedCount(kModelDownloadFailedAnnouncement.text()), 1);

    // Retried, a new transfer begins from the start; it is held there and
    // cancelled.
    LoopbackHttpServer::Fault hold = throttled();
    hold.stallAfterBodyBytes = 1 << 20;
    program.hub.content.scriptNext(LoopbackModelHub::contentPathOf(kHubPath), hold);
    const qsizetype requestsBefore = program.hub.contentRequests(kHubPath).size();
    EXPECT_EQ(program.slotHelp(), ModelCardTexts::kRetry.text());
    ASSERT_TRUE(program.clickInCard(u"modelCardSlotButton"_s));
    ASSERT_TRUE(spinUntil([&] { return manager.smallState().kind == ModelInstallationState::Kind::downloading &&
                                       program.hub.contentRequests(kHubPath).size() > requestsBefore; },
                          kDownloadBound));
    EXPECT_FALSE(program.hub.contentRequests(kHubPath).at(requestsBefore).headers.contains("range"));
    EXPECT_TRUE(spinUntil([&] { return program.item(u"modelFailureRow"_s) == nullptr; }));
    manager.cancelDownload();
    ASSERT_TRUE(spinUntil([&] { return manager.smallState() == ModelInstallationState::notInstalled(); }));
}

} // namespace settings_speech_model_download_test
