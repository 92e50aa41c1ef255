/*
 * Sends made-up drag, mouse, key and hover events to a drop zone and compares what its callbacks
 * hand back, gathered in a Received. The drop tests share one path: mime() builds the data,
 * dragAndDrop() sends the enter and the drop, and settle() lets decoding and delivery finish
 * before anything is compared. That order matters because the zone hands nothing on during the
 * drop itself. The files named in the drags are written once by initTestCase() and only read
 * afterwards. The callbacks refer to the test's own Received, so it has to outlive the zone.
 */
#include "platform/desktop/preferences.h"
#include "views/addbooks/dropzone.h"

#include <QAccessible>
#include <QBuffer>
#include <QImageWriter>
#include <QMimeData>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>

#include <memory>

using namespace tomekeeper;

namespace {

// Encodes in memory, so a drag can carry image bytes with no file behind them. The same bytes also
// become the picture files of initTestCase().
QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, format).write(image);
    return bytes;
}

// The tests recognise this picture by its size alone, 40 by 30, which JPEG keeps while it may
// shift the colours.
QImage photo()
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    return image;
}

// What the zone handed on.
struct Received {
    // Bare file names, so the expected values need not know the temporary folder.
    QStringList documents;
    QList<QImage> images;
    int choices = 0;
};

// Lets every decode on the pool finish and every delivery arrive: a finished decode tells its watcher
// with one event, which hands the image on with another.
void settle()
{
    // Comes before the event rounds: a decode still running would post its event after they are
    // over, and the image would be missed.
    QThreadPool::globalInstance()->waitForDone();
    // The two events follow one another, so two rounds reach the end of the chain and the third is
    // to spare.
    for (int turn = 0; turn < 3; ++turn)
        QCoreApplication::sendPostedEvents();
}

// Sends the event straight to the widget, so no real drag, pointer or visible window is needed.
// The result is whether the zone would take the data.
bool dragEnter(QWidget &zone, QMimeData &mime)
{
    QDragEnterEvent enter(zone.rect().center(), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&zone, &enter);
    return enter.isAccepted();
}

// A whole drag: in over the zone, then dropped. True when the drop was taken.
bool dragAndDrop(QWidget &zone, QMimeData &mime)
{
    // A refused enter ends the drag here, as in a real one, where a widget that did not accept the
    // enter gets no drop.
    if (!dragEnter(zone, mime))
        return false;
    QDropEvent drop(QPointF(zone.rect().center()), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton,
                    Qt::NoModifier);
    QCoreApplication::sendEvent(&zone, &drop);
    // The drop has to end as a copy. Move is offered too, and choosing it would tell the source
    // that it may remove its original.
    return drop.isAccepted() && drop.dropAction() == Qt::CopyAction;
}

} // namespace

// The helpers stand outside the slots section because QtTest would run a private slot without
// arguments as a test.
class TestDropZone : public QObject {
    Q_OBJECT

    QTemporaryDir m_folder;
    // Made in initTestCase() in a file of the temporary folder and shared by all zones, so it must
    // exist before makeZone() is called.
    std::unique_ptr<Preferences> m_preferences;

    QString path(const QString &name) const { return m_folder.filePath(name); }

