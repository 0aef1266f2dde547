/*
 * Fills the cue count into its localized text.
 */
#include "VideoTranscriptSearchTexts.h"

QString VideoTranscriptSearchTexts::cueCount(int count) const {
    return VideoTranscriptSearchText::kCueCount.text().arg(count);
}
