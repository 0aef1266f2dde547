/*
 * Pins how a user's speaker corrections are rewritten when pieces are moved to a speaker or one
 * speaker is merged into another. A correction maps either a piece key or `speaker:` plus an id to
 * a speaker, and both kinds share one optional list, which is absent once nothing is left in it.
 * Both edits keep the list minimal: an entry that says what would hold without it goes away. Which
 * stored key belongs to which piece is decided by a pair of callbacks, scripted here so that the
 * tolerance between keys is plain data in each case.
 */
#include "speakers/alignment/SpeakerOverrideEdits.h"

#include "support/PrintTo.h"

#include <gtest/gtest.h>

#include <QSet>

#include <string>

using namespace Qt::Literals::StringLiterals;

namespace {

using Piece = DiarizationManagerAlignedSegment;
using EditCorrections = std::optional<QList<SpeakerLabelOverride>>;

// Without `shown`, the piece appears under its diarized speaker; with it, the piece stands as
// already corrected or merged. Note that the aggregate takes the shown speaker before the natural
// one, the reverse of the parameters.
Piece editPiece(const QString& key, std::optional<QString> natural, std::optional<QString> shown = std::nullopt) {
    return Piece{0, shown ? shown : natural, natural, key, u"words"_s, 0, 1};
}

// Key matching as the test scripts it: exact keys always match; `near`
// lists, per projection key, the stored keys within tolerance of it, and
// `resolvesTo` which of them it takes when it has no exact match.
struct ScriptedKeyMatching {
    QHash<QString, QStringList> near;
    QHash<QString, QString> resolvesTo;

    // Both callbacks capture a copy of the script, so the result stays usable after a temporary
    // such as `ScriptedKeyMatching{}` is gone. Capturing `this` would leave them pointing at a
    // dead object.
    SpeakerCorrectionKeyMatching matching() const {
        SpeakerCorrectionKeyMatching keys;
        // Returns a map from projection key to the stored key it takes. Exact matches are settled
        // for the whole list before any scripted one, so a piece cannot take by tolerance a key
        // that belongs exactly to a later piece.
        keys.resolve = [*this](const QStringList& overrideKeys, const QStringList& projectionKeys) {
            QHash<QString, QString> resolved;
            // Stored keys already taken; a second piece may not take one of them through the
            // script.
            QSet<QString> used;
            for (const QString& key : projectionKeys) {
                if (overrideKeys.contains(key) && !resolved.contains(key)) {
                    resolved.insert(key, key);
                    used.insert(key);
                }
            }
            for (const QString& key : projectionKeys) {
                // A key without a script gives an empty string here, which none of the cases
                // stores as a key, so it stays unresolved.
                const QString fuzzy = resolvesTo.value(key);
                if (!resolved.contains(key) && overrideKeys.contains(fuzzy) && !used.contains(fuzzy)) {
                    resolved.insert(key, fuzzy);
                    used.insert(fuzzy);
                }
            }
            return resolved;
        };
        // Answers a wider question than resolve: which stored keys lie close to this one, whether
        // or not another piece has taken them. An edit needs both answers to tell a stale
        // neighbour from a key in use.
        keys.matchingKeys = [*this](const QString& key, const QStringList& storedKeys) {
            QStringList found;
            if (storedKeys.contains(key))
                found.append(key);
            for (const QString& other : near.value(key)) {
                if (storedKeys.contains(other))
                    found.append(other);
            }
            return found;
        };
        return keys;
    }
};

// Tells an absent list from an empty one, which prints as nothing, because the expectations treat
// the two as different results.
std::string describeEditCorrections(const EditCorrections& corrections) {
    if (!corrections)
        return "absent";
    std::string text;
    for (const SpeakerLabelOverride& entry : *corrections)
        text += entry.segmentKey.toStdString() + "->" + entry.speakerId.toStdString() + " ";
    return text;
}

} // namespace

