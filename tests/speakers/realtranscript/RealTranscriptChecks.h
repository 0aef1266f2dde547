#pragma once

#include "SpeakerDialogue.h"
#include "core/GraphemeClusters.h"
#include "library/projection/DiarizationManagerAlignedSegment.h"
#include "library/record/SpeakerTurn.h"
#include "speakers/alignment/TimestampedLineParsing.h"
#include "text/TextCharacters.h"

#include <QList>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <functional>
#include <optional>

// What must hold of the speaker pieces of a recogniser's real output,
// whatever words it heard: nothing here looks at a word's spelling.
namespace RealTranscriptChecks {

inline QStringList wordsOf(const QString& text) {
    return text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}

// The pieces of each line, told apart by the piece index of their keys (0
// opens a line); a piece with a key of another form opens a line of its
// own.
inline QList<QList<DiarizationManagerAlignedSegment>>
piecesByLine(const QList<DiarizationManagerAlignedSegment>& pieces) {
    QList<QList<DiarizationManagerAlignedSegment>> lines;
    for (const DiarizationManagerAlignedSegment& piece : pieces) {
        const QStringList parts = piece.projectionKey.split(u':');
        const bool opensLine = parts.size() != 4 || parts[0] != QStringLiteral("aligned2") || parts[2] == u"0";
        if (opensLine || lines.isEmpty())
            lines.emplaceBack();
        lines.back().append(piece);
    }
    return lines;
}

// Every word of every line in exactly one of its pieces, in order, and the
// line's pieces one after the other inside it.
inline void expectPiecesCoverTheirLines(const QList<TimedText>& lines,
                                        const QList<DiarizationManagerAlignedSegment>& pieces) {
    const QList<QList<DiarizationManagerAlignedSegment>> byLine = piecesByLine(pieces);
    ASSERT_EQ(byLine.size(), lines.size());
    for (qsizetype i = 0; i < pieces.size(); ++i)
        EXPECT_EQ(pieces[i].id, i);
    constexpr double kSlack = 1e-9;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(i);
        QStringList words;
        for (qsizetype k = 0; k < byLine[i].size(); ++k) {
            const DiarizationManagerAlignedSegment& piece = byLine[i][k];
            words += wordsOf(piece.text);
            EXPECT_FALSE(piece.text.trimmed().isEmpty());
            EXPECT_GE(piece.startTime, lines[i].startTime - kSlack);
            EXPECT_LE(piece.endTime, lines[i].endTime + kSlack);
            EXPECT_LE(piece.startTime, piece.endTime + kSlack);
            if (k > 0) {
                EXPECT_LE(byLine[i][k - 1].endTime, piece.startTime + kSlack);
            }
        }
        EXPECT_EQ(words, wordsOf(lines[i].text));
    }
}

inline double overlapOf(double start, double end, const SpeakerTurn& turn) {
    return std::max(0.0, std::min(end, turn.endTime) - std::max(start, turn.startTime));
}

// Each piece has the speaker of the turn that covers the most of it; a
// piece in a pause that no turn reaches, that of the turn whose middle is
// nearest its own. The turns of these tests never overlap one another.
inline void expectSpeakersOfTheCoveringTurns(const QList<DiarizationManagerAlignedSegment>& pieces,
                                             const QList<SpeakerTurn>& turns) {
    ASSERT_FALSE(turns.isEmpty());
    for (const DiarizationManagerAlignedSegment& piece : pieces) {
        SCOPED_TRACE(piece.projectionKey.toStdString());
        const SpeakerTurn* covering = nullptr;
        double best = 0;
        for (const SpeakerTurn& turn : turns) {
            const double overlap = overlapOf(piece.startTime, piece.endTime, turn);
            if (overlap > best) {
                best = overlap;
                covering = &turn;
            }
        }
        if (covering == nullptr) {
            const double middle = (piece.startTime + piece.endTime) / 2;
            double nearest = std::numeric_limits<double>::infinity();
            for (const SpeakerTurn& turn : turns) {
                const double distance = std::abs((turn.startTime + turn.endTime) / 2 - middle);
                if (distance < nearest) {
                    nearest = distance;
                    covering = &turn;
                }
            }
        }
        EXPECT_EQ(piece.speakerId, covering->speakerId);
        EXPECT_EQ(piece.originalSpeakerId, piece.speakerId);
    }
}

