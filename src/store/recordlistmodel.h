#pragma once

#include "store/livequery.h"

#include <QAbstractListModel>
#include <QHash>

#include <functional>

namespace tomekeeper {

// A list model over a live query. It turns each new result into the smallest row changes it can
// (removals, insertions, else a layout change) so that views keep their selection and scroll position.
class RecordListModel : public QAbstractListModel {
    Q_OBJECT

public:
    explicit RecordListModel(LiveQueryBase &query, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    Record *recordAt(int row) const;
    // -1 when the record is not listed.
    int rowOf(const Record *record) const;

protected:
    virtual QVariant recordData(Record &record, int role) const = 0;

private:
    void apply(const ChangeSet &changes);

    LiveQueryBase &m_query;
    std::vector<Record *> m_rows;
    mutable QHash<const Record *, int> m_rowIndex;
    mutable bool m_rowIndexValid = false;
};

template <class T> class LiveQueryModel : public RecordListModel {
public:
    using DataFunction = std::function<QVariant(const T &, int role)>;

    LiveQueryModel(LiveQueryBase &query, DataFunction data, QObject *parent = nullptr)
        : RecordListModel(query, parent)
        , m_data(std::move(data))
    {
    }

    T *itemAt(int row) const { return static_cast<T *>(recordAt(row)); }

protected:
    QVariant recordData(Record &record, int role) const override { return m_data(static_cast<T &>(record), role); }

private:
    DataFunction m_data;
};

} // namespace tomekeeper
