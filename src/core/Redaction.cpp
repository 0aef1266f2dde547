/*
 * Shortens paths and texts for log lines. The overloads without a home folder pass on
 * QDir::homePath(), and paths found in free text go through the same redactedPath as a single
 * path. Text summaries join a character count and a truncated hash.
 */
#include "core/Redaction.h"

#include "core/GraphemeClusters.h"

#include <QCryptographicHash>
#include <QDir>
#include <QRegularExpression>
#include <QStringList>

using namespace Qt::Literals::StringLiterals;

QString redactedPath(const QString& path) {
    return redactedPath(path, QDir::homePath());
}

QString redactedPathsInText(const QString& text) {
    return redactedPathsInText(text, QDir::homePath());
}

QString redactedPathsInText(const QString& text, const QString& homePath) {
    // A path starts where no word, dot or other path character stands before it.
    static const QRegularExpression pathInText(uR"((?<![\w.~/])(?:~(?=/)|/)[^\s"'`,;()\[\]{}<>]*)"_s);
    QString redacted;
    qsizetype from = 0;
    QRegularExpressionMatchIterator matches = pathInText.globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        redacted += QStringView(text).mid(from, match.capturedStart() - from);
        QString path = match.captured();
        // redactedPath knows the home folder only in its full form, so with home /home/u, "~/a/b"
        // becomes "/home/u/a/b" and comes back as "~/…/b".
        if (path.startsWith(u'~'))
            path = homePath + path.mid(1);
        redacted += redactedPath(path, homePath);
        from = match.capturedEnd();
    }
    redacted += QStringView(text).mid(from);
    return redacted;
}

QString redactedPath(const QString& path, const QString& homePath) {
    if (path.isEmpty())
        return {};
    // Cleaning resolves ".." and drops a trailing slash, so the last component is never empty
    // except for the root itself.
    const QString cleaned = QDir::cleanPath(path);
    const QString home = homePath.isEmpty() ? QString() : QDir::cleanPath(homePath);
    QString prefix;
    QStringView rest;
    if (!home.isEmpty() && home != u"/" && cleaned == home) {
        return u"~"_s;
    } else if (!home.isEmpty() && home != u"/" && cleaned.startsWith(home + u'/')) {
        // The added slash keeps /home/ann2 from passing as a folder inside /home/ann.
        prefix = u"~/"_s;
        rest = QStringView(cleaned).mid(home.size() + 1);
    } else if (cleaned.startsWith(u'/')) {
        prefix = u"/"_s;
        rest = QStringView(cleaned).mid(1);
    } else {
        rest = cleaned;
    }
    if (rest.isEmpty())
        return prefix;
    const qsizetype lastSlash = rest.lastIndexOf(u'/');
    QString redacted = prefix;
    if (lastSlash >= 0) {
        // For "a/b/c.txt" the part before the last slash is "a/b": one slash, so two hidden
        // folders and "…/…/c.txt".
        const qsizetype hidden = rest.left(lastSlash).count(u'/') + 1;
        for (qsizetype i = 0; i < hidden; ++i)
            redacted += u"…/"_s;
    }
    redacted += rest.mid(lastSlash + 1);
    return redacted;
}

qsizetype userPerceivedCharacterCount(const QString& text) {
    return graphemeClusterBoundaries(text).size() - 1;
}

QString textLengthSummary(const QString& text) {
    return u"chars=%1"_s.arg(userPerceivedCharacterCount(text));
}

QString shortHash(const QByteArray& bytes) {
    // Eight hex digits are 32 bits, so equal hashes suggest the same content but do not prove it.
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().left(8));
}

QString shortHash(const QString& text) {
    return shortHash(text.toUtf8());
}

QString textLengthAndHash(const QString& text) {
    return textLengthSummary(text) + u" hash="_s + shortHash(text);
}
