/*
 * Checks reading and unpacking of zip archives, from ready-made fixture files and from archives
 * built in memory. Opening, reading one entry and extracting everything are tested as separate
 * stages, because each reports its own errors: a bad container fails on opening, a bad checksum on
 * reading and an unsafe path on extraction. The limits given on opening also govern the later
 * reads and extractions. The extraction tests then look at the disk, since a refused archive must
 * leave nothing behind.
 */
#include "platform/files/ziparchive.h"
#include "support/zipfixturewriter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace tomekeeper;

namespace {
QString fixture(const QString &name)
{
    // TK_FIXTURES_DIR has to be a string literal supplied by the build, as it is joined with the
    // slash at compile time.
    return QStringLiteral(TK_FIXTURES_DIR "/") + name;
}

// A file that cannot be opened gives an empty array and no error of its own.
QByteArray fixtureBytes(const QString &name)
{
    QFile file(fixture(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

// Lets the error enum travel through the test table as a column. It stays outside the unnamed
// namespace because the macro must be used at global scope.
Q_DECLARE_METATYPE(ZipArchive::Error)

class TestZipArchive : public QObject {
    Q_OBJECT

private slots:
    void readsEntriesInChunks()
    {
        // Starts as an error so that None afterwards proves open() wrote the result.
        ZipArchive::Error error = ZipArchive::Error::Damaged;
        const auto archive = ZipArchive::open(fixture(QStringLiteral("plain.zip")), &error);
        QVERIFY(archive);
        QCOMPARE(error, ZipArchive::Error::None);
        // Folder entries are listed too, with their trailing slash.
        QCOMPARE(archive->entryNames(), QStringList({"a.txt", "nested/", "nested/chunky.bin", "run.sh"}));
        QVERIFY(archive->contains(QStringLiteral("nested/chunky.bin")));
        QVERIFY(!archive->contains(QStringLiteral("A.TXT")));

        QByteArray joined;
        qsizetype largest = 0;
        QCOMPARE(archive->extract(QStringLiteral("nested/chunky.bin"),
                                  [&](QByteArrayView chunk) {
                                      largest = std::max(largest, chunk.size());
                                      joined.append(chunk);
                                      return true;
                                  }),
                 ZipArchive::Error::None);
        // The entry is longer than one chunk, so the largest piece must be exactly a full chunk
        // and none may exceed it.
        QCOMPARE(largest, ZipArchive::chunkSize);
        QCOMPARE(joined.size(), 40000);
        // Byte i holds i modulo 251: byte 250 is 250, byte 251 is 0 again and the last, 39999, is
        // 90. A dropped or repeated byte shifts the pattern and shows up.
        for (qsizetype i = 0; i < joined.size(); ++i) {
            if (uchar(joined[i]) != i % 251)
                QFAIL("extracted bytes differ");
        }

        QByteArray small;
        QCOMPARE(archive->read(QStringLiteral("a.txt"), small), ZipArchive::Error::None);
        QCOMPARE(small, QByteArray("hello"));
        QByteArray none;
        QCOMPARE(archive->read(QStringLiteral("missing.txt"), none), ZipArchive::Error::NoSuchEntry);

        // The consumer may stop early; that is no error.
        int chunks = 0;
        // The first call raises chunks to 1, and 1 < 1 is false, so the consumer stops after one
        // chunk.
        QCOMPARE(archive->extract(QStringLiteral("nested/chunky.bin"), [&](QByteArrayView) { return ++chunks < 1; }),
                 ZipArchive::Error::None);
        QCOMPARE(chunks, 1);
    }

    void refusesBadArchives_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("maxEntries");
        QTest::addColumn<ZipArchive::Error>("expected");
        QTest::newRow("text") << fixtureBytes(QStringLiteral("not-a-zip.docx")) << 100
                              << ZipArchive::Error::NotAnArchive;
        QTest::newRow("empty") << QByteArray() << 100 << ZipArchive::Error::NotAnArchive;
        // A zip keeps its directory of entries at the end, so the first 400 bytes lack it and no
        // longer count as an archive.
        QTest::newRow("cut in half") << fixtureBytes(QStringLiteral("plain.zip")).first(400) << 100
                                     << ZipArchive::Error::NotAnArchive;
        // The limit of 19 lies below the number of entries in the fixture; the other rows use 100
        // so that the limit plays no part.
        QTest::newRow("too many entries")
            << fixtureBytes(QStringLiteral("many-entries.zip")) << 19 << ZipArchive::Error::TooManyEntries;
    }

    void refusesBadArchives()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, maxEntries);
        QFETCH(ZipArchive::Error, expected);
        ZipArchive::Limits limits;
        limits.maxEntries = maxEntries;
        ZipArchive::Error error = ZipArchive::Error::None;
        QVERIFY(!ZipArchive::openData(bytes, &error, limits));
        QCOMPARE(error, expected);
        QVERIFY(!ZipArchive::message(error).isEmpty());
    }

    void damagedEntryFailsItsCheck()
    {
        const auto archive = ZipArchive::open(fixture(QStringLiteral("bad-crc.docx")));
        // Opening succeeds, because the damage shows only when the entry's contents are read.
        QVERIFY(archive);
        QByteArray bytes;
        QCOMPARE(archive->read(QStringLiteral("word/document.xml"), bytes), ZipArchive::Error::Damaged);
    }

    // An entry whose headers claim 100 bytes inflates to 1 MiB: reading stops at the cap all the same.
    void inflatingPastTheCapStopsAtTheCap()
    {
        ZipArchive::Limits limits;
        limits.maxEntrySize = 64 * 1024;
        const auto archive = ZipArchive::openData(fixtureBytes(QStringLiteral("lying-size.zip")), nullptr, limits);
        QVERIFY(archive);
        qint64 handed = 0;
        QCOMPARE(archive->extract(QStringLiteral("zeros.bin"),
                                  [&](QByteArrayView chunk) {
                                      handed += chunk.size();
                                      return true;
                                  }),
                 ZipArchive::Error::TooLarge);
        // Chunks may already have been handed over when TooLarge is returned, so a consumer has to
        // discard what it got. Their sum never passes the 65536-byte cap.
        QVERIFY(handed <= limits.maxEntrySize);

        // Within the cap it reads completely, past its lying header.
        const auto roomy = ZipArchive::openData(fixtureBytes(QStringLiteral("lying-size.zip")));
        QByteArray bytes;
        QCOMPARE(roomy->read(QStringLiteral("zeros.bin"), bytes), ZipArchive::Error::None);
        QCOMPARE(bytes.size(), 1 << 20);
    }

    void extractsIntoAFolder()
    {
        QTemporaryDir folder;
        const auto archive = ZipArchive::open(fixture(QStringLiteral("plain.zip")));
        QCOMPARE(archive->extractAll(folder.path()), ZipArchive::Error::None);
        QFile small(folder.filePath(QStringLiteral("a.txt")));
        QVERIFY(small.open(QIODevice::ReadOnly));
        QCOMPARE(small.readAll(), QByteArray("hello"));
        QCOMPARE(QFileInfo(folder.filePath(QStringLiteral("nested/chunky.bin"))).size(), 40000);
        // The executable permission is carried over from the archive, and a.txt shows that it is
        // not given to every file.
        QVERIFY(QFileInfo(folder.filePath(QStringLiteral("run.sh"))).isExecutable());
        QVERIFY(!QFileInfo(folder.filePath(QStringLiteral("a.txt"))).isExecutable());
    }

    // Sixteen entries under the entry cap that together declare more than the total: refused unwritten.
    void declaredSizesPastTheTotalWriteNothing()
    {
        // Sixteen parts of 64 KiB make 1 MiB. Each is below the 128 KiB entry cap, so only the 512
        // KiB total can refuse them.
        ZipFixtureWriter writer;
        for (int i = 0; i < 16; ++i)
            writer.add(QStringLiteral("part%1.bin").arg(i), QByteArray(64 * 1024, '\0'));
        ZipArchive::Limits limits;
        limits.maxEntrySize = 128 * 1024;
        limits.maxTotalSize = 512 * 1024;
        const auto archive = ZipArchive::openData(writer.bytes(), nullptr, limits);
        QVERIFY(archive);
        QTemporaryDir folder;
        QCOMPARE(archive->extractAll(folder.path()), ZipArchive::Error::TooLarge);
        QVERIFY(QDir(folder.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));

        // Exactly the declared sum, 1048576 bytes: a total equal to the limit is still accepted.
        limits.maxTotalSize = 16 * 64 * 1024;
        const auto roomy = ZipArchive::openData(writer.bytes(), nullptr, limits);
        QCOMPARE(roomy->extractAll(folder.path()), ZipArchive::Error::None);
    }

    void neverWritesOutsideTheFolder_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("parent") << QStringLiteral("unsafe-parent.zip");
        QTest::newRow("nested parent") << QStringLiteral("unsafe-nested-parent.zip");
        QTest::newRow("absolute") << QStringLiteral("unsafe-absolute.zip");
        QTest::newRow("backslash") << QStringLiteral("unsafe-backslash.zip");
        QTest::newRow("link entry") << QStringLiteral("unsafe-link.zip");
    }

