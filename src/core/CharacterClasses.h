#pragma once

#include <QStringView>

// Tests over a text's Unicode scalars, used to tell words from texts of only
// punctuation, markers, spaces or digits. Letters are the general categories
// L and M, decimal digits Nd, alphanumerics L, M and N. Pure; any thread.
bool containsAnyLetter(QStringView text);
bool containsLetterOrDigit(QStringView text);
bool containsAlphanumeric(QStringView text);
bool containsNonAlphanumeric(QStringView text);
