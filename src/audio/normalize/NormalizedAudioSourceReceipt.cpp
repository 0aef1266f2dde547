/*
 * Maps the receipt's decoder to a fixed raw text and back; the two functions spell out the same
 * texts separately, so a change to one must be made in the other.
 */
#include "audio/normalize/NormalizedAudioSourceReceipt.h"

using namespace Qt::Literals::StringLiterals;

QString normalizedAudioDecoderRawText(NormalizedAudioSourceReceipt::Decoder decoder) {
    switch (decoder) {
    case NormalizedAudioSourceReceipt::Decoder::avAudioFile: return u"av_audio_file"_s;
    case NormalizedAudioSourceReceipt::Decoder::avAssetReader: return u"av_asset_reader"_s;
    }
    return {};
}

std::optional<NormalizedAudioSourceReceipt::Decoder> normalizedAudioDecoderFromRaw(QStringView raw) {
    if (raw == u"av_audio_file")
        return NormalizedAudioSourceReceipt::Decoder::avAudioFile;
    if (raw == u"av_asset_reader")
        return NormalizedAudioSourceReceipt::Decoder::avAssetReader;
    // The match is exact and case-sensitive: "AV_Audio_File" gives nothing.
    return std::nullopt;
}
