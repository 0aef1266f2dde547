/*
 * Applies a list of literal replacement rules to a text, one after another, on its UTF-8 bytes.
 * Preparation flattens the rules' search bytes and their short byte sequences (grams) into shared
 * arrays, reached by rule index. Applying then checks a rule's grams against an index of the
 * current text and runs the full byte search only if they are all present. Each replacement
 * changes the text that later rules see, so rule order matters and the index is rebuilt after a
 * change.
 */
#include "text/PreparedReplacementRules.h"

#include "core/Log.h"
#include "text/CanonicalText.h"
#include "text/ReplacementTextIndex.h"

#include <QSet>

#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

// Records the overlapping byte sequences that a text must contain to hold this find: four bytes
// long where possible, otherwise pairs, or the single byte. "abcde" gives "abcd" and "bcde"; "abc"
// gives "ab" and "bc". The packing and the length limits must agree with the lookup in
// gramsPresent.
void appendGrams(const QByteArray& find, std::vector<quint32>& grams) {
    const auto* b = reinterpret_cast<const unsigned char*>(find.constData());
    const qsizetype n = find.size();
    if (n >= 4) {
        for (qsizetype i = 0; i + 3 < n; ++i)
            grams.push_back(quint32(b[i]) << 24 | quint32(b[i + 1]) << 16 | quint32(b[i + 2]) << 8 | b[i + 3]);
    } else if (n >= 2) {
        for (qsizetype i = 0; i + 1 < n; ++i)
            grams.push_back(quint32(b[i]) << 8 | b[i + 1]);
    } else if (n == 1) {
        grams.push_back(b[0]);
    }
}

// Counts without overlap, as replaceAll replaces: "aa" occurs once in "aaa". The find must not be
// empty, or the search would never advance.
qint64 countOccurrences(QByteArrayView text, QByteArrayView find, qsizetype first) {
    qint64 count = 0;
    for (qsizetype at = first; at >= 0; at = text.indexOf(find, at + find.size()))
        ++count;
    return count;
}

QByteArray replaceAll(QByteArrayView text, QByteArrayView find, QByteArrayView replacement, qsizetype first,
                      qsizetype resultSize) {
    QByteArray out;
    out.reserve(resultSize);
    // Copies the stretch before each hit, then the replacement, and goes on behind the hit in the
    // source, so inserted text is not searched again by the same rule.
    qsizetype from = 0;
    for (qsizetype at = first; at >= 0; at = text.indexOf(find, from)) {
        out.append(text.sliced(from, at - from));
        out.append(replacement);
        from = at + find.size();
    }
    out.append(text.sliced(from));
    return out;
}

} // namespace

PreparedReplacementRules PreparedReplacementRules::prepare(const QList<VocabularyReplacementRule>& rules) {
    PreparedReplacementRules prepared;
    prepared.rules = rules;
    const auto n = static_cast<size_t>(rules.size());
    prepared.isActive.reserve(n);
    prepared.byteCount.reserve(n);
    prepared.bytesStart.reserve(n);
    prepared.gramStart.reserve(n + 1);
    for (const VocabularyReplacementRule& rule : rules) {
        const QByteArray find = rule.find.toUtf8();
        // Inactive rules still get an entry in each array, which keeps the indexes in step with
        // the rule list.
        prepared.isActive.push_back(!rule.find.isEmpty() && !canonicallyEqual(rule.find, rule.replacement));
        prepared.byteCount.push_back(find.size());
        prepared.bytesStart.push_back(prepared.findBytes.size());
        prepared.findBytes.append(find);
        prepared.gramStart.push_back(static_cast<qsizetype>(prepared.grams.size()));
        appendGrams(find, prepared.grams);
    }
    // The closing entry gives the last rule an end, as a rule's grams run from its own start to
    // the next rule's.
    prepared.gramStart.push_back(static_cast<qsizetype>(prepared.grams.size()));
    return prepared;
}

bool PreparedReplacementRules::gramsPresent(qsizetype ruleIndex, const ReplacementTextIndex& index) const {
    const auto i = static_cast<size_t>(ruleIndex);
    const qsizetype n = byteCount[i];
    if (n == 0 || index.utf8.size() < n)
        return false;
    const auto begin = static_cast<size_t>(gramStart[i]);
    const auto end = static_cast<size_t>(gramStart[i + 1]);
    for (size_t g = begin; g < end; ++g) {
        const quint32 gram = grams[g];
        // Picks the set that matches the gram size chosen in appendGrams. Passing is necessary but
        // not sufficient: "ab bc" holds both pairs of "abc" but not "abc" itself.
        const bool present = n == 1 ? index.byteSet.test(gram) : n <= 3 ? index.pairSet.test(gram) : index.hasQuad(gram);
        if (!present)
            return false;
    }
    return true;
}

bool PreparedReplacementRules::mayMatch(qsizetype ruleIndex, const ReplacementTextIndex& index) const {
    return gramsPresent(ruleIndex, index) && QByteArrayView(index.utf8).indexOf(findOf(ruleIndex)) >= 0;
}

PreparedReplacementRules::Result PreparedReplacementRules::apply(const QString& text) const {
    Result result{text, {}, 0};
    QByteArray current;
    bool converted = false;
    bool changed = false;
    std::optional<ReplacementTextIndex> index;
    QSet<QUuid> applied;

    for (qsizetype i = 0; i < rules.size(); ++i) {
        if (!isActive[static_cast<size_t>(i)])
            continue;
        if (!converted) {
            current = text.toUtf8();
            converted = true;
        }
        // Built only when an active rule needs it, and reused until a replacement changes the
        // text.
        if (!index)
            index = ReplacementTextIndex::buildFromUtf8(current);
        if (!gramsPresent(i, *index))
            continue;
        const QByteArrayView find = findOf(i);
        // The prefilter's own byte search; its hit is where replacing starts.
        const qsizetype first = QByteArrayView(current).indexOf(find);
        if (first < 0)
            continue;

        const QByteArray replacement = rules[i].replacement.toUtf8();
        const qint64 count = countOccurrences(current, find, first);
        // Exact size after replacing: in "banana", "an" to "x" occurs twice, giving 6 + 2 * (1 -
        // 2) = 4 bytes.
        const qint64 resultSize = current.size() + count * (replacement.size() - find.size());
        // Only a growing rule can be refused, so a text already over the limit may still be
        // shortened. A refused rule leaves the text and index as they were, and later rules go on.
        if (replacement.size() > find.size() && resultSize > kMaxResultBytes) {
            logLine(u"VocabularyReplacement",
                    u"rule skipped: result too large rule=%1 occurrences=%2 bytes=%3"_s.arg(i).arg(count).arg(
                        resultSize));
            continue;
        }
        current = replaceAll(current, find, replacement, first, static_cast<qsizetype>(resultSize));
        changed = true;
        // The index describes the old bytes; keeping it could make later rules miss text just
        // inserted.
        index.reset();
        result.replacementCount += count;
        // Rules sharing an ID are reported once, in order of first use, though the count includes
        // all their replacements.
        if (!applied.contains(rules[i].id)) {
            applied.insert(rules[i].id);
            result.appliedRuleIDs.append(rules[i].id);
        }
    }
    // Without a change the original string is returned, not one converted to UTF-8 and back, which
    // would alter unpaired surrogates.
    if (changed)
        result.text = QString::fromUtf8(current);
    return result;
}
