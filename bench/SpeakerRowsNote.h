#pragma once

// The three-hour note of the speaker rows' benchmarks: 2,400 timed lines of
// 4.5 s, six speakers taking turns of seven lines, 300 of the user's
// corrections (every eighth piece to another speaker) and a stored
// translation, paragraph by paragraph: the rows' rebuild and step, and their
// frames in the view.

#include "BenchSmoke.h"
#include "library/projection/SpeakerAlignment.h"
#include "library/record/Message.h"

#include <QStringList>
#include <QUuid>

#include <memory>

namespace bench {

inline const int kLines = bench::sized(2'400, 80);
inline constexpr double kLineSeconds = 4.5;
inline constexpr int kSpeakers = 6;
inline constexpr int kLinesPerTurn = 7;
inline constexpr int kLinesPerParagraph = 12;

inline QString benchClock(double seconds) {
    using namespace Qt::Literals::StringLiterals;
    const int whole = int(seconds);
    return u"%1:%2:%3.%4"_s.arg(whole / 3600, 2, 10, QChar(u'0'))
        .arg(whole / 60 % 60, 2, 10, QChar(u'0'))
        .arg(whole % 60, 2, 10, QChar(u'0'))
        .arg(int((seconds - whole) * 1000), 3, 10, QChar(u'0'));
}

inline std::shared_ptr<Message> threeHourSpeakerNote(const SpeakerAlignment& alignment) {
    using namespace Qt::Literals::StringLiterals;
    auto note = std::make_shared<Message>(QUuid::createUuid(), u"2026-12-30 10:00"_s, 1'798'624'800.0,
                                          MessageSourceType::recorded, std::nullopt);
    QStringList lines;
    QStringList paragraphs;
    QStringList translated;
    QStringList paragraph;
    QStringList translatedParagraph;
    QList<SpeakerTurn> turns;
    for (int i = 0; i < kLines; ++i) {
        const double start = i * kLineSeconds;
        const QString text = u"Point %1 of the plan is settled, and we move on."_s.arg(i);
        lines.append(u"["_s + benchClock(start) + u" --> "_s + benchClock(start + kLineSeconds) + u"]  "_s + text);
        paragraph.append(text);
        translatedParagraph.append(u"Punkt %1 des Plans steht, und wir machen weiter."_s.arg(i));
        if (paragraph.size() == kLinesPerParagraph || i + 1 == kLines) {
            paragraphs.append(paragraph.join(u' '));
            translated.append(translatedParagraph.join(u' '));
            paragraph.clear();
            translatedParagraph.clear();
        }
        if (i % kLinesPerTurn == 0) {
            const QString speaker = u"S%1"_s.arg(i / kLinesPerTurn % kSpeakers + 1);
            turns.append(SpeakerTurn{QUuid::createUuid(), speaker, start, start + kLinesPerTurn * kLineSeconds});
        }
    }
    note->setTimestampedText(lines.join(u'\n'));
    note->setText(paragraphs.join(u"\n\n"_s));
    note->setTranslatedText(translated.join(u"\n\n"_s));
    note->setSpeakerTurns(turns);
    // Every eighth piece corrected to the next speaker, 300 in all.
    const QList<DiarizationManagerAlignedSegment> pieces =
        alignment.buildSpeakerBlocks(*note->timestampedText(), turns, std::nullopt, std::nullopt, std::nullopt);
    QList<SpeakerLabelOverride> overrides;
    for (qsizetype p = 0; p < pieces.size() && overrides.size() < 300; p += 8)
        overrides.append(SpeakerLabelOverride{pieces[p].projectionKey, u"S%1"_s.arg(p % kSpeakers + 1)});
    note->setSpeakerLabelOverrides(overrides);
    return note;
}

} // namespace bench
