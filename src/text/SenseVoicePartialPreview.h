#pragma once

#include "text/TranscriptionLanguage.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

// The partial text of one streaming SenseVoice run as the note shows it:
// converted to the chosen Chinese script and broken into paragraphs. Past
// 20,000 UTF-8 bytes a text that only grew is shown as the last full
// formatting plus its converted tail, and is formatted in full again once it
// has grown by a fifth. One per run, used from one thread; calls must not
// overlap.
class SenseVoicePartialPreview {
public:
    struct Texts {
        QString text;
        std::optional<QString> timestampedText;
        bool operator==(const Texts&) const = default;
    };
    struct Display {
        QString text;
        QString timestampedText;
        bool operator==(const Display&) const = default;
    };
    // The Chinese script conversion of a text and its timestamped text for a
    // selected language and whether the system language is Traditional
    // Chinese; texts without Chinese come back unchanged.
    using ChineseScriptConversion =
        std::function<Texts(const QString& text, const std::optional<QString>& timestampedText,
                            TranscriptionLanguage language, bool traditionalSystem)>;
    using BoundConversion = std::function<Texts(const QString& text, const std::optional<QString>& timestampedText)>;
    using Formatting = std::function<QString(const QString& text, const std::optional<QString>& timestampedText)>;

    // The conversion that changes nothing, for runs without script conversion.
    static Texts unconverted(const QString& text, const std::optional<QString>& timestampedText,
                             TranscriptionLanguage language, bool traditionalSystem);

    explicit SenseVoicePartialPreview(ChineseScriptConversion convert);

    // The text to show for the latest partial text, or none once closed.
    std::optional<Display> update(const QString& text, const QString& timestampedText, TranscriptionLanguage language,
                                  bool traditionalSystem);
    // Takes no further update.
    void markClosed() { m_isClosed = true; }
    // Takes no further update and, when the text shown last ended in an
    // unformatted tail, answers the latest partial text formatted in full:
    // what a run that stops early leaves in its note. None when it was
    // closed already or the last update was formatted in full.
    std::optional<Display> closeWithFullFormatting();

    const QString& formatted() const { return m_formatted; }
    const QString& formattedTimestamped() const { return m_formattedTimestamped; }
    const QString& source() const { return m_source; }
    const std::optional<Texts>& last() const { return m_last; }
    const std::optional<BoundConversion>& lastConvert() const { return m_lastConvert; }
    const std::optional<Formatting>& lastFormat() const { return m_lastFormat; }
    bool isShowingTail() const { return m_isShowingTail; }
    bool isClosed() const { return m_isClosed; }

private:
    // The text begins with the source, compared as UTF-8 bytes.
    bool continuesSource(const QString& text) const;

    ChineseScriptConversion m_convert;
    QString m_formatted;
    QString m_formattedTimestamped;
    QString m_source;
    // The UTF-8 length of m_source: a text that continues it is measured by
    // its tail alone, so an update never encodes the whole partial text.
    qsizetype m_sourceUtf8Size = 0;
    std::optional<Texts> m_last;
    std::optional<BoundConversion> m_lastConvert;
    std::optional<Formatting> m_lastFormat;
    bool m_isShowingTail = false;
    bool m_isClosed = false;
};
