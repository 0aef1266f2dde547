#include "ui/detail/paragraphs/MeetingLineClock.h"

#include <QList>

namespace {

// One piece of the clock: a whole decimal number with an optional leading
// sign, ASCII digits only. Digits too many for 64 bits are a number that is
// too large, not one that does not read.
struct ClockPiece {
    enum class Reading { number, notANumber, tooLarge };
    Reading reading = Reading::notANumber;
    qint64 value = 0;
};

ClockPiece readClockPiece(QStringView piece) {
    qsizetype index = 0;
    bool negative = false;
    if (!piece.isEmpty() && (piece.front() == u'+' || piece.front() == u'-')) {
        negative = piece.front() == u'-';
        index = 1;
    }
    if (index >= piece.size())
        return {};
    qint64 value = 0;
    bool tooLarge = false;
    for (; index < piece.size(); ++index) {
        const char16_t unit = piece[index].unicode();
        if (unit < u'0' || unit > u'9')
            return {};
        const qint64 digit = unit - u'0';
        if (!tooLarge && (__builtin_mul_overflow(value, qint64(10), &value) ||
                          __builtin_add_overflow(value, negative ? -digit : digit, &value)))
            tooLarge = true;
    }
    if (tooLarge)
        return {ClockPiece::Reading::tooLarge, 0};
    return {ClockPiece::Reading::number, value};
}

} // namespace

std::optional<double> parseMeetingLineClockTime(QStringView line) {
    if (!line.startsWith(u'['))
        return std::nullopt;
    const qsizetype close = line.indexOf(u']', 1);
    if (close < 0)
        return std::nullopt;
    QList<QStringView> pieces;
    for (QStringView piece : line.sliced(1, close - 1).split(u':')) {
        if (!piece.isEmpty())
            pieces.append(piece);
    }
    if (pieces.size() < 2)
        return std::nullopt;
    const ClockPiece seconds = readClockPiece(pieces.last());
    const ClockPiece minutes = readClockPiece(pieces[pieces.size() - 2]);
    if (seconds.reading != ClockPiece::Reading::number || minutes.reading != ClockPiece::Reading::number)
        return std::nullopt;
    // Hours that do not read count as none; hours too large are no clock.
    const ClockPiece hours = pieces.size() >= 3 ? readClockPiece(pieces.first()) : ClockPiece{};
    if (hours.reading == ClockPiece::Reading::tooLarge)
        return std::nullopt;
    // A clock too large for 64 bits has no time rather than a wrapped one.
    qint64 total = 0;
    qint64 minuteSeconds = 0;
    if (__builtin_mul_overflow(hours.value, qint64(3600), &total) ||
        __builtin_mul_overflow(minutes.value, qint64(60), &minuteSeconds) ||
        __builtin_add_overflow(total, minuteSeconds, &total) || __builtin_add_overflow(total, seconds.value, &total))
        return std::nullopt;
    return double(total);
}
