/*
 * Turns each growing partial transcript into display text, trading full reformatting for a cheap
 * append once the text is long. An update first records its input and bound conversion, then
 * either appends a converted tail to the stored formatting or rebuilds that formatting and its
 * source together. Closing replays the recorded input only if a tail was on show, so the final
 * text gets its paragraph breaks.
 */
#include "text/SenseVoicePartialPreview.h"

#include "text/TextUtils.h"

namespace {

// Compared with the whole text, not the tail; at exactly 20,000 bytes the text is still formatted
// in full.
constexpr qsizetype kIncrementalBytes = 20000;

} // namespace

SenseVoicePartialPreview::Texts SenseVoicePartialPreview::unconverted(const QString& text,
                                                                      const std::optional<QString>& timestampedText,
                                                                      TranscriptionLanguage, bool) {
    return {text, timestampedText};
}

SenseVoicePartialPreview::SenseVoicePartialPreview(ChineseScriptConversion convert)
    : m_convert(convert ? std::move(convert) : ChineseScriptConversion(&SenseVoicePartialPreview::unconverted)) {}

std::optional<SenseVoicePartialPreview::Display> SenseVoicePartialPreview::update(const QString& text,
                                                                                  const QString& timestampedText,
                                                                                  TranscriptionLanguage language,
                                                                                  bool traditionalSystem) {
    if (m_isClosed)
        return std::nullopt;
    // Recorded before the branch below, because closing needs the newest text even when only its
    // tail was converted.
    m_last = Texts{text, timestampedText};
    m_lastConvert = BoundConversion([convert = m_convert, language, traditionalSystem](
                                        const QString& t, const std::optional<QString>& timestamped) {
        return convert(t, timestamped, language, traditionalSystem);
    });
    m_lastFormat = Formatting(&TextUtils::insertParagraphBreaksFromTimestamps);

    // UTF-16 code units continue the source exactly when its UTF-8 bytes do,
    // unless the source ends inside a surrogate pair; then the bytes decide.
    if (!m_formatted.isEmpty() && continuesSource(text)) {
        const QStringView tail = QStringView(text).sliced(m_source.size());
        const qsizetype n = m_sourceUtf8Size + tail.toUtf8().size();
        // n < 1.2 × source, in integers so that the limit is exact.
        if (n > kIncrementalBytes && 5 * n < 6 * m_sourceUtf8Size) {
            const Texts converted = m_convert(tail.toString(), QString(), language, traditionalSystem);
            // The source stays unchanged here, so the next tail again starts at the last full
            // formatting and growth adds up across updates.
            m_isShowingTail = true;
            return Display{m_formatted + converted.text, m_formattedTimestamped};
        }
    }

    const Texts converted = m_convert(text, timestampedText, language, traditionalSystem);
    m_formatted = TextUtils::insertParagraphBreaksFromTimestamps(converted.text, converted.timestampedText);
    m_formattedTimestamped = converted.timestampedText.value_or(QString());
    m_source = text;
    m_sourceUtf8Size = text.toUtf8().size();
    m_isShowingTail = false;
    return Display{m_formatted, m_formattedTimestamped};
}

bool SenseVoicePartialPreview::continuesSource(const QString& text) const {
    if (!text.startsWith(m_source))
        return false;
    // A pair completed by the new text encodes differently from the lone high surrogate, so the
    // byte comparison fails and forces full formatting.
    if (m_source.isEmpty() || !m_source.back().isHighSurrogate())
        return true;
    return text.toUtf8().startsWith(m_source.toUtf8());
}

std::optional<SenseVoicePartialPreview::Display> SenseVoicePartialPreview::closeWithFullFormatting() {
    if (m_isClosed)
        return std::nullopt;
    m_isClosed = true;
    if (!m_isShowingTail || !m_last || !m_lastConvert || !m_lastFormat)
        return std::nullopt;
    const Texts converted = (*m_lastConvert)(m_last->text, m_last->timestampedText);
    return Display{(*m_lastFormat)(converted.text, converted.timestampedText),
                   converted.timestampedText.value_or(QString())};
}
