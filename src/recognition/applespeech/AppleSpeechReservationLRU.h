#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// The locales the backend holds reservations for, least recently used first,
// so that the oldest can be given back when the system's limit is reached.
struct AppleSpeechReservationLRU {
    // Oldest first, newest last.
    QStringList order;

    AppleSpeechReservationLRU() = default;
    // From a stored list: the first occurrence of each identifier, in order.
    explicit AppleSpeechReservationLRU(const QStringList& stored);
    bool operator==(const AppleSpeechReservationLRU&) const = default;

    // Moves the identifier's first occurrence to the newest end; appends it
    // when it is missing and `insertIfMissing` says so.
    void touch(const QString& identifier, bool insertIfMissing);
    // Every occurrence.
    void remove(const QString& identifier);
    // Keeps only what the system holds; a locale the system holds but the
    // order did not know is put at the oldest end, or at the newest when it is
    // one of the user's (`seeds`), each group in text order.
    void reconcile(const QStringList& systemReserved, const QSet<QString>& seeds);
    // The oldest entry not in `excluded`.
    std::optional<QString> firstEvictable(const QSet<QString>& excluded) const;
};

// One change of the order, as the evictor asks for it.
struct AppleSpeechReservationLRUMutation {
    enum class Kind {
        // touch, inserting when missing.
        touch,
        remove,
        // Removes every occurrence, then puts the identifier at the oldest end.
        moveToFront,
        // reconcile with `list` and no seeds.
        reconcile,
    };
    Kind kind = Kind::touch;
    QString identifier;
    QStringList list;
    bool operator==(const AppleSpeechReservationLRUMutation&) const = default;

    static AppleSpeechReservationLRUMutation touch(QString identifier) {
        return {Kind::touch, std::move(identifier), {}};
    }
    static AppleSpeechReservationLRUMutation remove(QString identifier) {
        return {Kind::remove, std::move(identifier), {}};
    }
    static AppleSpeechReservationLRUMutation moveToFront(QString identifier) {
        return {Kind::moveToFront, std::move(identifier), {}};
    }
    static AppleSpeechReservationLRUMutation reconcile(QStringList list) {
        return {Kind::reconcile, {}, std::move(list)};
    }

    void applyTo(AppleSpeechReservationLRU& lru) const;
};
