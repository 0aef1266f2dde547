/*
 * Turns a start time into a link address and back, with one shared prefix so that both directions
 * agree. Writing goes through std::to_chars and reading through std::from_chars, which ignore the
 * locale and round-trip exactly, so a finite time comes back as the same double.
 */
#include "ui/design/SegmentLink.h"

#include <QByteArray>

#include <charconv>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr QStringView kSegmentScheme = u"segment://";

} // namespace

QString segmentLinkAddress(double startTime) {
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, startTime);
    QString number = error == std::errc() ? QString::fromLatin1(buffer, end - buffer) : u"0"_s;
    // 12 is written as "12" and gets ".0" added; 1e-05 has its exponent, and nan or inf its
    // letters, so they stay as they are.
    if (!number.contains(u'.') && !number.contains(u'e') && !number.contains(u'n') && !number.contains(u'i'))
        number += u".0"_s;
    return kSegmentScheme.toString() + number;
}

std::optional<double> segmentLinkTime(QStringView address) {
    if (!address.startsWith(kSegmentScheme))
        return std::nullopt;
    const QStringView number = address.sliced(kSegmentScheme.size());
    // from_chars reads the C locale's form and skips no blank; anything that
    // is not plain ASCII cannot be part of a number.
    for (const QChar character : number) {
        if (character.unicode() > 0x7f)
            return std::nullopt;
    }
    const QByteArray text = number.toLatin1();
    double seconds = 0;
    const auto [end, error] = std::from_chars(text.constData(), text.constData() + text.size(), seconds);
    // The end check turns away "12.5x", and isfinite turns away "inf" and "nan", which from_chars
    // accepts.
    if (error != std::errc() || end != text.constData() + text.size() || text.isEmpty() || !std::isfinite(seconds))
        return std::nullopt;
    return seconds;
}
