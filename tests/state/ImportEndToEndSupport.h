#pragma once

#include <QByteArray>
#include <QChar>
#include <QCryptographicHash>
#include <QFile>
#include <QString>

#include <algorithm>
#include <chrono>

// What the import's end-to-end tests share.
namespace ImportEndToEndSupport {

// How long a whole import may take on a loaded machine before the test
// gives up; a bound against hanging, not a speed claim.
inline constexpr std::chrono::seconds kRunBound(180);

// Recognised speech, not a placeholder of digits or punctuation.
inline bool hasLetters(const QString& text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetter(); });
}

// The file's SHA-256 in lower-case hex, as import receipts hold it; empty
// when it cannot be read.
inline QByteArray sha256Of(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result().toHex();
}

} // namespace ImportEndToEndSupport
