#pragma once

#include "export/SubtitleExportDocument.h"
#include "export/SubtitleTranslationExportRuns.h"
#include "export/translated/TranslatedExportFakes.h"
#include "fakes/core/FaultInjectingFileOps.h"
#include "fakes/platform/FakeDialogService.h"
#include "fakes/translation/FakeTranslationFramework.h"
#include "library/record/Message.h"
#include "library/record/MessageAudioReferences.h"
#include "state/StateHarness.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"
#include "ui/detail/DetailExportActions.h"
#include "ui/detail/DetailExportCompletions.h"
#include "ui/detail/DetailExportServices.h"
#include "ui/detail/DetailExportTexts.h"
#include "ui/detail/DetailPageTexts.h"
#include "ui/detail/VideoSubtitleDraftCommitter.h"
#include "ui/mainwindow/MainWindowFixture.h"

#include <QCoreApplication>
#include <QFile>
#include <QUrl>

#include <memory>
#include <vector>

// One page's export actions over the app-wide state on fakes: the state's
// export entry recorded, the dialogs scripted, a file layer that fails where
// a test says, translated exports over the fake translation service with
// their windows recorded (the translation gate off until a test opens it),
// and the video page's commit counted.
struct DetailExportsFixture {
    DetailExportsFixture() {
        state->setModelLoaded(true);
        state->exportMessage = [this](std::shared_ptr<Message> note, TranscriptExportFormat format) {
            entryExports.push_back({std::move(note), format});
        };
        committer.commit = [this] {
            ++commits;
            if (onCommit)
                onCommit();
        };
    }

    std::shared_ptr<Message> addNote(const QString& text, const std::optional<QString>& timedText,
                                     std::optional<QString> title = QStringLiteral("Standup")) {
        std::shared_ptr<Message> note = notes.addNote(MessageSourceType::recorded, text, std::move(title));
        note->setTimestampedText(timedText);
        return note;
    }
    // Speakers S1 and S2 named as given, with one turn each.
    static void giveSpeakers(Message& note, const QMap<QString, QString>& names) {
        note.setSpeakerTurns(QList<SpeakerTurn>{{QUuid::createUuid(), QStringLiteral("S1"), 0, 5},
                                                {QUuid::createUuid(), QStringLiteral("S2"), 5, 60}});
        note.setSpeakerNames(names);
    }
    // The pieces the alignment answers for every note.
    void alignAs(const QList<DiarizationManagerAlignedSegment>& blocks) {
        harness.speakerAlignment.blocksOtherwise = blocks;
    }
    static DiarizationManagerAlignedSegment piece(qint64 id, const QString& speaker, const QString& text, double start,
                                                  double end) {
        return {id, speaker, speaker, QStringLiteral("k%1").arg(id), text, start, end};
    }
    QString giveAudio(Message& note, const QByteArray& bytes = "audio") {
        const QString path = audio.file(note.id().toString(QUuid::WithoutBraces) + QStringLiteral(".m4a"));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
        note.setAudioFileURLString(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded));
        return path;
    }

    DetailExportActions& actions(const std::shared_ptr<Message>& note) {
        pages.push_back(
            std::make_unique<DetailExportActions>(DetailExportActions::Services{*state, dialogs, exports}, note, committer));
        return *pages.back();
    }

    // The open save panel (without pop-up) answered with `name` in a
    // folder of its own; the text written there, empty when none was.
    QString savedSubtitle(const QString& name) {
        const QString path = outputs.emplace_back(std::make_unique<TempDir>())->file(name);
        dialogs.saveTo(path);
        return QString::fromUtf8(readFileBytes(path));
    }

    // The alerts come on a later turn of the event loop.
    static void runPendingTurns() {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    struct EntryExport {
        std::shared_ptr<Message> note;
        TranscriptExportFormat format;
    };

    TempDir audio;
    StateHarness harness;
    std::unique_ptr<VirevidState> state = harness.makeState();
    FakeDialogService dialogs;
    FaultInjectingFileOps files;
    FakeTranslationFramework translation;
    RecordingProgressWindows windows{translation};
    SubtitleTranslationExportRuns runs{
        {dialogs, files, &translation, windows, translatedExportFailureDescriber()}};
    // The window the user asks from; none unless a test gives one.
    QWindow* keyWindow = nullptr;
    DetailExportServices exports{&files, &runs, [] { return QStringList{QStringLiteral("en-US")}; },
                                 [this] { return keyWindow; }};
    std::vector<std::unique_ptr<TempDir>> outputs;
    StateNotes notes{*state};
    VideoSubtitleDraftCommitter committer;
    int commits = 0;
    std::function<void()> onCommit;
    std::vector<EntryExport> entryExports;
    std::vector<std::unique_ptr<DetailExportActions>> pages;
};

// The export alert as the page shows it: critical, titled "Export Failed",
// one OK button.
inline void expectExportAlert(const AlertSpec& alert, const QString& message) {
    EXPECT_EQ(alert.title, DetailExportTexts::kExportFailed.text());
    EXPECT_EQ(alert.message, message);
    EXPECT_EQ(alert.style, AlertSpec::Style::critical);
    EXPECT_EQ(alert.buttons, QStringList{DetailPageTexts::kOK.text()});
}
