#include "services/imports/coverimagefile.h"

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

using namespace tomekeeper;

namespace {

QByteArray png(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A PNG header that claims enormous dimensions; decoding it for real would need gigabytes.
QByteArray hugePngHeader()
{
    QByteArray bytes = png(1, 1);
    // IHDR width and height live at offsets 16 and 20; the CRC that follows is no longer right, which
    // the size check must not need to see.
    const char big[4] = {0x00, 0x01, 0x00, 0x00}; // 65536
    bytes.replace(16, 4, big, 4);
    bytes.replace(20, 4, big, 4);
    return bytes;
}

} // namespace

class TestCoverImageFile : public QObject {
    Q_OBJECT

private slots:
    void read_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("padTo"); // grow the file to this size with trailing bytes (0: as is)
        QTest::addColumn<int>("error"); // -1: accepted
        QTest::newRow("small png") << png(40, 60) << 0 << -1;
        QTest::newRow("exactly 12 MB") << png(40, 60) << int(CoverImageFile::maximumBytes) << -1;
        QTest::newRow("one byte over") << png(40, 60) << int(CoverImageFile::maximumBytes + 1)
                                       << int(CoverImageFile::Error::TooLarge);
        QTest::newRow("not an image") << QByteArray("just some text") << 0 << int(CoverImageFile::Error::NotAnImage);
        QTest::newRow("enormous dimensions") << hugePngHeader() << 0 << int(CoverImageFile::Error::NotAnImage);
    }
    void read()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, padTo);
        QFETCH(int, error);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("cover.img"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        if (padTo > bytes.size())
            file.write(QByteArray(padTo - bytes.size(), '\0')); // PNG readers stop at IEND
        file.close();

        const auto result = CoverImageFile::read(path);
        if (error < 0) {
            QVERIFY(std::holds_alternative<QByteArray>(result));
            QFile reread(path);
            QVERIFY(reread.open(QIODevice::ReadOnly));
            QCOMPARE(std::get<QByteArray>(result), reread.readAll()); // stored byte for byte
        } else {
            QVERIFY(std::holds_alternative<CoverImageFile::Error>(result));
            QCOMPARE(int(std::get<CoverImageFile::Error>(result)), error);
        }
    }

    void missingFileIsUnreadable()
    {
        const auto result = CoverImageFile::read(QStringLiteral("/nonexistent/cover.png"));
        QCOMPARE(std::get<CoverImageFile::Error>(result), CoverImageFile::Error::Unreadable);
        QCOMPARE(CoverImageFile::message(CoverImageFile::Error::TooLarge),
                 QStringLiteral("Choose an image smaller than 12 MB."));
    }
};

QTEST_GUILESS_MAIN(TestCoverImageFile)
#include "tst_coverimagefile.moc"
