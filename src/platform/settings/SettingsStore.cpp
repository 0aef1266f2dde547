/*
 * Turns a stored QVariant into the type asked for, or into nothing when it does not read as that
 * type. Each reader fetches the value once through the virtual value() and chooses the conversion
 * by its type id. Nothing is written back, so a value that does not fit stays stored as it is.
 */
#include "platform/settings/SettingsStore.h"

#include <QMetaType>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

// The INI backend returns every value as text, the in-memory store returns
// the type that was written; both must read alike.

std::optional<bool> SettingsStore::boolValue(const QString& key) const {
    const QVariant v = value(key);
    if (!v.isValid())
        return std::nullopt;
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return v.toLongLong() != 0;
    default:
        break;
    }
    // Text is matched without regard to case or outer spaces: " TRUE " gives true, while "yes"
    // gives nothing and so the caller's fallback.
    const QString text = v.toString().trimmed().toLower();
    if (text == u"true"_s || text == u"1"_s)
        return true;
    if (text == u"false"_s || text == u"0"_s)
        return false;
    return std::nullopt;
}

std::optional<qint64> SettingsStore::intValue(const QString& key) const {
    const QVariant v = value(key);
    if (!v.isValid())
        return std::nullopt;
    // Handled before the parsing below, because a Bool becomes the text "true", which is not a
    // number.
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? 1 : 0;
    if (v.typeId() == QMetaType::Double) {
        const double d = v.toDouble();
        if (!std::isfinite(d))
            return std::nullopt;
        return static_cast<qint64>(d);
    }
    bool ok = false;
    // Whole numbers are tried first because a double is exact only up to 2^53: 9007199254740993
    // would come back as 9007199254740992.
    const qint64 n = v.toString().trimmed().toLongLong(&ok);
    if (ok)
        return n;
    // Takes fractions and exponents, cut toward zero: "2.9" gives 2, "-2.9" gives -2 and "1e3"
    // gives 1000. "nan" and "inf" parse as doubles, hence the finite check.
    const double d = v.toString().trimmed().toDouble(&ok);
    if (ok && std::isfinite(d))
        return static_cast<qint64>(d);
    return std::nullopt;
}

std::optional<double> SettingsStore::doubleValue(const QString& key) const {
    const QVariant v = value(key);
    if (!v.isValid())
        return std::nullopt;
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? 1.0 : 0.0;
    bool ok = false;
    const double d = v.typeId() == QMetaType::QString ? v.toString().trimmed().toDouble(&ok) : v.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return d;
}

std::optional<QString> SettingsStore::stringValue(const QString& key) const {
    const QVariant v = value(key);
    if (!v.isValid())
        return std::nullopt;
    // toString() turns a map or a longer list into an empty string, which would pass for a real
    // value and hide the fallback.
    if (v.typeId() == QMetaType::QStringList || v.typeId() == QMetaType::QVariantList ||
        v.typeId() == QMetaType::QVariantMap)
        return std::nullopt;
    return v.toString();
}

std::optional<QByteArray> SettingsStore::dataValue(const QString& key) const {
    const QVariant v = value(key);
    // An absent key needs no check of its own: an invalid QVariant matches neither type.
    if (v.typeId() == QMetaType::QByteArray)
        return v.toByteArray();
    if (v.typeId() == QMetaType::QString)
        return v.toString().toUtf8();
    return std::nullopt;
}

std::optional<QStringList> SettingsStore::stringListValue(const QString& key) const {
    const QVariant v = value(key);
    switch (v.typeId()) {
    case QMetaType::QStringList:
        return v.toStringList();
    case QMetaType::QString:
        return QStringList {v.toString()};
    case QMetaType::QVariantList: {
        QStringList texts;
        for (const QVariant& entry : v.toList()) {
            if (entry.typeId() != QMetaType::QString)
                return std::nullopt;
            texts.append(entry.toString());
        }
        return texts;
    }
    default:
        return std::nullopt;
    }
}