    void neverWritesOutsideTheFolder()
    {
        QFETCH(QString, name);
        QTemporaryDir outer;
        // The target sits one level down, so that an entry climbing out with ".." lands in the
        // outer folder, where the listing below would show it.
        const QString inner = outer.filePath(QStringLiteral("inner"));
        QVERIFY(QDir().mkdir(inner));
        const auto archive = ZipArchive::open(fixture(name));
        // An unsafe name does not stop the archive from opening; the refusal comes from
        // extractAll().
        QVERIFY(archive);
        QCOMPARE(archive->extractAll(inner), ZipArchive::Error::UnsafePath);
        // Nothing at all is written, not even the harmless entries before the bad one.
        QVERIFY(QDir(inner).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
        QCOMPARE(QDir(outer.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList({"inner"}));
        // An absolute path would bypass both temporary folders, so this place is checked by
        // itself. A file left there by something else would fail every row.
        QVERIFY(!QFileInfo::exists(QStringLiteral("/tmp/evil.txt")));
    }

    void doesNotFollowLinksInTheFolder()
    {
        QTemporaryDir outer;
        const QString inner = outer.filePath(QStringLiteral("inner"));
        const QString elsewhere = outer.filePath(QStringLiteral("elsewhere"));
        QVERIFY(QDir().mkdir(inner) && QDir().mkdir(elsewhere));
        // The link takes the name of a folder in the archive: following it would put
        // nested/chunky.bin into elsewhere.
        QVERIFY(QFile::link(elsewhere, inner + QStringLiteral("/nested")));
        const auto archive = ZipArchive::open(fixture(QStringLiteral("plain.zip")));
        // Which error comes back is left open; what matters is that extraction fails and the
        // link's target stays empty.
        QVERIFY(archive->extractAll(inner) != ZipArchive::Error::None);
        QVERIFY(QDir(elsewhere).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestZipArchive)
#include "tst_ziparchive.moc"