    // The file closes when it goes out of scope, so the content is on disk when this returns.
    void write(const QString &name, const QByteArray &content)
    {
        QFile file(path(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    // Builds a zone whose callbacks write into the caller's Received, which must therefore be
    // declared before the zone. A false flag leaves that callback empty, which is how a zone is
    // told that it has no use for book lists or no chooser.
    std::unique_ptr<DropZone> makeZone(Received &received, bool withDocument, bool withChoose = true)
    {
        DropZone::DocumentCallback onDocument;
        if (withDocument)
            onDocument = [&received](const QString &file) { received.documents << QFileInfo(file).fileName(); };
        std::function<void()> onChoose;
        if (withChoose)
            onChoose = [&received] { ++received.choices; };
        auto zone = std::make_unique<DropZone>(
            *m_preferences, [&received](const QImage &image) { received.images << image; }, onDocument, onChoose);
        // The zone is often never shown, so it gets its size here. The events aim at its centre,
        // (179, 82) for this size.
        zone->resize(360, 165);
        return zone;
    }

    // The drags the tests use, by name: "files:" and file names, or a kind of image data.
    std::unique_ptr<QMimeData> mime(const QString &kind) const
    {
        // A name that matches no branch gives data with nothing in it, which the "nothing" row
        // relies on.
        auto data = std::make_unique<QMimeData>();
        if (kind.startsWith(QLatin1String("files:"))) {
            QList<QUrl> urls;
            // "files:" has six characters, so "files:shelf.png,LIST.TXT" leaves two names, which
            // become two local URLs in that order.
            for (const QString &name : kind.mid(6).split(QLatin1Char(',')))
                urls << QUrl::fromLocalFile(path(name));
            data->setUrls(urls);
        } else if (kind == QLatin1String("decoded image")) {
            // A ready QImage and not encoded bytes, so this drag differs from the PNG and JPEG
            // ones below although the picture is the same.
            data->setImageData(photo());
        } else if (kind == QLatin1String("png bytes")) {
            data->setData(QStringLiteral("image/png"), encoded(photo(), "PNG"));
        } else if (kind == QLatin1String("jpeg bytes")) {
            data->setData(QStringLiteral("image/jpeg"), encoded(photo(), "JPEG"));
        } else if (kind == QLatin1String("png type, no picture")) {
            data->setData(QStringLiteral("image/png"), "not a picture");
        } else if (kind == QLatin1String("web link with png bytes")) {
            data->setUrls({QUrl(QStringLiteral("https://example.org/shelf.png"))});
            data->setData(QStringLiteral("image/png"), encoded(photo(), "PNG"));
        } else if (kind == QLatin1String("web link")) {
            data->setUrls({QUrl(QStringLiteral("https://example.org/shelf.png"))});
        } else if (kind == QLatin1String("text")) {
            data->setText(QStringLiteral("Dune"));
        } else if (kind == QLatin1String("unreadable image type")) {
            data->setData(QStringLiteral("image/x-quillory-unknown"), "abc");
        }
        return data;
    }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_folder.isValid());
        m_preferences = Preferences::inFile(path(QStringLiteral("settings.ini")));
        const QByteArray png = encoded(photo(), "PNG");
        // The same PNG bytes go under three names, which separates the name from the content:
        // shelf.dat has to be recognised by what is in it, while photo.txt counts as a list
        // because of its extension. The .DOCX and .Xlsx files hold plain text, enough for a zone
        // that passes them on by name.
        write(QStringLiteral("shelf.png"), png);
        write(QStringLiteral("shelf.dat"), png);
        write(QStringLiteral("photo.txt"), png);
        write(QStringLiteral("LIST.TXT"), "Dune\nEmma\n");
        write(QStringLiteral("Books.DOCX"), "the extension alone decides");
        write(QStringLiteral("stock.Xlsx"), "the extension alone decides");
        write(QStringLiteral("books.csv"), "title,author\nDune,Frank Herbert\n");
    }

    // Only the path text is judged, so none of these files has to exist.
    void bookListsAreKnownByExtension_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("bookList");
        QTest::newRow("txt") << "/home/a/books.txt" << true;
        QTest::newRow("TXT") << "/home/a/BOOKS.TXT" << true;
        QTest::newRow("Docx") << "Lent Books.Docx" << true;
        QTest::newRow("xlsx") << "/tmp/list.xlsx" << true;
        QTest::newRow("csv") << "/tmp/list.csv" << false;
        QTest::newRow("doc") << "/tmp/list.doc" << false;
        // The extension is what follows the last dot of the file name: zip here, and none in the
        // next two rows, where the dot belongs to a folder or is absent.
        QTest::newRow("only the last extension") << "/tmp/list.txt.zip" << false;
        QTest::newRow("dotted folder") << "/tmp/books.txt/shelf" << false;
        QTest::newRow("no extension") << "/tmp/txt" << false;
    }
    void bookListsAreKnownByExtension()
    {
        QFETCH(QString, path);
        QFETCH(bool, bookList);
        QCOMPARE(DropZone::isBookListPath(path), bookList);
    }

