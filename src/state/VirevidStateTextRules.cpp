// Small rules on transcript text that re-transcription, import and the
// library ask the app-wide state: the status placeholders. GUI thread only.
#include "state/VirevidState.h"

#include "text/StatusPlaceholderTexts.h"
#include "library/status/StatusTexts.h"

using namespace Qt::Literals::StringLiterals;

bool VirevidState::isStatusPlaceholderText(const QString& text) {
    return text == StatusTexts::kDownloadingFromCloud.text() || transcribingPlaceholderTexts().contains(text) ||
           loadingModelPlaceholderTexts().contains(text) || processingAudioPlaceholderTexts().contains(text) ||
           extractingAudioPlaceholderTexts().contains(text) || text == u"Loading model...";
}
