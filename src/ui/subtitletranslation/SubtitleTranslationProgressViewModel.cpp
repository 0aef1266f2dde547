/*
 * Presents one export run to its progress window without storing any progress: the getters read
 * the run's current phase, and the run's phaseChanged is passed on so that bindings read them
 * again. The run is held through a QPointer, so after its destruction the bar turns indeterminate,
 * the count is a single space and cancel() does nothing.
 */
#include "ui/subtitletranslation/SubtitleTranslationProgressViewModel.h"

#include "core/LocalizedText.h"
#include "export/SubtitleTranslationExportRun.h"
#include "export/SubtitleTranslationSessionTask.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr LocalizedText kTranslatingHeading{"SubtitleTranslation", "translating_text", "Translating...",
                                            "Translating\u2026"};
constexpr LocalizedText kProgressCancel{"SubtitleTranslation", "Cancel", "Cancel"};

} // namespace

// The task is created as a child of this object, which therefore deletes it.
SubtitleTranslationProgressViewModel::SubtitleTranslationProgressViewModel(SubtitleTranslationExportRun& run,
                                                                           TranslationFramework& framework,
                                                                           QObject* parent)
    : QObject(parent), m_run(&run), m_task(new SubtitleTranslationSessionTask(run, framework, this)) {
    connect(&run, &SubtitleTranslationExportRun::phaseChanged, this,
            &SubtitleTranslationProgressViewModel::phaseChanged);
}

SubtitleTranslationProgressViewModel::~SubtitleTranslationProgressViewModel() = default;

QString SubtitleTranslationProgressViewModel::heading() const {
    return kTranslatingHeading.text();
}

QString SubtitleTranslationProgressViewModel::cancelText() const {
    return kProgressCancel.text();
}

bool SubtitleTranslationProgressViewModel::isIndeterminate() const {
    if (!m_run)
        return true;
    const SubtitleTranslationExportRun::Phase& phase = m_run->phase();
    return phase.kind == SubtitleTranslationExportRun::Phase::Kind::preparing || phase.total < 1;
}

double SubtitleTranslationProgressViewModel::fraction() const {
    // This also covers a destroyed run and a total below 1, which the dereference and the division
    // below rely on.
    if (isIndeterminate())
        return 0;
    const SubtitleTranslationExportRun::Phase& phase = m_run->phase();
    // 3 of 4 gives 0.75; a count past the total, such as 5 of 4, is held at 1.
    return std::clamp(static_cast<double>(phase.done) / phase.total, 0.0, 1.0);
}

QString SubtitleTranslationProgressViewModel::progressText() const {
    return m_run ? m_run->progressText() : u" "_s;
}

void SubtitleTranslationProgressViewModel::cancel() {
    if (m_run)
        m_run->cancel();
}
