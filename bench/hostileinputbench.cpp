// Small hostile files through the real readers, each at the size that once stalled the program: how long
// each takes beside its target (well under a second per megabyte of input, counted uncompressed for the
// XML inside a package), and how much memory reading adds where a file could make it grow.

#include "models/book.h"
#include "models/libraryschema.h"
#include "platform/contacts/contactstore.h"
#include "platform/contacts/vcardreader.h"
#include "platform/files/ziparchive.h"
#include "services/imports/documentimportservice.h"
#include "services/imports/libraryimportservice.h"
#include "services/imports/libraryshareservice.h"
#include "store/modelcontainer.h"
#include "support/zipfixturewriter.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

using namespace tomekeeper;

namespace {

// Reads the highest resident memory of this process from Linux's /proc. A line such as "VmHWM:
// 123456 kB" loses its six-character label and its unit and gives 123456. The result is -1 where
// the file or the line is not there.
long peakResidentKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // Files under /proc report a size of zero, so the content is read in one go instead of relying
    // on the size.
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

// Lets the next peak be measured from the memory in use now.
void resetPeak()
{
    // Writing 5 here makes Linux lower the recorded peak to the present resident size. Where the
    // file cannot be opened the old peak stays, and growth below it does not show.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// Runs one case and prints its time against the per-megabyte target.
void measure(const char *what, qint64 inputBytes, const std::function<void()> &run)
{
    QElapsedTimer timer;
    timer.start();
    run();
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    const double megabytes = double(inputBytes) / (1 << 20);
    // Input under one megabyte still gets a full second, and larger input a second per megabyte:
    // 600,000 bytes are allowed 1,000 ms, and 2.5 MB 2,500 ms.
    const double target = std::max(1.0, megabytes) * 1000.0;
    std::printf("%-62s %8.1f MB %9.1f ms   (target < %.0f ms) %s\n", what, megabytes, ms, target,
                ms < target ? "ok" : "OVER");
}

QByteArray wordDocument(const QString &body)
{
    return QStringLiteral("<?xml version=\"1.0\"?><w:document xmlns:w=\"urn:w\"><w:body>%1</w:body></w:document>")
        .arg(body)
        .toUtf8();
}

// Packs the XML as the main part of a .docx and parses it. Callers run this inside measure(), so
// building the package is timed too. A document the parser refuses becomes an empty list, which
// lets a refusal be timed like any other case.
std::vector<ParsedBookEntry> wordEntries(const QByteArray &xml)
{
    const QByteArray zip = ZipFixtureWriter().add(QStringLiteral("word/document.xml"), xml).bytes();
    const auto archive = ZipArchive::openData(zip);
    return DocumentImportService::parseDocx(*archive).value_or(std::vector<ParsedBookEntry>());
}

void importInto(const std::vector<ParsedBookEntry> &entries)
{
    // A fresh in-memory library for each call, so no case is compared with books imported by an
    // earlier one.
    auto container = ModelContainer::openInMemory(LibrarySchema::schema());
    container->mainContext().setAutosaveDelay(0);
    LibraryImportService::importIntoOwnLibrary(entries, container->mainContext());
}

QString libraryFile(const QStringList &lines)
{
    return QStringLiteral("Quillory Library\nOwner: Mira\n\n") + lines.join(u'\n') + u'\n';
}

// Takes the same two steps as a shared library file: parse the text, then import its books with
// their authors normalised. The text must parse, as the result is used without a check.
void importLibraryFile(const QString &text)
{
    const auto parsed = LibraryShareService::parse(text);
    std::vector<ParsedBookEntry> entries;
    for (const auto &book : parsed->books)
        entries.push_back({book.title, ParsedBookEntry::normalizedAuthor(book.author)});
    importInto(entries);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);

    {
        // An em dash takes three bytes in UTF-8, so this is about 600,000 bytes of XML and falls
        // under the one-second minimum.
        const QString dashes(200000, QChar(0x2014));
        const QByteArray xml = wordDocument(QStringLiteral("<w:p><w:r><w:t>Emma</w:t></w:r><w:r><w:t>") + dashes +
                                            QStringLiteral("</w:t></w:r></w:p>"));
        measure("Word list: a title followed by 200,000 em dashes", xml.size(), [&] { wordEntries(xml); });
    }
    {
        // Every repeat holds another dash of the kind that stands between title and author, all on
        // a single line.
        const QString line = QStringLiteral("Élan — ").repeated((10 << 20) / 9);
        const QString text = libraryFile({line});
        measure("library file: one 10 MB line of \"Élan — \"", text.toUtf8().size(), [&] { importLibraryFile(text); });
        // There is no dash in this line, so nothing parts a title from an author. At two bytes a
        // letter it comes to about 800,000 bytes.
        const QString accented = libraryFile({QString(400000, QChar(0xC9))});
        measure("library file: a title of 400,000 accented letters", accented.toUtf8().size(),
                [&] { importLibraryFile(accented); });
    }
    {
        QStringList lines;
        // The title stays the same and the author differs on each line, so no two entries are
        // equal although all share a title.
        for (int i = 0; i < 80000; ++i)
            lines << QStringLiteral("Atlas — Author Number %1").arg(i);
        const QString text = libraryFile(lines);
        measure("library file: one title with 80,000 authors", text.toUtf8().size(), [&] { importLibraryFile(text); });
    }
    {
        // The attribute names are numbered because XML forbids repeating one in an element; a
        // repeat would be refused for that reason instead of for the number of attributes.
        QByteArray tag = "<w:p";
        for (int i = 0; i < 100000; ++i)
            tag += " a" + QByteArray::number(i) + "=\"\"";
        const QByteArray xml =
            wordDocument(QString::fromLatin1(tag) + QStringLiteral("><w:r><w:t>Emma</w:t></w:r></w:p>"));
        measure("Word list: one element with 100,000 attributes (refused)", xml.size(), [&] { wordEntries(xml); });
    }
    {
        const QByteArray xml =
            wordDocument(QStringLiteral("<w:p><w:r><w:t>Emma</w:t></w:r><w:r><w:rPr><w:i/></w:rPr><w:t>") +
                         QString(1000000, u'-') + QStringLiteral("Jane Austen</w:t></w:r></w:p>"));
        measure("Word list: an italic run of 1,000,000 dashes", xml.size(), [&] { wordEntries(xml); });
    }
    {
        QTemporaryDir folder;
        QFile file(folder.filePath(QStringLiteral("cards.vcf")));
        file.open(QIODevice::WriteOnly);
        for (int i = 0; i < 40000; ++i)
            file.write("BEGIN:VCARD\nVERSION:3.0\nUID:same\nN:Same;Sam\nEND:VCARD\n");
        // Closing writes out what is still buffered, so the size and the reader both see the
        // complete file.
        file.close();
        measure("vCards: 40,000 cards sharing one UID", file.size(),
                [&] { ContactStore({folder.path()}).fetchContacts(); });
    }
    {
        // A line that begins with a space continues the one before it, so all of this unfolds into
        // a single NOTE-sized value that grows by one "=" two million times. A final "=" is also
        // the soft line break of quoted-printable text, so each continuation ends as if more were
        // to come.
        QByteArray data = "BEGIN:VCARD\nN:A;Al\n" + QByteArray(1000000, 'X') + "=";
        for (int i = 0; i < 2000000; ++i)
            data += "\n =";
        data += "\nEND:VCARD\n";
        measure("vCards: a 1 MB line ending in \"=\", then 2,000,000 folded lines", data.size(),
                [&] { VCardReader::read(data); });
    }
    {
        // Written to a file and read from there, so the only copy in memory is what the reader holds.
        QTemporaryDir folder;
        QFile file(folder.filePath(QStringLiteral("wide.vcf")));
        file.open(QIODevice::WriteOnly);
        // The byte order mark for little-endian UTF-16. utf16() gives the machine's own byte
        // order, so the two agree on a little-endian machine.
        file.write("\xFF\xFE");
        const QString head = QStringLiteral("BEGIN:VCARD\r\nN:Żak;Ola\r\nNOTE:");
        file.write(reinterpret_cast<const char *>(head.utf16()), head.size() * 2);
        // 1,048,576 characters of two bytes make a 2 MB chunk, and fifty of them make the 100 MB
        // line without holding it all in memory.
        const QString chunk(1 << 20, u'Ł');
        for (int i = 0; i < 50; ++i)
            file.write(reinterpret_cast<const char *>(chunk.utf16()), chunk.size() * 2);
        const QString tail = QStringLiteral("\r\nEND:VCARD\r\n");
        file.write(reinterpret_cast<const char *>(tail.utf16()), tail.size() * 2);
        file.close();
        // Reset after the file is written and before the starting value is read, so the difference
        // covers the reading alone.
        resetPeak();
        const long before = peakResidentKilobytes();
        measure("vCards: a 100 MB UTF-16 line", file.size(), [&] {
            QFile in(file.fileName());
            in.open(QIODevice::ReadOnly);
            VCardReader::read(in);
        });
        // Where /proc cannot be read both figures are -1, and the difference prints as 0.
        std::printf("%-62s %8ld KB added to the peak (the file: %lld KB)\n", "   memory",
                    peakResidentKilobytes() - before, file.size() / 1024);
    }
    {
        QByteArray xml = "<?xml version=\"1.0\"?><w:document xmlns:w=\"urn:w\"><w:body>";
        const QByteArray paragraph = "<w:p><w:r><w:t>Emma</w:t></w:r></w:p>";
        // Reserving the full size, about 126 million bytes, avoids repeated reallocation and
        // copying while the paragraphs are appended.
        xml.reserve(xml.size() + paragraph.size() * 3400000 + 64);
        for (int i = 0; i < 3400000; ++i)
            xml += paragraph;
        xml += "</w:body></w:document>";
        resetPeak();
        // The XML is already in memory here, so the growth printed below leaves it out but
        // includes the package, the parsed entries and the in-memory library.
        const long before = peakResidentKilobytes();
        measure("Word list: 3,400,000 paragraphs of one title, imported", xml.size(),
                [&] { importInto(wordEntries(xml)); });
        std::printf("%-62s %8ld KB added to the peak\n", "   memory", peakResidentKilobytes() - before);
    }
    // The status is 0 even when a case is over its target; the result has to be read from the
    // printed lines.
    return 0;
}
