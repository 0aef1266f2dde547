#pragma once

#include <QList>
#include <QString>

// The measures of the floating recorder's live text: its line height, the
// height carried from one build of the panel to the next, the lines in view
// and the fade over the oldest one, and how the settled and the still
// changing words join. GUI thread.

// Space added between two lines of live text.
inline constexpr double kLiveTextLineSpacing = 3.5;
// The zone above the lines in view, where the line before them fades out.
inline constexpr double kLiveTextTopZone = 13;
inline constexpr double kLiveTextWidth = 388;
inline constexpr int kLiveTextMaxLinesInView = 3;

// The line height of the 13 px kit font, rounded up to a whole pixel;
// measured once per process.
double liveTextLineHeight();

// The measured height of the newest live-text block, so that a block built
// while the dictation goes on starts at its predecessor's height instead of
// one line. The window controller sets it back to 0.
double rememberedLiveTextHeight();
void setRememberedLiveTextHeight(double height);

// The number of lines a measured text height holds, at least 1.
int liveTextLineCount(double height, double lineHeight = liveTextLineHeight());

// Where a text of the measured height lies in the block.
struct LiveTextViewport {
    // All lines of the text, and those in view (at most three).
    int lineCount = 1;
    int linesInView = 1;
    // The height of the lines in view, and of the viewport that shows them
    // (with the top zone from three lines on).
    double linesHeight = 0;
    double viewportHeight = 0;
    // The text's own height, and how far it is moved down (up when
    // negative) so that its newest lines stay in view.
    double textHeight = 0;
    double textOffset = 0;
    // Above the viewport, so that the block is as high for every count.
    double topPadding = 0;
    // The oldest line fades out: from four lines on.
    bool fades = false;
    bool operator==(const LiveTextViewport&) const = default;
};
LiveTextViewport liveTextViewport(double height, double lineHeight = liveTextLineHeight());

// The live text as it is drawn: the settled words, what joins them, and the
// still changing tail.
struct ComposedLiveText {
    QString confirmed;
    QString separator;
    QString tentative;
    QString plainText() const { return confirmed + separator + tentative; }
    bool operator==(const ComposedLiveText&) const = default;
};
ComposedLiveText composedLiveText(const QString& confirmed, const QString& tentative);

// A blank between the settled and the changing words: not around white
// space, not before closing punctuation, not in scripts written without
// blanks between words.
bool needsLiveTextSeparator(const QString& confirmed, const QString& tentative);
// Thai, Lao, Myanmar, kana, CJK ideographs and punctuation, full and half
// width forms: scripts written without blanks between words.
bool isNoSpaceScriptCharacter(char32_t codePoint);

struct LiveTextFadeStop {
    double location;
    double opacity;
    bool operator==(const LiveTextFadeStop&) const = default;
};
// The stops of the fade over the top of a viewport of that height, from the
// top down.
QList<LiveTextFadeStop> liveTextFadeStops(double viewportHeight);
