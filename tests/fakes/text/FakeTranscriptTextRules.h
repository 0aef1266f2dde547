/*
 * Takes the listed filler words out of a transcript, either plain or line by line behind a
 * bracketed timestamp, and passes text through the other conversions unchanged. The timestamped
 * version hands each line's text to the plain one, so both share one matching rule and one call
 * counter. The lock covers that counter alone, so the word list and the script flag have to be set
 * before a worker thread starts calling.
 */
#pragma once

#include "text/TranscriptTextRules.h"

#include <QStringList>

#include <mutex>

// Identity, except for a scripted filler-word rule: every whole word listed
// in `fillerWords` is removed (with the blanks around it), as the real rule
// takes out hesitation sounds. Called from the final text's worker thread.
class FakeTranscriptTextRules final : public TranscriptTextRules {
public:
    QString removeFillerWords(const QString& text, TranscriptionLanguage) const override {
        count(m_fillerCalls);
        QStringList kept;
        for (const QString& word : text.split(u' ', Qt::SkipEmptyParts)) {
            // Trailing punctuation is ignored for the match only: with "um" listed, "Um, hello"
            // gives "hello", while a kept "hello," keeps its comma.
            QString bare = word;
            while (!bare.isEmpty() && bare.back().isPunct())
                bare.chop(1);
            if (!fillerWords.contains(bare, Qt::CaseInsensitive))
                kept.append(word);
        }
        return kept.join(u' ');
    }
    QString removeFillerWordsPreservingTimestamps(const QString& text, TranscriptionLanguage language) const override {
        QStringList lines;
        for (const QString& line : text.split(u'\n')) {
            const qsizetype close = line.startsWith(u'[') ? line.indexOf(u']') : -1;
            const QString prefix = close >= 0 ? line.left(close + 1) : QString();
            const QString rest = removeFillerWords(line.mid(prefix.size()), language);
            // A line with nothing left goes, timestamp included: "[00:01] um" leaves no line
            // behind, and blank lines vanish the same way.
            if (!rest.isEmpty())
                lines.append(prefix.isEmpty() ? rest : prefix + u' ' + rest);
        }
        return lines.join(u'\n');
    }
    bool isSystemLanguageTraditionalChinese() const override { return systemIsTraditional; }
    ScriptConversion convertChineseScript(const QString& text, const QString& timestampedText, TranscriptionLanguage,
                                          bool) const override {
        return {text, timestampedText};
    }
    QString formatTranscriptParagraphs(const QString& text, const std::optional<QString>&) const override {
        return text;
    }

    int fillerCalls() const {
        std::lock_guard lock(m_lock);
        return m_fillerCalls;
    }

    QStringList fillerWords;
    bool systemIsTraditional = false;

private:
    void count(int& counter) const {
        std::lock_guard lock(m_lock);
        ++counter;
    }
    mutable std::mutex m_lock;
    mutable int m_fillerCalls = 0;
};
