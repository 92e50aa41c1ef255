/*
 * Checks that the ledger remembers which cover hash was uploaded for which book, in one file per
 * account, and that a file it cannot use counts as nothing uploaded.
 */
#include "services/cloud/coveruploadledger.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace tomekeeper;

// The hashes of uploaded covers, kept per account between runs.
class TestCoverUploadLedger : public QObject {
    Q_OBJECT

private slots:
    void keepsHashesPerAccountAcrossRuns()
    {
        QTemporaryDir folder;
        const QUuid ann = QUuid::createUuid();
        const QUuid book = QUuid::createUuid();
        const QByteArray hash = CoverUploadLedger::hash("cover");
        {
            // The inner scope ends this ledger before new ones are opened on the folder, so their
            // answers come from the saved file.
            CoverUploadLedger ledger(folder.path(), ann);
            QVERIFY(!ledger.isUploaded(book, hash));
            ledger.record(book, hash);
            QVERIFY(ledger.save());
        }
        QVERIFY(CoverUploadLedger(folder.path(), ann).isUploaded(book, hash));
        // A changed cover has another hash and must be sent again, although the book is known.
        QVERIFY(!CoverUploadLedger(folder.path(), ann).isUploaded(book, CoverUploadLedger::hash("another cover")));
        // Another account on this computer has uploaded nothing.
        QVERIFY(!CoverUploadLedger(folder.path(), QUuid::createUuid()).isUploaded(book, hash));
    }

    void anUnreadableFileMeansEveryCoverIsSentAgain()
    {
        QTemporaryDir folder;
        const QUuid ann = QUuid::createUuid();
        // Must be the very name the ledger opens for this account, or the test would pass without
        // reading the file.
        QFile file(QDir(folder.path()).filePath(ann.toString(QUuid::WithoutBraces) + QStringLiteral(".json")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // One entry has a bad key, the other a good key with a value that is no hash.
        file.write(R"({"not a uuid":"00","11111111-1111-1111-1111-111111111111":"short"})");
        file.close();
        CoverUploadLedger ledger(folder.path(), ann);
        QVERIFY(!ledger.isUploaded(QUuid::fromString(QStringLiteral("11111111-1111-1111-1111-111111111111")),
                                   CoverUploadLedger::hash("x")));
    }
};

QTEST_GUILESS_MAIN(TestCoverUploadLedger)
#include "tst_coveruploadledger.moc"
