/*
 * Holds the fixed list of installed paths, the program's own build, and the digest by which a
 * verified marker recognises a file set.
 */
#include "speakers/store/Nemotron3ModelSpec.h"

#include "models/Sha256Hex.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

// Built on the first call and kept for the life of the program, so the returned reference stays
// valid.
const std::vector<QString>& Nemotron3ModelSpec::entryPaths() {
    static const std::vector<QString> paths {
        u"Nemotron3Diarizer/Nemotron3Diarizer_c128_split_w8a8.mlmodelc/analytics/coremldata.bin"_s,
        u"Nemotron3Diarizer/Nemotron3Diarizer_c128_split_w8a8.mlmodelc/coremldata.bin"_s,
        u"Nemotron3Diarizer/Nemotron3Diarizer_c128_split_w8a8.mlmodelc/model.mil"_s,
        u"Nemotron3Diarizer/Nemotron3Diarizer_c128_split_w8a8.mlmodelc/weights/weight.bin"_s,
        u"Nemotron3Diarizer/learnable_sil_emb.bin"_s,
        u"Nemotron3Diarizer/pre_encode_proj_t.bin"_s,
        u"Nemotron3Diarizer/LICENSE-OpenMDW-1.1.txt"_s,
        u"Nemotron3Diarizer/NOTICE.txt"_s,
    };
    return paths;
}

std::optional<Nemotron3ModelSpec> Nemotron3ModelSpec::current() { return std::nullopt; }

// Works on a sorted copy, so the order in which a build lists its entries does not change the
// identity. An entry "a" of 5 bytes adds "a", tab, "5", tab, its digest and a newline; changing a
// size or digest gives another identity.
QString Nemotron3ModelSpec::manifestIdentity() const {
    std::vector<ParakeetModelManifest::Entry> sorted = entries;
    // Plain code-unit order of the paths, stable so that a repeated path
    // keeps its place.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& left, const auto& right) { return left.path < right.path; });
    QString lines;
    for (const ParakeetModelManifest::Entry& entry : sorted)
        lines += entry.path + u'\t' + QString::number(entry.size) + u'\t' + entry.sha256 + u'\n';
    return sha256HexOfText(lines);
}
