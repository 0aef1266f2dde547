#pragma once

#include <QMetaObject>
#include <QQuickItem>
#include <QSet>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <utility>

// A ListView's rows as a test sees them, in the list's content along its
// orientation: which it holds around its view, where they lie, and whether
// they had their size as the list made them. Qt 6.4's ListView, filling its
// cache before the view, makes the row before while the first row's start
// lies after the cache's edge, but drops a row whose end lies before that
// edge: rows with a gap between them, whose size changes once the list has
// placed them, keep it laying itself out for ever. A list's rows therefore
// lie edge to edge (`gaps`) and have their size as they are made
// (`rowsNotAsMade`).
class ListViewRows {
public:
    explicit ListViewRows(QQuickItem* list) : m_list(list) {}

    struct Row {
        double start;
        double end;
    };

    int count() const { return m_list->property("count").toInt(); }
    bool horizontal() const { return m_list->property("orientation").toInt() == Qt::Horizontal; }
    double position() const { return m_list->property(horizontal() ? "contentX" : "contentY").toDouble(); }
    void setPosition(double at) const { m_list->setProperty(horizontal() ? "contentX" : "contentY", at); }
    double viewSize() const { return horizontal() ? m_list->width() : m_list->height(); }

    // Moves the list to its end, margin included, and true once it rests
    // there: the end Qt 6.4 finds for positionViewAtEnd() comes from rows it
    // has not made yet, so the list's extent is asked again once they are.
    bool moveToTheEnd(const std::function<void()>& settle) const {
        QMetaObject::invokeMethod(m_list, "positionViewAtEnd");
        settle();
        return restAt([this] { return endPosition(); }, settle);
    }
    bool moveToTheStart(const std::function<void()>& settle) const {
        return restAt([this] { return startPosition(); }, settle);
    }
    // Moves the list to `target` until it stands there once `settle` has
    // laid it out; false if it never does. Rows of unequal size that a move
    // makes, or makes at their size a turn later (the ones of the cache come
    // from an incubator that works by the clock), change the list's guess of
    // where it starts and ends, so `target` is asked again after each move.
    bool restAt(const std::function<double()>& target, const std::function<void()>& settle) const {
        for (int move = 0; move < kMovesToRest; ++move) {
            if (std::abs(position() - target()) < 0.5)
                return true;
            setPosition(target());
            settle();
        }
        return std::abs(position() - target()) < 0.5;
    }
    // Where the list stands at its start and at its end, margins included,
    // as it knows its extent now.
    double startPosition() const {
        return m_list->property(horizontal() ? "originX" : "originY").toDouble() -
               m_list->property(horizontal() ? "leftMargin" : "topMargin").toDouble();
    }
    double endPosition() const {
        const char* origin = horizontal() ? "originX" : "originY";
        const char* extent = horizontal() ? "contentWidth" : "contentHeight";
        const char* margin = horizontal() ? "rightMargin" : "bottomMargin";
        return m_list->property(origin).toDouble() + m_list->property(extent).toDouble()
               + m_list->property(margin).toDouble() - viewSize();
    }

    // The list's row of that index while it holds one.
    std::optional<Row> row(int index) const {
        QQuickItem* made = nullptr;
        QMetaObject::invokeMethod(m_list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, made), Q_ARG(int, index));
        if (!made)
            return std::nullopt;
        return horizontal() ? Row{made->x(), made->x() + made->width()} : Row{made->y(), made->y() + made->height()};
    }
    // The first and the last index of the rows the list holds around the
    // middle of its view.
    std::optional<std::pair<int, int>> held() const {
        int inView = -1;
        const double middle = position() + viewSize() / 2;
        if (horizontal())
            QMetaObject::invokeMethod(m_list, "indexAt", Q_RETURN_ARG(int, inView), Q_ARG(qreal, middle),
                                      Q_ARG(qreal, m_list->height() / 2));
        else
            QMetaObject::invokeMethod(m_list, "indexAt", Q_RETURN_ARG(int, inView), Q_ARG(qreal, m_list->width() / 2),
                                      Q_ARG(qreal, middle));
        if (inView < 0 || !row(inView))
            return std::nullopt;
        int first = inView;
        while (first > 0 && row(first - 1))
            --first;
        int last = inView;
        while (last + 1 < count() && row(last + 1))
            ++last;
        return std::pair{first, last};
    }

    // Each pair of held rows that does not lie edge to edge, named.
    QStringList gaps() const {
        QStringList found;
        const std::optional<std::pair<int, int>> rows = held();
        if (!rows)
            return {QStringLiteral("no rows held")};
        for (int index = rows->first; index < rows->second; ++index) {
            const double end = row(index)->end;
            const double next = row(index + 1)->start;
            if (end != next)
                found.append(QStringLiteral("row %1 ends at %2, the next starts at %3").arg(index).arg(end).arg(next));
        }
        return found;
    }

    // Pages through the list from where it is, half a view's length at a
    // time, up to `pages` times or its end: the rows each page made (within the move, as the
    // list makes the rows it shows) against themselves once `settle` has
    // laid everything out. Each row whose size changed is named.
    QStringList rowsNotAsMade(const std::function<void()>& settle, int pages = 24) const {
        QStringList found;
        // Half a view: a longer move has the list guess where its rows lie
        // rather than make them from the ones it holds.
        const double step = viewSize() / 2;
        for (int page = 1; page <= pages && !m_list->property(horizontal() ? "atXEnd" : "atYEnd").toBool(); ++page) {
            QSet<int> before;
            for (int index = 0; index < count(); ++index) {
                if (row(index))
                    before.insert(index);
            }
            setPosition(std::min(position() + step, endPosition()));
            QList<std::pair<int, double>> made;
            for (int index = 0; index < count(); ++index) {
                if (const std::optional<Row> now = row(index); now && !before.contains(index))
                    made.append({index, now->end - now->start});
            }
            settle();
            for (const auto& [index, asMade] : made) {
                const std::optional<Row> now = row(index);
                if (now && now->end - now->start != asMade)
                    found.append(QStringLiteral("row %1 made %2 long, then %3").arg(index).arg(asMade).arg(
                        now->end - now->start));
            }
        }
        return found;
    }

private:
    // A bound on the moves, not a time: each move makes the rows of one view.
    static constexpr int kMovesToRest = 20;
    QQuickItem* m_list;
};