TEST(SpeakerOverrideEdits, aMoveAddsOrRemovesThePieceCorrection) {
    // The keys of the note before the edit. One case moves a piece with the key "new", which is
    // not among them, and its correction must still be found and removed.
    const QStringList keys{u"a"_s, u"k"_s, u"z"_s};
    struct Case {
        const char* name;
        // What is already stored. A repeated key is allowed, and its last entry counts: with
        // k->S2, a->S5, k->S1 stored, moving "a" back to S1 leaves just k->S1.
        EditCorrections before;
        QList<Piece> moved;
        QString target;
        // Left empty where exact keys are enough. Otherwise the first map holds the neighbours and
        // the second what a piece resolves to. With "z" resolving to "z+1ms", that entry survives
        // a move of "k" although it is near "k" too.
        ScriptedKeyMatching keys;
        EditCorrections expected;
    };
    // An entry is written only if the piece would otherwise land elsewhere. With S1 merged into
    // S3, moving an S1 piece to S3 needs no entry, so its old one goes; moving it to S1 needs
    // k->S1, or the merge would still show S3. Results come in key order: "a", "speaker:S9", "z".
    const Case cases[] = {
        {"moved away from its diarized speaker", std::nullopt, {editPiece(u"k"_s, u"S1"_s)}, u"S2"_s, {},
         QList<SpeakerLabelOverride>{{u"k"_s, u"S2"_s}}},
        {"moved back", QList<SpeakerLabelOverride>{{u"k"_s, u"S2"_s}}, {editPiece(u"k"_s, u"S1"_s, u"S2"_s)},
         u"S1"_s, {}, std::nullopt},
        {"moved to where a merge puts its speaker",
         QList<SpeakerLabelOverride>{{u"speaker:S1"_s, u"S3"_s}, {u"k"_s, u"S2"_s}},
         {editPiece(u"k"_s, u"S1"_s, u"S2"_s)}, u"S3"_s, {},
         QList<SpeakerLabelOverride>{{u"speaker:S1"_s, u"S3"_s}}},
        {"moved to its own speaker under a merge", QList<SpeakerLabelOverride>{{u"speaker:S1"_s, u"S3"_s}},
         {editPiece(u"k"_s, u"S1"_s, u"S3"_s)}, u"S1"_s, {},
         QList<SpeakerLabelOverride>{{u"k"_s, u"S1"_s}, {u"speaker:S1"_s, u"S3"_s}}},
        {"moved again", QList<SpeakerLabelOverride>{{u"k"_s, u"S2"_s}}, {editPiece(u"k"_s, u"S1"_s, u"S2"_s)},
         u"S4"_s, {}, QList<SpeakerLabelOverride>{{u"k"_s, u"S4"_s}}},
        {"a piece without a diarized speaker", std::nullopt, {editPiece(u"k"_s, std::nullopt)}, u"S1"_s, {},
         QList<SpeakerLabelOverride>{{u"k"_s, u"S1"_s}}},
        {"the older key of the piece gives way",
         QList<SpeakerLabelOverride>{{u"k-1ms"_s, u"S2"_s}}, {editPiece(u"k"_s, u"S1"_s, u"S2"_s)}, u"S3"_s,
         {{{u"k"_s, {u"k-1ms"_s}}}, {{u"k"_s, u"k-1ms"_s}}}, QList<SpeakerLabelOverride>{{u"k"_s, u"S3"_s}}},
        {"a near key nobody took goes too",
         QList<SpeakerLabelOverride>{{u"k"_s, u"S2"_s}, {u"k+1ms"_s, u"S4"_s}}, {editPiece(u"k"_s, u"S1"_s, u"S2"_s)},
         u"S1"_s, {{{u"k"_s, {u"k+1ms"_s}}}, {}}, std::nullopt},
        {"a near key another piece took stays",
         QList<SpeakerLabelOverride>{{u"z+1ms"_s, u"S4"_s}}, {editPiece(u"k"_s, u"S1"_s)}, u"S2"_s,
         {{{u"k"_s, {u"z+1ms"_s}}}, {{u"z"_s, u"z+1ms"_s}}},
         QList<SpeakerLabelOverride>{{u"k"_s, u"S2"_s}, {u"z+1ms"_s, u"S4"_s}}},
        {"the last of one key counts",
         QList<SpeakerLabelOverride>{{u"k"_s, u"S2"_s}, {u"a"_s, u"S5"_s}, {u"k"_s, u"S1"_s}},
         {editPiece(u"a"_s, u"S1"_s, u"S5"_s)}, u"S1"_s, {}, QList<SpeakerLabelOverride>{{u"k"_s, u"S1"_s}}},
        {"several pieces, written in key order", QList<SpeakerLabelOverride>{{u"speaker:S9"_s, u"S8"_s}},
         {editPiece(u"z"_s, u"S1"_s), editPiece(u"a"_s, u"S2"_s), editPiece(u"k"_s, u"S3"_s)}, u"S3"_s, {},
         QList<SpeakerLabelOverride>{{u"a"_s, u"S3"_s}, {u"speaker:S9"_s, u"S8"_s}, {u"z"_s, u"S3"_s}}},
        {"a piece whose key the note no longer lists", QList<SpeakerLabelOverride>{{u"new"_s, u"S2"_s}},
         {editPiece(u"new"_s, u"S1"_s, u"S2"_s)}, u"S1"_s, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The matching is built afresh for each case, so no case sees the script of another.
        const EditCorrections after = overridesAfterMove(c.before, c.moved, c.target, keys, c.keys.matching());
        EXPECT_EQ(after, c.expected) << describeEditCorrections(after);
    }
}

// The keys a move asks about: the note's keys with the moved pieces' after
// them, and the stored keys once each.
TEST(SpeakerOverrideEdits, aMoveResolvesTheStoredKeysAgainstEveryPiece) {
    QStringList askedOverrides;
    QStringList askedProjections;
    QList<QStringList> askedMatching;
    SpeakerCorrectionKeyMatching keys;
    // Records the question and resolves nothing; the test is about the arguments, so the returned
    // corrections are ignored below.
    keys.resolve = [&](const QStringList& overrideKeys, const QStringList& projectionKeys) {
        askedOverrides = overrideKeys;
        askedProjections = projectionKeys;
        return QHash<QString, QString>{};
    };
    keys.matchingKeys = [&](const QString&, const QStringList& storedKeys) {
        askedMatching.append(storedKeys);
        return QStringList{};
    };
    // The key "b" is stored twice to show that the callbacks get it once.
    const QList<SpeakerLabelOverride> before{{u"b"_s, u"S1"_s}, {u"a"_s, u"S2"_s}, {u"b"_s, u"S3"_s}};
    overridesAfterMove(before, {editPiece(u"m"_s, u"S1"_s), editPiece(u"n"_s, u"S1"_s)}, u"S2"_s,
                       {u"x"_s, u"y"_s}, keys);
    EXPECT_EQ(askedProjections, (QStringList{u"x"_s, u"y"_s, u"m"_s, u"n"_s}));
    // Compared sorted, since the order of the distinct stored keys is left open here.
    QStringList sortedOverrides = askedOverrides;
    sortedOverrides.sort();
    EXPECT_EQ(sortedOverrides, (QStringList{u"a"_s, u"b"_s}));
    // One question per moved piece, each with the same stored keys in the same order as resolve
    // was given.
    EXPECT_EQ(askedMatching, (QList<QStringList>{askedOverrides, askedOverrides}));
}

TEST(SpeakerOverrideEdits, aMergeRedirectsTheSpeakerAndWhatWasMergedIntoIt) {
    // Two pieces share the key "r" but have different diarized speakers, and "u" has none. These
    // are the pieces whose corrections must not be dropped as redundant.
    const QList<Piece> pieces{editPiece(u"p"_s, u"S1"_s), editPiece(u"q"_s, u"S3"_s), editPiece(u"r"_s, u"S1"_s),
                              editPiece(u"r"_s, u"S3"_s), editPiece(u"u"_s, std::nullopt)};
    struct Case {
        const char* name;
        QString source;
        QString target;
        EditCorrections before;
        ScriptedKeyMatching keys;
        EditCorrections expected;
    };
    // After S1 is merged into S2, piece "p" is S2 by itself, so p->S2 is dropped. The entry r->S2
    // stays, because the S3 piece under the same key still needs it. Merging S2 back into S1 would
    // turn speaker:S1->S2 into S1->S1; that entry is removed and just speaker:S2->S1 remains.
    const Case cases[] = {
        {"a first merge", u"S1"_s, u"S2"_s, std::nullopt, {}, QList<SpeakerLabelOverride>{{u"speaker:S1"_s, u"S2"_s}}},
        {"what was merged into the source follows it", u"S1"_s, u"S2"_s,
         QList<SpeakerLabelOverride>{{u"speaker:S3"_s, u"S1"_s}}, {},
         QList<SpeakerLabelOverride>{{u"speaker:S1"_s, u"S2"_s}, {u"speaker:S3"_s, u"S2"_s}}},
        {"merged back, no id maps to itself", u"S2"_s, u"S1"_s,
         QList<SpeakerLabelOverride>{{u"speaker:S1"_s, u"S2"_s}}, {},
         QList<SpeakerLabelOverride>{{u"speaker:S2"_s, u"S1"_s}}},
        {"a source merged elsewhere keeps that", u"S1"_s, u"S2"_s,
         QList<SpeakerLabelOverride>{{u"speaker:S1"_s, u"S4"_s}}, {},
         QList<SpeakerLabelOverride>{{u"speaker:S1"_s, u"S4"_s}}},
        {"a correction that became the diarizer's answer goes", u"S1"_s, u"S2"_s,
         QList<SpeakerLabelOverride>{{u"p"_s, u"S2"_s}}, {}, QList<SpeakerLabelOverride>{{u"speaker:S1"_s, u"S2"_s}}},
        {"so does one matched within tolerance", u"S1"_s, u"S2"_s,
         QList<SpeakerLabelOverride>{{u"p+1ms"_s, u"S2"_s}}, {{}, {{u"p"_s, u"p+1ms"_s}}},
         QList<SpeakerLabelOverride>{{u"speaker:S1"_s, u"S2"_s}}},
        {"a correction to the source now names the target", u"S1"_s, u"S2"_s,
         QList<SpeakerLabelOverride>{{u"q"_s, u"S1"_s}}, {},
         QList<SpeakerLabelOverride>{{u"q"_s, u"S2"_s}, {u"speaker:S1"_s, u"S2"_s}}},
        {"pieces of one key with different speakers keep it", u"S1"_s, u"S2"_s,
         QList<SpeakerLabelOverride>{{u"r"_s, u"S2"_s}}, {},
         QList<SpeakerLabelOverride>{{u"r"_s, u"S2"_s}, {u"speaker:S1"_s, u"S2"_s}}},
        {"a key no piece has is kept", u"S1"_s, u"S2"_s, QList<SpeakerLabelOverride>{{u"gone"_s, u"S1"_s}}, {},
         QList<SpeakerLabelOverride>{{u"gone"_s, u"S2"_s}, {u"speaker:S1"_s, u"S2"_s}}},
        {"a piece without a speaker keeps its correction", u"S1"_s, u"S2"_s,
         QList<SpeakerLabelOverride>{{u"u"_s, u"S2"_s}}, {},
         QList<SpeakerLabelOverride>{{u"speaker:S1"_s, u"S2"_s}, {u"u"_s, u"S2"_s}}},
        {"an unrelated correction that matches its piece goes too", u"S5"_s, u"S6"_s,
         QList<SpeakerLabelOverride>{{u"q"_s, u"S3"_s}}, {}, QList<SpeakerLabelOverride>{{u"speaker:S5"_s, u"S6"_s}}},
        {"the bare prefix is a piece key", u"S1"_s, u"S2"_s, QList<SpeakerLabelOverride>{{u"speaker:"_s, u"S1"_s}},
         {}, QList<SpeakerLabelOverride>{{u"speaker:"_s, u"S2"_s}, {u"speaker:S1"_s, u"S2"_s}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The pieces are the same for every case, so a differing result comes from the stored
        // corrections, the ids or the script.
        const EditCorrections after = overridesAfterMerge(c.source, c.target, c.before, pieces, c.keys.matching());
        EXPECT_EQ(after, c.expected) << describeEditCorrections(after);
    }
}

// A merge into itself or with an empty id is no merge: the list comes back
// as it was given, unsorted and with repeated keys.
TEST(SpeakerOverrideEdits, aMergeThatIsNoMergeChangesNothing) {
    // The repeated "z" and the reversed order would both change if the list went through the usual
    // rewriting, so equality shows that it was passed through.
    const EditCorrections given = QList<SpeakerLabelOverride>{{u"z"_s, u"S1"_s}, {u"a"_s, u"S2"_s}, {u"z"_s, u"S3"_s}};
    const SpeakerCorrectionKeyMatching keys = ScriptedKeyMatching{}.matching();
    EXPECT_EQ(overridesAfterMerge(u"S1"_s, u"S1"_s, given, {}, keys), given);
    EXPECT_EQ(overridesAfterMerge(u""_s, u"S1"_s, given, {}, keys), given);
    EXPECT_EQ(overridesAfterMerge(u"S1"_s, u""_s, given, {}, keys), given);
    // An absent list must stay absent rather than turn into an empty one.
    EXPECT_EQ(overridesAfterMerge(u"S1"_s, u"S1"_s, std::nullopt, {}, keys), std::nullopt);
}
