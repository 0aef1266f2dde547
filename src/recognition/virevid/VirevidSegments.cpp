/*
 * Copies a window's segments out of the library's state into a list that grows across windows, and
 * hashes a range of that list into a fingerprint. Collecting puts the times on the whole input's
 * timeline, so the fingerprint covers shifted times, not those within the window.
 */
#include "recognition/virevid/VirevidSegments.h"

#include "models/Sha256Hex.h"
#include "runtimes/virevid/VirevidRuntime.h"

#include <QCryptographicHash>
#include <QUuid>

#include <stdexcept>

void VirevidSegments::collectSegments(VirevidRuntime& runtime, VirevidCppState* state, qint64 offsetMs10,
                                      std::vector<AccumulatedSegment>& accumulated) {
    const int count = runtime.virevid_full_n_segments_from_state(state);
    if (count < 1)
        return;
    accumulated.reserve(accumulated.size() + static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const char* text = runtime.virevid_full_get_segment_text_from_state(state, i);
        if (!text)
            continue;
        accumulated.push_back({QString::fromUtf8(text),
                               runtime.virevid_full_get_segment_t0_from_state(state, i) + offsetMs10,
                               runtime.virevid_full_get_segment_t1_from_state(state, i) + offsetMs10,
                               runtime.virevid_full_get_segment_no_speech_prob_from_state(state, i)});
    }
}

std::optional<QString> VirevidSegments::outputFingerprint(const std::vector<AccumulatedSegment>& segments,
                                                          qsizetype begin, qsizetype end,
                                                          const QUuid& operationID) {
    if (begin < 0 || begin > end || end > static_cast<qsizetype>(segments.size()))
        throw std::out_of_range("VirevidSegments::outputFingerprint: range outside the segments");
    // Tested after the bounds, so an empty range outside the list, such as [7, 7) of 5 segments,
    // still throws.
    if (begin == end)
        return std::nullopt;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // The exact spelling of the identifier is part of the hash: lower case or braces would change
    // every fingerprint.
    hash.addData(operationID.toString(QUuid::WithoutBraces).toUpper().toUtf8());
    for (qsizetype i = begin; i < end; ++i) {
        const AccumulatedSegment& segment = segments[static_cast<std::size_t>(i)];
        hash.addData(QByteArray::number(segment.t0));
        // Without the colon, the times 1 and 23 would feed the same digits as 12 and 3.
        hash.addData(QByteArrayView(":"));
        hash.addData(QByteArray::number(segment.t1));
        hash.addData(QByteArrayView(":"));
        hash.addData(segment.text.toUtf8());
        // The zero byte ends the text, so "a1" before a start of 2 differs from "a" before 12. The
        // length is given because the view would otherwise stop at the zero and add nothing.
        hash.addData(QByteArrayView("\0", 1));
    }
    return sha256Hex(hash.result());
}
