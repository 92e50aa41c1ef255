#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <vector>

class QIODevice;

namespace tomekeeper {

// Writes pretty-printed JSON straight to a device, so a document never has to exist in memory as a whole.
// The caller writes members in the order they should appear; nothing is checked beyond nesting.
class JsonStreamWriter {
public:
    explicit JsonStreamWriter(QIODevice &device);
    ~JsonStreamWriter();

    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    // The next value belongs to this member of the current object.
    void key(QLatin1StringView name);

    void value(const QString &text);
    void value(qint64 number);
    void value(bool flag);
    // A string of characters that need no escaping (base64 text, dates).
    void asciiValue(QByteArrayView text);
    // Bytes as a string of base64 text (standard alphabet, padded), encoded straight into the output so that
    // megabytes of image data need no second copy.
    void base64Value(QByteArrayView bytes);

    // Writes what is buffered; false once any write has failed.
    bool flush();
    bool ok() const { return m_ok; }

private:
    void beforeValue();
    void newline(qsizetype depth);
    void writeEscaped(const QString &text);
    void spill();

    QIODevice &m_device;
    QByteArray m_buffer;
    std::vector<qsizetype> m_counts; // members or elements so far, per open container
    bool m_afterKey = false;
    bool m_ok = true;
};

} // namespace tomekeeper
