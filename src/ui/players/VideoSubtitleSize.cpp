/*
 * Maps each subtitle size to its stored text, label and scale factor, and a stored text back to
 * its size by trying the forward mapping on each size in turn.
 */
#include "ui/players/VideoSubtitleSize.h"

#include "core/LocalizedText.h"

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr LocalizedText kSmall{"VideoPlayerView", "Font_Small", "", "Small"};
constexpr LocalizedText kMedium{"VideoPlayerView", "Font_Medium", "", "Medium"};
constexpr LocalizedText kLarge{"VideoPlayerView", "Font_Large", "", "Large"};

} // namespace

QString videoSubtitleSizeRawText(VideoSubtitleSize size) {
    switch (size) {
    case VideoSubtitleSize::small:
        // These texts end up in the settings, so after a change to one, a value saved earlier
        // would no longer match and would scale as medium.
        return u"small"_s;
    case VideoSubtitleSize::medium:
        return u"medium"_s;
    case VideoSubtitleSize::large:
        return u"large"_s;
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer.
    return u"medium"_s;
}

std::optional<VideoSubtitleSize> videoSubtitleSizeFromRaw(QStringView raw) {
    for (const VideoSubtitleSize size : kAllVideoSubtitleSizes) {
        if (raw == videoSubtitleSizeRawText(size))
            return size;
    }
    return std::nullopt;
}

QString videoSubtitleSizeDisplayName(VideoSubtitleSize size) {
    switch (size) {
    case VideoSubtitleSize::small:
        return kSmall.text();
    case VideoSubtitleSize::medium:
        return kMedium.text();
    case VideoSubtitleSize::large:
        return kLarge.text();
    }
    return kMedium.text();
}

double videoSubtitleSizeScale(VideoSubtitleSize size) {
    switch (size) {
    case VideoSubtitleSize::small:
        return 0.85;
    case VideoSubtitleSize::medium:
        return 1.0;
    case VideoSubtitleSize::large:
        return 1.25;
    }
    return 1.0;
}

double videoSubtitleSizeScale(QStringView raw) {
    // "small" gives 0.85, while "huge" matches no size and gives 1.0.
    return videoSubtitleSizeScale(videoSubtitleSizeFromRaw(raw).value_or(VideoSubtitleSize::medium));
}
