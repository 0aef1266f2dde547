#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

class SubtitleTranslationExportRun;
class SubtitleTranslationSessionTask;
class TranslationFramework;

// What the progress window of a translated subtitle export shows of its
// run: the heading, the bar (indeterminate until the translator reports),
// the count and Cancel. It also runs the window's translation task, which
// hands the run a session once the pair is usable. GUI thread.
class SubtitleTranslationProgressViewModel final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("built with its export's progress window")
    Q_PROPERTY(QString heading READ heading CONSTANT)
    Q_PROPERTY(QString cancelText READ cancelText CONSTANT)
    Q_PROPERTY(bool isIndeterminate READ isIndeterminate NOTIFY phaseChanged)
    Q_PROPERTY(double fraction READ fraction NOTIFY phaseChanged)
    Q_PROPERTY(QString progressText READ progressText NOTIFY phaseChanged)

public:
    SubtitleTranslationProgressViewModel(SubtitleTranslationExportRun& run, TranslationFramework& framework,
                                         QObject* parent = nullptr);
    ~SubtitleTranslationProgressViewModel() override;

    QString heading() const;
    QString cancelText() const;
    // Preparing, or translating with nothing to count.
    bool isIndeterminate() const;
    // done / total while determinate, else 0.
    double fraction() const;
    QString progressText() const;

    Q_INVOKABLE void cancel();

Q_SIGNALS:
    void phaseChanged();

private:
    QPointer<SubtitleTranslationExportRun> m_run;
    SubtitleTranslationSessionTask* m_task;
};