// Words heard while a voice speaks go to that voice. A recogniser places a
// word's edges a little off the sound, so a piece counts as heard in a
// voice's stretch when its middle lies within `slack` seconds of it; the
// pauses between voices are longer than twice the slack, so no piece can
// count for two voices. Both voices must be heard.
inline void expectWordsOfEachVoiceGoToIt(const QList<DiarizationManagerAlignedSegment>& pieces,
                                         const SpeakerDialogue::Dialogue& dialogue, double slack) {
    QSet<QString> heard;
    for (const DiarizationManagerAlignedSegment& piece : pieces) {
        const double middle = (piece.startTime + piece.endTime) / 2;
        for (const SpeakerDialogue::Stretch& stretch : dialogue.stretches) {
            if (stretch.start - slack <= middle && middle <= stretch.end + slack) {
                SCOPED_TRACE(piece.projectionKey.toStdString());
                EXPECT_EQ(piece.speakerId, stretch.speakerId);
                heard.insert(stretch.speakerId);
            }
        }
    }
    EXPECT_TRUE(heard.contains(QStringLiteral("S1")) && heard.contains(QStringLiteral("S2")));
}

struct Cue {
    QString start;
    QString end;
    QString label;
    QString text;
};

inline QString unescapedWebVtt(QString text) {
    text.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    text.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return text;
}

// The cues of a speaker WebVTT document: the header, cues apart by one
// empty line, each a timing line and one voice tag around its text lines.
// Fails the test and gives none on anything else.
inline std::optional<QList<Cue>> parseSpeakerWebVtt(const QString& document) {
    const QString header = QStringLiteral("WEBVTT\n\n");
    if (!document.startsWith(header) || !document.endsWith(QStringLiteral("</v>\n"))) {
        ADD_FAILURE() << "not a speaker WebVTT document";
        return std::nullopt;
    }
    static const QRegularExpression timing(
        QStringLiteral("^(\\d{2}:\\d{2}:\\d{2}\\.\\d{3}) --> (\\d{2}:\\d{2}:\\d{2}\\.\\d{3})$"));
    static const QRegularExpression voice(QStringLiteral("^<v ([^<>\\n]*)>([^<>]*)</v>$"));
    QList<Cue> cues;
    const QString body = document.mid(header.size(), document.size() - header.size() - 1);
    for (const QString& block : body.split(QStringLiteral("\n\n"))) {
        const qsizetype firstBreak = block.indexOf(u'\n');
        const QRegularExpressionMatch time = timing.match(block.left(firstBreak));
        const QRegularExpressionMatch tagged = voice.match(block.mid(firstBreak + 1));
        if (firstBreak < 0 || !time.hasMatch() || !tagged.hasMatch()) {
            ADD_FAILURE() << "malformed cue: " << block.toStdString();
            return std::nullopt;
        }
        cues.append({time.captured(1), time.captured(2), unescapedWebVtt(tagged.captured(1)),
                     unescapedWebVtt(tagged.captured(2))});
    }
    return cues;
}

// The document's cues carry, in order and each under its piece's label,
// exactly the visible characters of the pieces, and run forward in time.
using PieceLabel = std::function<QString(const DiarizationManagerAlignedSegment&)>;

inline void expectWebVttCarriesThePieces(const QString& document,
                                         const QList<DiarizationManagerAlignedSegment>& pieces,
                                         const PieceLabel& label) {
    const std::optional<QList<Cue>> cues = parseSpeakerWebVtt(document);
    ASSERT_TRUE(cues);
    struct Mark {
        QString character;
        QString label;
    };
    QList<Mark> expected;
    for (const DiarizationManagerAlignedSegment& piece : pieces) {
        for (QStringView character : graphemeClusters(piece.text)) {
            if (!isWhitespaceCharacter(character))
                expected.append({character.toString(), label(piece)});
        }
    }
    qsizetype at = 0;
    QString previousStart;
    for (const Cue& cue : *cues) {
        SCOPED_TRACE(cue.text.toStdString());
        EXPECT_LT(cue.start, cue.end);
        EXPECT_LE(previousStart, cue.start);
        previousStart = cue.start;
        for (QStringView character : graphemeClusters(cue.text)) {
            if (isWhitespaceCharacter(character))
                continue;
            ASSERT_LT(at, expected.size());
            EXPECT_EQ(character.toString(), expected[at].character);
            EXPECT_EQ(cue.label, expected[at].label);
            ++at;
        }
    }
    EXPECT_EQ(at, expected.size());
}

} // namespace RealTranscriptChecks