    void droppedFilesGoWhereTheirExtensionSays_data()
    {
        QTest::addColumn<QString>("drag");
        QTest::addColumn<bool>("withDocument");
        QTest::addColumn<QStringList>("documents");
        QTest::addColumn<int>("images");
        const QStringList none;
        QTest::newRow("png") << "files:shelf.png" << true << none << 1;
        // No picture extension is needed: a file that is not a book list is decoded by its
        // content.
        QTest::newRow("png named .dat") << "files:shelf.dat" << true << none << 1;
        QTest::newRow("TXT in capitals") << "files:LIST.TXT" << true << QStringList{"LIST.TXT"} << 0;
        QTest::newRow("DOCX in capitals") << "files:Books.DOCX" << true << QStringList{"Books.DOCX"} << 0;
        QTest::newRow("Xlsx") << "files:stock.Xlsx" << true << QStringList{"stock.Xlsx"} << 0;
        QTest::newRow("txt holding a png is a list") << "files:photo.txt" << true << QStringList{"photo.txt"} << 0;
        // The drop is still accepted here and for the missing file, since the test demands that of
        // all its rows. The failed decode shows only in that nothing arrives.
        QTest::newRow("csv that is no image") << "files:books.csv" << true << none << 0;
        QTest::newRow("missing file") << "files:gone.png" << true << none << 0;
        // Only the first file counts. In this row the list in second place and the other picture
        // in third are ignored, giving one image and no document.
        QTest::newRow("first of three is a photo") << "files:shelf.png,LIST.TXT,shelf.dat" << true << none << 1;
        QTest::newRow("first of three is a list")
            << "files:LIST.TXT,shelf.png,Books.DOCX" << true << QStringList{"LIST.TXT"} << 0;
        QTest::newRow("first of three is neither") << "files:books.csv,shelf.png,LIST.TXT" << true << none << 0;
        // Without a document callback the .txt extension loses its meaning, so the same file that
        // was a list above is now decoded and arrives as an image.
        QTest::newRow("no book lists: txt holding a png") << "files:photo.txt" << false << none << 1;
        QTest::newRow("no book lists: text file") << "files:LIST.TXT" << false << none << 0;
        QTest::newRow("no book lists: docx") << "files:Books.DOCX" << false << none << 0;
    }
    void droppedFilesGoWhereTheirExtensionSays()
    {
        QFETCH(QString, drag);
        QFETCH(bool, withDocument);
        QFETCH(QStringList, documents);
        QFETCH(int, images);
        Received received;
        const auto zone = makeZone(received, withDocument);
        const auto data = mime(drag);
        // This enter alone lets the test see the targeted state. The call below sends another one
        // before its drop, so the zone must also cope with two enters in a row.
        QVERIFY(dragEnter(*zone, *data));
        QVERIFY(zone->isTargeted());
        QVERIFY(dragAndDrop(*zone, *data));
        QVERIFY(!zone->isTargeted());
        // Nothing is handed on within the drop itself.
        QVERIFY(received.documents.isEmpty() && received.images.isEmpty());
        settle();
        QCOMPARE(received.documents, documents);
        QCOMPARE(received.images.size(), images);
        for (const QImage &image : received.images)
            QCOMPARE(image.size(), QSize(40, 30));
        QCOMPARE(received.choices, 0);
    }

