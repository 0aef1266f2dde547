#pragma once

#include <QString>

enum class TranslationFailureKind;

// What the user is told about a failed translation, localised.
QString translationFailureKindMessage(TranslationFailureKind kind);
