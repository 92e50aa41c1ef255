/*
 * Keeps its own copy of a live query's result and reports the difference when the query announces
 * a change. apply removes the rows that are gone, then inserts the new ones in place, or appends
 * and reorders when the remaining rows changed order, and lastly marks rows for redrawing. The
 * copy is needed because Qt expects the row count to change only between the begin and end calls,
 * while the query already holds its new result.
 */
#include "store/recordlistmodel.h"

#include <QSet>

namespace tomekeeper {

RecordListModel::RecordListModel(LiveQueryBase &query, QObject *parent)
    : QAbstractListModel(parent)
    , m_query(query)
    , m_rows(query.records())
{
    connect(&query, &LiveQueryBase::resultsChanged, this, &RecordListModel::apply);
}

int RecordListModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent asks for the children of a row, and a list has none.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant RecordListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    return recordData(*m_rows[size_t(index.row())], role);
}

Record *RecordListModel::recordAt(int row) const
{
    return row >= 0 && row < int(m_rows.size()) ? m_rows[size_t(row)] : nullptr;
}

int RecordListModel::rowOf(const Record *record) const
{
    // The lookup table is built on the first call after a structural change, so that a run of
    // lookups costs one pass over the rows.
    if (!m_rowIndexValid) {
        m_rowIndex.clear();
        m_rowIndex.reserve(qsizetype(m_rows.size()));
        for (int i = 0; i < int(m_rows.size()); ++i)
            m_rowIndex.insert(m_rows[size_t(i)], i);
        m_rowIndexValid = true;
    }
    return m_rowIndex.value(record, -1);
}

void RecordListModel::apply(const ChangeSet &changes)
{
    const std::vector<Record *> &target = m_query.records();
    const bool structureChanged = m_rows != target;
    if (structureChanged) {
        m_rowIndexValid = false;
        const QSet<Record *> wanted(target.begin(), target.end());

        // Removals, as contiguous runs from the end so earlier row numbers stay valid.
        for (int last = int(m_rows.size()) - 1; last >= 0;) {
            if (wanted.contains(m_rows[size_t(last)])) {
                --last;
                continue;
            }
            // For example, with rows A B C D and a target of A D, the scan keeps D, finds C at 2,
            // extends first down to 1 and removes rows 1 to 2 in one step.
            int first = last;
            while (first > 0 && !wanted.contains(m_rows[size_t(first - 1)]))
                --first;
            beginRemoveRows({}, first, last);
            m_rows.erase(m_rows.begin() + first, m_rows.begin() + last + 1);
            endRemoveRows();
            last = first - 1;
        }

        // When the remaining rows keep their relative order, insert the new ones where they belong.
        const QSet<Record *> present(m_rows.begin(), m_rows.end());
        // Both lists are walked together, skipping new records in target. With rows A B and target
        // B A, B turns up where A is expected and is already present, so the order has changed.
        bool inOrder = true;
        for (size_t i = 0, j = 0; i < m_rows.size(); ++j) {
            if (j == target.size()) {
                inOrder = false;
                break;
            }
            if (target[j] == m_rows[i])
                ++i;
            else if (present.contains(target[j])) {
                inOrder = false;
                break;
            }
        }
        if (inOrder) {
            for (size_t i = 0; i < target.size();) {
                if (i < m_rows.size() && m_rows[i] == target[i]) {
                    ++i;
                    continue;
                }
                // With rows A D and target A B C D, i stops at 1 and end runs to 3, so B and C go
                // in as rows 1 to 2.
                size_t end = i;
                while (end < target.size() && !present.contains(target[end]))
                    ++end;
                beginInsertRows({}, int(i), int(end) - 1);
                m_rows.insert(m_rows.begin() + qsizetype(i), target.begin() + qsizetype(i),
                              target.begin() + qsizetype(end));
                endInsertRows();
                i = end;
            }
        } else {
            // New records are appended first, so that the layout change below only has to reorder
            // rows that are already there.
            std::vector<Record *> added;
            for (Record *record : target) {
                if (!present.contains(record))
                    added.push_back(record);
            }
            if (!added.empty()) {
                beginInsertRows({}, int(m_rows.size()), int(m_rows.size() + added.size()) - 1);
                m_rows.insert(m_rows.end(), added.begin(), added.end());
                endInsertRows();
            }
            emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
            QHash<const Record *, int> newRow;
            newRow.reserve(qsizetype(target.size()));
            for (int i = 0; i < int(target.size()); ++i)
                newRow.insert(target[size_t(i)], i);
            // Taken after layoutAboutToBeChanged, because views may create persistent indexes in
            // answer to it, and before m_rows is replaced, because the old rows tell which record
            // each index meant.
            const QModelIndexList before = persistentIndexList();
            QModelIndexList after;
            after.reserve(before.size());
            for (const QModelIndex &index : before)
                after << this->index(newRow.value(m_rows[size_t(index.row())]), index.column());
            m_rows = target;
            changePersistentIndexList(before, after);
            emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
        }
    }

    if (m_rows.empty())
        return;
    if (changes.reset || structureChanged) {
        // Rows may show values derived from other records; redraw them all.
        emit dataChanged(index(0), index(int(m_rows.size()) - 1));
        return;
    }
    // One range covers all updated rows: changes in rows 2 and 7 are announced as 2 to 7.
    int first = -1;
    int last = -1;
    for (Record *record : changes.updated) {
        const int row = rowOf(record);
        if (row < 0)
            continue;
        first = first < 0 ? row : std::min(first, row);
        last = std::max(last, row);
    }
    if (first >= 0)
        emit dataChanged(index(first), index(last));
}

} // namespace tomekeeper