    void dragsWithoutALocalFile_data()
    {
        QTest::addColumn<QString>("drag");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<int>("images");
        QTest::newRow("decoded image") << "decoded image" << true << 1;
        QTest::newRow("png bytes") << "png bytes" << true << 1;
        QTest::newRow("jpeg bytes") << "jpeg bytes" << true << 1;
        QTest::newRow("web link with png bytes") << "web link with png bytes" << true << 1;
        // Accepted by its type, before the bytes are looked at, so the failure shows only as no
        // image after the drop.
        QTest::newRow("png type, no picture") << "png type, no picture" << true << 0;
        QTest::newRow("web link only") << "web link" << false << 0;
        QTest::newRow("text") << "text" << false << 0;
        // Being some kind of image/ type is not enough: one that cannot be read is refused at the
        // enter already.
        QTest::newRow("unreadable image type") << "unreadable image type" << false << 0;
        QTest::newRow("nothing") << "" << false << 0;
    }
    void dragsWithoutALocalFile()
    {
        QFETCH(QString, drag);
        QFETCH(bool, accepted);
        QFETCH(int, images);
        // The rows hold with and without a document callback, since none of these drags brings a
        // local file.
        for (const bool withDocument : {true, false}) {
            Received received;
            const auto zone = makeZone(received, withDocument);
            const auto data = mime(drag);
            QCOMPARE(dragEnter(*zone, *data), accepted);
            QCOMPARE(zone->isTargeted(), accepted);
            // Moving out without dropping has to undo the targeted state, and the full drag below
            // then starts from a zone at rest.
            QDragLeaveEvent leave;
            QCoreApplication::sendEvent(zone.get(), &leave);
            QVERIFY(!zone->isTargeted());

            // For a refused drag this returns false without sending a drop, and the checks below
            // confirm that nothing arrives either way.
            QCOMPARE(dragAndDrop(*zone, *data), accepted);
            settle();
            QCOMPARE(received.images.size(), images);
            for (const QImage &image : received.images)
                QCOMPARE(image.size(), QSize(40, 30));
            QVERIFY(received.documents.isEmpty());
        }
    }

    void aClosedZoneHearsNothing_data()
    {
        QTest::addColumn<QString>("drag");
        QTest::newRow("photo file") << "files:shelf.png";
        QTest::newRow("book list") << "files:LIST.TXT";
        QTest::newRow("png bytes") << "png bytes";
        QTest::newRow("decoded image") << "decoded image";
    }
    void aClosedZoneHearsNothing()
    {
        QFETCH(QString, drag);
        Received received;
        auto zone = makeZone(received, true);
        const auto data = mime(drag);
        QVERIFY(dragAndDrop(*zone, *data));
        // Deleted after the drop was taken and before anything was delivered, so a decode may
        // still be on the pool. Received lives on, so a late delivery would be recorded and fail
        // the test.
        zone.reset();
        settle();
        QVERIFY(received.documents.isEmpty());
        QVERIFY(received.images.isEmpty());
    }

    void aCallbackMayCloseTheZone_data()
    {
        QTest::addColumn<QString>("drag");
        QTest::newRow("photo file") << "files:shelf.png";
        QTest::newRow("book list") << "files:LIST.TXT";
        QTest::newRow("png bytes") << "png bytes";
        QTest::newRow("decoded image") << "decoded image";
    }
    void aCallbackMayCloseTheZone()
    {
        QFETCH(QString, drag);
        int calls = 0;
        // A guarded pointer and not a unique_ptr, because the callback deletes the zone itself. A
        // second call would then delete null, which does nothing, and show up as a count of 2.
        QPointer<DropZone> zone;
        const auto close = [&] {
            ++calls;
            delete zone.data();
        };
        // Not built with makeZone(), since the callbacks have to reach the zone they belong to.
        // They capture the pointer by reference, so it is enough that it is set before the drop.
        zone = new DropZone(
            *m_preferences, [&](const QImage &) { close(); }, [&](const QString &) { close(); }, {});
        zone->resize(360, 165);
        const auto data = mime(drag);
        QVERIFY(dragAndDrop(*zone, *data));
        // The callback runs in here and deletes the zone from within its own delivery, so the zone
        // must not touch its members after calling it.
        settle();
        QCOMPARE(calls, 1);
        QVERIFY(zone.isNull());
    }

