#include "text/VirevidHallucinationFilter.h"

#include "text/IcuRegex.h"

#include <QList>
#include <QStringList>

using namespace Qt::Literals::StringLiterals;

namespace virevid_hallucination_filter {
namespace {

// The subtitler, the subtitle site and the channel the credits name.
const QString kSubtitlerTraditional = u"林曉風"_s;
const QString kSubtitlerSimplified = u"林晓风"_s;
const QString kSubtitleSite = u"Nimbusub.example"_s;

// A production credit in one script: enclosed, bare, enclosed and followed
// by a full-width comma, enclosed and followed by a full-width full stop;
// the four with an ASCII colon, then the four with a full-width colon.
void appendCreditForms(QStringList& phrases, const QString& production, const QString& subtitler) {
    for (const QString& colon : {u":"_s, u"："_s}) {
        const QString credit = u"字幕"_s + production + colon + subtitler;
        const QString enclosed = u'(' + credit + u')';
        phrases << enclosed << credit << enclosed + u"，"_s << enclosed + u"。"_s;
    }
}

// In this order: an enclosed credit followed by a full-width comma or full
// stop loses the credit at the enclosed form, and the mark stays.
QStringList literalPhrases() {
    QStringList phrases;
    appendCreditForms(phrases, u"製作"_s, kSubtitlerTraditional);
    appendCreditForms(phrases, u"制作"_s, kSubtitlerSimplified);
    for (const QString& community : {u"社区"_s, u"社區"_s}) {
        phrases << u"字幕由 "_s + kSubtitleSite + u" "_s + community + u"提供"_s;
        phrases << u"字幕由"_s + kSubtitleSite + community + u"提供"_s;
    }
    phrases << u"请点赞 订阅 转发 打赏支持青檀夜话频道"_s << u"請點讚 訂閱 轉發 打賞支持青檀夜話頻道"_s;
    return phrases;
}

// The credits in any mix of scripts, colons and spacing that the literal
// phrases do not spell out.
QList<IcuRegex> compiledPatterns() {
    const QString production = u"字幕(?:製作|制作)[:：]"_s;
    const QString site = IcuRegex::escaped(kSubtitleSite);
    const QString patterns[] = {
        u"\\("_s + production + kSubtitlerTraditional + u"\\)[，。]?"_s,
        u"\\("_s + production + kSubtitlerSimplified + u"\\)[，。]?"_s,
        production + kSubtitlerTraditional + u"[，。]?"_s,
        production + kSubtitlerSimplified + u"[，。]?"_s,
        u"字幕由\\s*"_s + site + u"\\s*(?:社区|社區)提供"_s,
    };
    QList<IcuRegex> compiled;
    for (const QString& pattern : patterns) {
        if (std::optional<IcuRegex> regex = IcuRegex::compile(pattern))
            compiled.append(std::move(*regex));
    }
    return compiled;
}

} // namespace
} // namespace virevid_hallucination_filter

QString removeVirevidHallucinations(QStringView text) {
    static const QStringList phrases = virevid_hallucination_filter::literalPhrases();
    static const QList<IcuRegex> patterns = virevid_hallucination_filter::compiledPatterns();
    QString filtered = text.toString();
    for (const QString& phrase : phrases)
        filtered.remove(phrase);
    for (const IcuRegex& pattern : patterns)
        filtered = pattern.replaceAll(filtered, u"");
    return filtered;
}
