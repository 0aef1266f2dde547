/*
 * Ties a key name and its default to one stored type. The primary template is declared but never
 * defined, so a key of a type without a specialisation here fails to compile. Reads go through the
 * store's typed readers and give the default when the value is absent or does not read as that
 * type; writes only call setValue and leave the sync to the caller.
 */
#pragma once

#include "platform/settings/SettingsStore.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// One settings key, declared once with its type and default, and read and
// written only through this declaration.
template <typename T>
struct SettingKey;

template <>
struct SettingKey<bool> {
    QString name;
    bool defaultValue = false;
    bool read(const SettingsStore& store) const { return store.boolValue(name, defaultValue); }
    void write(SettingsStore& store, bool value) const { store.setValue(name, value); }
};

template <>
struct SettingKey<qint64> {
    QString name;
    qint64 defaultValue = 0;
    qint64 read(const SettingsStore& store) const { return store.intValue(name, defaultValue); }
    void write(SettingsStore& store, qint64 value) const { store.setValue(name, value); }
};

template <>
struct SettingKey<double> {
    QString name;
    double defaultValue = 0;
    double read(const SettingsStore& store) const { return store.doubleValue(name, defaultValue); }
    void write(SettingsStore& store, double value) const { store.setValue(name, value); }
};

template <>
struct SettingKey<QString> {
    QString name;
    QString defaultValue;
    QString read(const SettingsStore& store) const { return store.stringValue(name, defaultValue); }
    void write(SettingsStore& store, const QString& value) const { store.setValue(name, value); }
};

template <>
struct SettingKey<QByteArray> {
    QString name;
    QByteArray defaultValue;
    // An empty array stored as bytes is still a value and wins over the default.
    QByteArray read(const SettingsStore& store) const { return store.dataValue(name).value_or(defaultValue); }
    void write(SettingsStore& store, const QByteArray& value) const { store.setValue(name, value); }
};

template <>
struct SettingKey<QStringList> {
    QString name;
    QStringList defaultValue;
    // One entry that is not text rejects the whole stored list, so the default replaces it
    // entirely instead of being merged with it.
    QStringList read(const SettingsStore& store) const { return store.stringListValue(name).value_or(defaultValue); }
    void write(SettingsStore& store, const QStringList& value) const { store.setValue(name, value); }
};
