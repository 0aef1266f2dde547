#pragma once

#include "export/SubtitleExportDocument.h"
#include "export/SubtitleTranslationExportRun.h"

#include <QList>
#include <QString>

#include <map>
#include <memory>

class DialogService;
class FileOps;
class QWindow;
class SubtitleTranslationProgressWindows;
class TranslationFramework;

// The translated subtitle exports under way, each with its progress window:
// an entry is made with the run's window and dropped when the run ends, which
// closes the window and shows a failure's message. One per application,
// shared by every subtitle save panel and the note page's completions.
// Several runs may go at once. GUI thread.
class SubtitleTranslationExportRuns {
public:
    struct Services {
        DialogService& dialogs;
        FileOps& files;
        // None: nothing can be translated and no run starts.
        TranslationFramework* translation = nullptr;
        SubtitleTranslationProgressWindows& windows;
        SubtitleTranslationExportRun::FailureDescriber describeFailure;
    };

    explicit SubtitleTranslationExportRuns(Services services);
    ~SubtitleTranslationExportRuns();
    SubtitleTranslationExportRuns(const SubtitleTranslationExportRuns&) = delete;
    SubtitleTranslationExportRuns& operator=(const SubtitleTranslationExportRuns&) = delete;

    bool canTranslate() const { return m_services.translation != nullptr; }

    // Starts translating `document` into `targetCode` and writing it to
    // `path`, in a progress window placed by the windows' own choice of
    // parent. Does nothing without a translation service.
    void start(SubtitleExportDocument document, const QString& targetCode, const QString& path);
    // The same with the window the export was asked from: a sheet on it
    // while it is visible, else centred on the screen. None: no parent.
    void start(SubtitleExportDocument document, const QString& targetCode, const QString& path, QWindow* parent);

    qsizetype count() const { return static_cast<qsizetype>(m_active.size()); }
    // The runs under way, oldest first.
    QList<SubtitleTranslationExportRun*> runs() const;

private:
    struct Entry;
    void startRun(SubtitleExportDocument document, const QString& targetCode, const QString& path,
                  bool hasParent, QWindow* parent);
    // The run's onFinish: closes its window, drops its entry and shows a
    // failure's message.
    void closeSubtitleTranslationRun(quint64 runId, const SubtitleTranslationExportRun::Outcome& outcome);

    Services m_services;
    // In start order; keyed by the run's identity.
    std::map<quint64, std::unique_ptr<Entry>> m_active;
    quint64 m_nextRunId = 1;
};
