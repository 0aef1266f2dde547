#pragma once

#include "translation/TranslationTargetOffers.h"

#include <QList>
#include <QVariantList>
#include <QString>

class Message;
class VirevidState;

// The targets the card's Translate menu and target picker offer for a note,
// in the order they list them: those whose translator is installed first,
// then those a package brings, marked with it, then those no translator
// reaches, marked and not offered. GUI thread.
QList<OfferedTranslationTarget> noteTranslationTargets(const VirevidState& state, const Message& note);

// The target's label: its name, with the package that brings it or the note
// that no translator reaches it.
QString offeredTranslationTargetLabel(const OfferedTranslationTarget& target);

// Whether choosing the target can start a translation at all.
bool offeredTranslationTargetUsable(const OfferedTranslationTarget& target);

// The targets as the target picker lists them: maps {code, name, usable}.
QVariantList translationTargetsForView(const VirevidState& state, const Message& note);

// The target picker's heading.
QString translationTargetHeadingText();
