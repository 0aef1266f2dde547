#pragma once

#include <QAbstractListModel>

#include <vector>

// A list model whose rows live in a vector and change in runs, so that the
// views hear of ranges rather than of single rows. GUI thread.
class RowRunListModel : public QAbstractListModel {
protected:
    using QAbstractListModel::QAbstractListModel;

    // Removes the rows `keeps` rejects, one run of neighbours at a time from
    // the end, so that the rows before a run keep their places. `leaving`
    // sees each row just before it goes.
    template <typename Row, typename Keeps, typename Leaving>
    void removeRowsInRuns(std::vector<Row>& rows, Keeps keeps, Leaving leaving) {
        for (int last = static_cast<int>(rows.size()) - 1; last >= 0;) {
            if (keeps(rows[static_cast<std::size_t>(last)])) {
                --last;
                continue;
            }
            int first = last;
            while (first > 0 && !keeps(rows[static_cast<std::size_t>(first - 1)]))
                --first;
            beginRemoveRows({}, first, last);
            for (int row = first; row <= last; ++row)
                leaving(rows[static_cast<std::size_t>(row)]);
            rows.erase(rows.begin() + first, rows.begin() + last + 1);
            endRemoveRows();
            last = first - 1;
        }
    }
};