    void clickingChooses_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("withChoose");
        QTest::addColumn<int>("choices");
        QTest::newRow("click") << "click" << true << 1;
        // Pressing inside and letting go outside takes the click back, as with an ordinary button.
        QTest::newRow("release outside") << "release outside" << true << 0;
        QTest::newRow("right button") << "right click" << true << 0;
        QTest::newRow("space") << "space" << true << 1;
        QTest::newRow("return") << "return" << true << 1;
        QTest::newRow("enter") << "enter" << true << 1;
        // With an empty chooser callback a click or Return must do nothing, and above all must not
        // call it.
        QTest::newRow("click without a chooser") << "click" << false << 0;
        QTest::newRow("return without a chooser") << "return" << false << 0;
    }
    void clickingChooses()
    {
        QFETCH(QString, action);
        QFETCH(bool, withChoose);
        QFETCH(int, choices);
        Received received;
        const auto zone = makeZone(received, true, withChoose);
        zone->show();
        const QPoint centre = zone->rect().center();
        if (action == QLatin1String("click")) {
            QTest::mouseClick(zone.get(), Qt::LeftButton, {}, centre);
        } else if (action == QLatin1String("release outside")) {
            QTest::mousePress(zone.get(), Qt::LeftButton, {}, centre);
            // The point (-20, -20) lies beyond the top left corner, while the press was at the
            // centre.
            QTest::mouseRelease(zone.get(), Qt::LeftButton, {}, QPoint(-20, -20));
        } else if (action == QLatin1String("right click")) {
            QTest::mouseClick(zone.get(), Qt::RightButton, {}, centre);
        } else if (action == QLatin1String("space")) {
            QTest::keyClick(zone.get(), Qt::Key_Space);
        } else if (action == QLatin1String("return")) {
            QTest::keyClick(zone.get(), Qt::Key_Return);
        } else if (action == QLatin1String("enter")) {
            QTest::keyClick(zone.get(), Qt::Key_Enter);
        }
        // Checked without settle(): a choice is reported within the click or key itself, unlike a
        // drop.
        QCOMPARE(received.choices, choices);
        QVERIFY(received.images.isEmpty() && received.documents.isEmpty());
    }

    void hoverFollowsThePointer()
    {
        Received received;
        const auto zone = makeZone(received, true);
        QVERIFY(!zone->isHovering());
        // Sent by hand, so the result does not depend on where the real pointer is. The three
        // points are the local, the window and the global position.
        QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
        QCoreApplication::sendEvent(zone.get(), &enter);
        QVERIFY(zone->isHovering());
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(zone.get(), &leave);
        QVERIFY(!zone->isHovering());
    }

    // What a screen reader is told: the name is the same in both rows, and only the description
    // depends on whether book lists are taken.
    void speaksItsText_data()
    {
        QTest::addColumn<bool>("withDocument");
        QTest::addColumn<QString>("description");
        QTest::newRow("with book lists") << true << "Book lists work too — a Quillory file, Word, or Excel.";
        QTest::newRow("photos only") << false << "";
    }
    void speaksItsText()
    {
        QFETCH(bool, withDocument);
        QFETCH(QString, description);
        Received received;
        const auto zone = makeZone(received, withDocument);
        // Qt keeps this interface in its own cache and owns it, so it is not deleted here.
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(zone.get());
        QVERIFY(accessible);
        QCOMPARE(accessible->role(), QAccessible::Button);
        QCOMPARE(accessible->text(QAccessible::Name),
                 QStringLiteral("Click to choose a photo or file, or drag one here"));
        QCOMPARE(accessible->text(QAccessible::Description), description);
    }
};

// The include below brings in the moc output, which a Q_OBJECT class declared in a .cpp file needs
// in order to link.
QTEST_MAIN(TestDropZone)
#include "tst_dropzone.moc"
