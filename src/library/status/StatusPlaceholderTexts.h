#pragma once

#include <QSet>
#include <QString>

// The short texts a note shows while it is being worked on, in every language
// they were ever written in. Compared exactly: no trimming, no case folding.
const QSet<QString>& transcribingPlaceholderTexts();
const QSet<QString>& loadingModelPlaceholderTexts();
const QSet<QString>& processingAudioPlaceholderTexts();
const QSet<QString>& extractingAudioPlaceholderTexts();
// The union of the four sets above.
const QSet<QString>& allStatusPlaceholderTexts();
