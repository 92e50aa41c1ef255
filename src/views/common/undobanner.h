#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>

namespace tomekeeper {

class Record;

// The "Returned …" banner with its Undo button after a return. It shows the last returned item and
// goes when that item's own timer runs out or Undo is pressed; a timer of an earlier return clears the
// banner only if the banner still shows that same record from that same return.
class UndoBanner : public QObject {
    Q_OBJECT

public:
    explicit UndoBanner(std::chrono::milliseconds lifetime, QObject *parent = nullptr);

    Record *item() const { return m_item; }
    void show(Record *item);
    void clear();

signals:
    void changed();

private:
    std::chrono::milliseconds m_lifetime;
    Record *m_item = nullptr;
    quint64 m_showings = 0;
};

} // namespace tomekeeper
