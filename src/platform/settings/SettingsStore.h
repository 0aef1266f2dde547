#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

// The user's settings (the defaults domain of the application). Values are
// held as QVariant; the typed readers below define how a stored value is
// understood, so every caller reads a key the same way.
class SettingsStore {
public:
    // How the stored settings came in when the store was opened: `read` (also
    // when there was nothing stored yet), `unreadable` (no access, or not a
    // file) or `garbled` (not parseable). In the last two cases every key
    // reads as absent although the user may have chosen otherwise, so a
    // default that lets the program do more on its own is not the user's
    // choice.
    enum class ReadState { read, unreadable, garbled };

    virtual ~SettingsStore() = default;

    virtual ReadState readState() const = 0;

    virtual bool contains(const QString& key) const = 0;
    // An invalid QVariant when the key is absent.
    virtual QVariant value(const QString& key) const = 0;
    virtual void setValue(const QString& key, const QVariant& value) = 0;
    virtual void remove(const QString& key) = 0;
    virtual QStringList allKeys() const = 0;
    // Writes pending changes to disk; false when that failed.
    virtual bool sync() = 0;

    // Typed reads. A value that is absent, or stored in a form that does not
    // read as the asked type ("maybe" for a Boolean), counts as absent.
    std::optional<bool> boolValue(const QString& key) const;
    std::optional<qint64> intValue(const QString& key) const;
    std::optional<double> doubleValue(const QString& key) const;
    std::optional<QString> stringValue(const QString& key) const;
    // Bytes as written; a text (a hand-edited INI value) reads as its UTF-8.
    std::optional<QByteArray> dataValue(const QString& key) const;
    // A list of texts; the INI backend hands back a one-entry list as a plain
    // text, which reads as that one entry.
    std::optional<QStringList> stringListValue(const QString& key) const;

    bool boolValue(const QString& key, bool fallback) const { return boolValue(key).value_or(fallback); }
    qint64 intValue(const QString& key, qint64 fallback) const { return intValue(key).value_or(fallback); }
    double doubleValue(const QString& key, double fallback) const { return doubleValue(key).value_or(fallback); }
    QString stringValue(const QString& key, const QString& fallback) const {
        return stringValue(key).value_or(fallback);
    }
};
