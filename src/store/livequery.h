#pragma once

#include "store/changeset.h"
#include "store/fetchdescriptor.h"
#include "store/modelcontext.h"

#include <QObject>

#include <vector>

namespace tomekeeper {

// Results of one fetch kept up to date: re-evaluated in the turn after records of its type (or their
// dependents) change, so lists redraw at once.
class LiveQueryBase : public QObject {
    Q_OBJECT

public:
    ModelContext &context() const { return m_context; }
    const std::vector<Record *> &records() const { return m_records; }
    qsizetype size() const { return qsizetype(m_records.size()); }

signals:
    void resultsChanged(const tomekeeper::ChangeSet &changes);

protected:
    LiveQueryBase(ModelContext &context, const EntityDescription &entity, QObject *parent);
    virtual std::vector<Record *> evaluate() const = 0;
    // Re-runs the fetch now, as after a change of the query itself (a new search text).
    void refresh();

private:
    void contextChanged(const ChangeSet &changes);

    ModelContext &m_context;
    const EntityDescription &m_entity;
    std::vector<Record *> m_records;
};

template <class T> class LiveQuery : public LiveQueryBase {
public:
    explicit LiveQuery(ModelContext &context, FetchDescriptor<T> descriptor = {}, QObject *parent = nullptr)
        : LiveQueryBase(context, T::entityDescription(), parent)
        , m_descriptor(std::move(descriptor))
    {
        refresh();
    }

    T *at(qsizetype index) const { return static_cast<T *>(records()[size_t(index)]); }
    std::vector<T *> results() const
    {
        std::vector<T *> typed;
        typed.reserve(records().size());
        for (Record *record : records())
            typed.push_back(static_cast<T *>(record));
        return typed;
    }

    const FetchDescriptor<T> &descriptor() const { return m_descriptor; }
    void setDescriptor(FetchDescriptor<T> descriptor)
    {
        m_descriptor = std::move(descriptor);
        refresh();
    }

protected:
    std::vector<Record *> evaluate() const override
    {
        std::vector<T *> typed = context().fetch(m_descriptor);
        return std::vector<Record *>(typed.begin(), typed.end());
    }

private:
    FetchDescriptor<T> m_descriptor;
};

} // namespace tomekeeper
