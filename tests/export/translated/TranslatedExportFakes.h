#pragma once

#include "export/SubtitleSavePanel.h"
#include "export/SubtitleTranslationExportRun.h"
#include "export/SubtitleTranslationProgressWindows.h"
#include "export/SubtitleTranslationSessionTask.h"
#include "library/record/Message.h"
#include "platform/dialogs/DialogService.h"
#include "state/TranslationFailureText.h"
#include "state/VirevidStateRecords.h"
#include "support/TestFiles.h"
#include "translation/TranslationFramework.h"

#include <QList>
#include <QString>
#include <QUuid>
#include <QWindow>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

// Save panels with the accessory pop-up, until the shared fake dialog
// service records them: every panel and alert is kept, a test answers the
// oldest open panel, may first pick a pop-up item (which renames the
// proposal as the panel would) or type a name.
class AccessoryDialogService final : public DialogService {
public:
    struct Panel {
        SavePanelSpec spec;
        std::optional<SavePanelAccessory> accessory;
        QString fileName;
        int selectedIndex = 0;
        AccessorySaveResponse respond;
        bool answered = false;
    };
    struct Alert {
        AlertSpec spec;
    };

    void showAlert(const AlertSpec& alert, AlertResponse) override {
        if (onAlert)
            onAlert(alert);
        alerts.append({alert});
    }
    // Runs as an alert comes, before it is recorded.
    std::function<void(const AlertSpec&)> onAlert;

    void chooseSaveLocation(const SavePanelSpec& spec, SaveResponse onResponse) override {
        panels.append({spec, std::nullopt, spec.proposedFileName, 0,
                       [respond = std::move(onResponse)](std::optional<QString> path, int) {
                           if (respond)
                               respond(std::move(path));
                       },
                       false});
    }

    void chooseSaveLocationWithAccessory(const SavePanelSpec& spec, const SavePanelAccessory& accessory,
                                         AccessorySaveResponse onResponse) override {
        panels.append({spec, accessory, spec.proposedFileName, accessory.selectedIndex, std::move(onResponse), false});
    }

    Panel& open() {
        for (Panel& panel : panels) {
            if (!panel.answered)
                return panel;
        }
        throw std::logic_error("no save panel waits for an answer");
    }
    // The user picks pop-up item `index` of the open panel.
    void select(int index) {
        Panel& panel = open();
        panel.selectedIndex = index;
        if (panel.accessory && panel.accessory->onSelectionChanged) {
            if (const std::optional<QString> renamed = panel.accessory->onSelectionChanged(index, panel.fileName))
                panel.fileName = *renamed;
        }
    }
    void type(const QString& fileName) { open().fileName = fileName; }
    // Saves the open panel into `folder` under the name in its name field.
    void saveIn(const QString& folder) {
        Panel& panel = open();
        panel.answered = true;
        panel.respond(folder + u'/' + panel.fileName, panel.selectedIndex);
    }
    void cancel() {
        Panel& panel = open();
        panel.answered = true;
        panel.respond(std::nullopt, panel.selectedIndex);
    }

    QList<Panel> panels;
    QList<Alert> alerts;
};

// Progress windows recorded rather than shown; each runs the run's
// translation task as the real window does.
class RecordingProgressWindows final : public SubtitleTranslationProgressWindows {
public:
    struct Record {
        QString target;
        bool open = true;
        // Opened over a window the caller remembered, and which one (none
        // when it had none).
        bool parentGiven = false;
        QWindow* parent = nullptr;
    };

    explicit RecordingProgressWindows(TranslationFramework& framework) : m_framework(framework) {}

    std::unique_ptr<Window> open(SubtitleTranslationExportRun& run) override {
        records->append({run.targetCode(), true});
        return std::make_unique<RecordedWindow>(run, m_framework, records, records->size() - 1);
    }
    std::unique_ptr<Window> open(SubtitleTranslationExportRun& run, QWindow* parent) override {
        records->append({run.targetCode(), true, true, parent});
        return std::make_unique<RecordedWindow>(run, m_framework, records, records->size() - 1);
    }

    int openCount() const {
        int count = 0;
        for (const Record& record : *records)
            count += record.open ? 1 : 0;
        return count;
    }

    std::shared_ptr<QList<Record>> records = std::make_shared<QList<Record>>();

private:
    class RecordedWindow final : public Window {
    public:
        RecordedWindow(SubtitleTranslationExportRun& run, TranslationFramework& framework,
                       std::shared_ptr<QList<Record>> records, qsizetype index)
            : m_task(new SubtitleTranslationSessionTask(run, framework)), m_records(std::move(records)),
              m_index(index) {}
        // The task may be inside its own slot when the run ends, as the real
        // window's view model may be.
        ~RecordedWindow() override {
            (*m_records)[m_index].open = false;
            m_task->deleteLater();
        }

    private:
        SubtitleTranslationSessionTask* m_task;
        std::shared_ptr<QList<Record>> m_records;
        qsizetype m_index;
    };

    TranslationFramework& m_framework;
};

// What the composition root gives the run for the translation service's
// own errors: the failure kinds' texts a user can act on.
inline SubtitleTranslationExportRun::FailureDescriber translatedExportFailureDescriber() {
    return actionableTranslationFailureText;
}

// A written file's text; empty when it cannot be read.
inline QString readTextFile(const QString& path) {
    return QString::fromUtf8(readFileBytes(path));
}

// An English document of `count` plain SRT cues, one sentence each.
inline SubtitleExportDocument translatedExportDocument(int count = 3) {
    SubtitleExportDocument document;
    document.style = SubtitleExportDocument::Style::plainSRT;
    document.hadSourcePieces = count > 0;
    for (int i = 0; i < count; ++i) {
        const QString text = QStringLiteral("This is the sentence number %1 of a talk about the weather.").arg(i + 1);
        document.cues.append({i * 2.0, i * 2.0 + 1.5, std::nullopt, {text}, QString(), text});
    }
    return document;
}

inline std::shared_ptr<Message> translatedExportNote(const QString& text,
                                                     MessageSourceType type = MessageSourceType::recorded) {
    auto note = std::make_shared<Message>(QUuid::createUuid(), QStringLiteral("2026-12-30 10:00"), 1'798'624'800.0,
                                          type, std::nullopt);
    note->setTitle(QStringLiteral("Talk"));
    note->setText(text);
    return note;
}
