#pragma once

#include <QObject>
#include <QPointer>

class SubtitleTranslationExportRun;
class TranslationFramework;

// The translation task of a translated export's progress window: once the
// run has a configuration, a session of the translation service is made for
// it and handed to the run. GUI thread; lives with the window.
class SubtitleTranslationSessionTask final : public QObject {
    Q_OBJECT

public:
    SubtitleTranslationSessionTask(SubtitleTranslationExportRun& run, TranslationFramework& framework,
                                   QObject* parent = nullptr);

private:
    void configurationChanged();

    QPointer<SubtitleTranslationExportRun> m_run;
    TranslationFramework& m_framework;
};
