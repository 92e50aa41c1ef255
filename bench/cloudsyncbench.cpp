// The personal sync against the loopback gateway: a first sync of a large library with covers onto an empty
// computer, then the steady-state sync with nothing changed, with the requests by kind, the megabytes each
// way, the peak of extra memory and the final save's time, beside the targets. `--unbatched` runs one
// request per row and sends every cover on every run, for comparison.
#include "benchbackend.h"
#include "models/book.h"
#include "models/borrower.h"
#include "services/cloud/cloudsession.h"
#include "services/cloud/coveruploadledger.h"
#include "services/cloud/friendcontactssyncservice.h"
#include "services/cloud/personallibrarysyncservice.h"
#include "store/modelcontext.h"
#include "support/backend/backendgateway.h"
#include "support/backend/cloudtestmac.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QMap>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTimer>

#include <malloc.h>

#include <cstdio>
#include <functional>

using namespace tomekeeper;

namespace {

// A field of this process's status, in kB.
qint64 statusField(const char *name)
{
    // This file exists on Linux only. The result is 0 when it cannot be opened or has no such
    // field.
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : file.readAll().split('\n')) {
        // The name is given with its colon. With "VmRSS:", a line "VmRSS:   51200 kB" is cut to
        // "51200 kB", and the first word gives 51200.
        if (line.startsWith(name))
            return line.mid(qsizetype(qstrlen(name))).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

// A photograph-like JPEG of about `bytes`; each cover differs by the bytes after its end marker.
QByteArray baseCover(qint64 bytes)
{
    QImage image(360, 520, QImage::Format_RGB32);
    // The fixed seed gives the same picture, and so the same load, on every run.
    QRandomGenerator random(7);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb((x + y) % 256, int(random.bounded(64)) + 96, (x * 3) % 256));
    // Tries qualities 95, 90 and so on down to 15 and returns the first encoding that fits, which
    // is the best quality within the limit. The result is empty when even 15 is too large.
    for (int quality = 95; quality > 10; quality -= 5) {
        QByteArray encoded;
        QBuffer buffer(&encoded);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG", quality);
        if (encoded.size() <= bytes)
            return encoded;
    }
    return {};
}

// What one run measured. The figures are filled in only after both syncs are done; when `ok` is
// false only `error` has been set, and the zeros are not measurements.
struct Figures {
    double seconds = 0;
    QMap<QString, int> requests;
    qint64 bytesUp = 0;
    qint64 coverBytesUp = 0;
    qint64 bytesDown = 0;
    qint64 peakExtraKB = 0;
    qint64 saveMilliseconds = 0;
    bool ok = false;
    QString error;
};

// Names the group a request is counted under. Storage and sign-in requests are told by their path,
// the others by table and method, so a GET on a path such as "/rest/v1/books" counts as "books
// read".
QString kind(const BackendGateway::RecordedRequest &request)
{
    // The query is cut off first, so requests that differ only in their filters fall into one
    // group.
    const QString path = request.target.section(QLatin1Char('?'), 0, 0);
    // This prefix begins with the shorter one tested next, so it must be tested first or downloads
    // would count as uploads.
    if (path.startsWith(QStringLiteral("/storage/v1/object/authenticated/")))
        return QStringLiteral("cover download");
    if (path.startsWith(QStringLiteral("/storage/v1/object/")))
        return QStringLiteral("cover upload");
    if (path.startsWith(QStringLiteral("/auth/")))
        return QStringLiteral("auth");
    // The path starts with a slash, so part 0 is empty and part 3 is the third name: "books" in
    // "/rest/v1/books".
    const QString table = path.section(QLatin1Char('/'), 3, 3);
    if (request.method == "GET")
        return table + QStringLiteral(" read");
    if (request.method == "POST")
        return table + QStringLiteral(" upsert");
    if (request.method == "DELETE")
        return table + QStringLiteral(" delete");
    return QString::fromLatin1(request.method) + QLatin1Char(' ') + table;
}

// Syncs the books and then the people of one computer, and measures both as one run. The session
// must already be signed in, since its user and client are used without a check. A failure or
// timeout of either sync returns at once with the error.
Figures run(BackendGateway &gateway, CloudTestMac &mac, const SyncOptions &options)
{
    Figures figures;
    gateway.clearRequests();
    // What earlier runs freed goes back to the system first, so it does not hide this run's growth.
    malloc_trim(0);
    const qint64 before = statusField("VmRSS:");
    // The resident size sampled while the run waits on the gateway, which is most of its time.
    qint64 peak = before;
    QTimer sampler;
    // The timer fires only while waitFor runs the event loop, so a short peak inside one long call
    // can fall between two samples.
    QObject::connect(&sampler, &QTimer::timeout, [&] { peak = std::max(peak, statusField("VmRSS:")); });
    sampler.start(10);
    QElapsedTimer timer;
    timer.start();
    CloudSession &session = mac.session();
    const QUuid user = *session.userID();
    CoverUploadLedger ledger(session.coverUploadLedgerFolder(), user);
    // Empty until the sync reports back, which makes it the signal to wait on as well as the
    // result.
    std::optional<SyncOutcome> books;
    PersonalLibrarySyncService::sync(
        *session.client(), user, mac.context(), &ledger, [] { return true; },
        [&](const SyncOutcome &outcome) { books = outcome; }, options);
    // Ten minutes at most. The wait is tested first, so the outcome is read only once it has
    // arrived.
    if (!waitFor([&] { return books.has_value(); }, 600000) || books->kind != SyncOutcome::Kind::done) {
        figures.error = books ? books->error : QStringLiteral("timed out");
        return figures;
    }
    std::optional<SyncOutcome> people;
    // Started only after the books are done, so the two syncs do not overlap and the time is the
    // sum of both.
    FriendContactsSyncService::sync(
        *session.client(), user, mac.context(), [] { return true; },
        [&](const SyncOutcome &outcome) { people = outcome; }, options);
    if (!waitFor([&] { return people.has_value(); }, 600000) || people->kind != SyncOutcome::Kind::done) {
        figures.error = people ? people->error : QStringLiteral("timed out");
        return figures;
    }
    // The time is taken before the last memory sample and the counting below, which are not part
    // of the sync.
    figures.seconds = double(timer.nsecsElapsed()) / 1e9;
    // One more sample catches growth since the timer last fired.
    peak = std::max(peak, statusField("VmRSS:"));
    // The process can end up smaller than it began, in which case the growth is reported as 0.
    figures.peakExtraKB = std::max<qint64>(0, peak - before);
    // This is the books' save only; the people's outcome adds nothing to it.
    figures.saveMilliseconds = books->saveMilliseconds;
    for (const BackendGateway::RecordedRequest &request : gateway.requests()) {
        const QString name = kind(request);
        ++figures.requests[name];
        figures.bytesUp += request.bodyBytes;
        figures.bytesDown += request.answerBytes;
        // Cover bytes are counted here in addition to the total above, so they are a part of
        // `bytesUp` and must not be added to it.
        if (name == QLatin1String("cover upload"))
            figures.coverBytesUp += request.bodyBytes;
    }
    figures.ok = true;
    return figures;
}

int total(const Figures &figures)
{
    int sum = 0;
    for (int count : figures.requests)
        sum += count;
    return sum;
}

void print(const char *title, const Figures &figures)
{
    std::printf("%s\n", title);
    if (!figures.ok) {
        std::printf("  failed: %s\n", qPrintable(figures.error));
        return;
    }
    std::printf("  wall time            %8.2f s\n", figures.seconds);
    std::printf("  requests             %8d\n", total(figures));
    // QMap keeps its keys sorted, so the groups come out in alphabetical order and two runs are
    // easy to compare.
    for (auto it = figures.requests.cbegin(); it != figures.requests.cend(); ++it)
        std::printf("    %-18s %8d\n", qPrintable(it.key()), it.value());
    // Traffic is in megabytes of 1,000,000 bytes, while the memory below is kB divided by 1024.
    std::printf("  MB up                %8.1f (covers %.1f)\n", double(figures.bytesUp) / 1e6,
                double(figures.coverBytesUp) / 1e6);
    std::printf("  MB down              %8.1f\n", double(figures.bytesDown) / 1e6);
    std::printf("  peak extra memory    %8.1f MB\n", double(figures.peakExtraKB) / 1024.0);
    std::printf("  final save           %8lld ms\n", static_cast<long long>(figures.saveMilliseconds));
}

// Reads the number after `name`. The fallback is used when the name is absent or is the last
// argument; a following word that is not a number gives 0.
int argument(const QStringList &arguments, const QString &name, int fallback)
{
    const qsizetype at = arguments.indexOf(name);
    return at >= 0 && at + 1 < arguments.size() ? arguments.at(at + 1).toInt() : fallback;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    const QStringList arguments = app.arguments();
    const int books = argument(arguments, QStringLiteral("--books"), 10000);
    // There cannot be more covers than books: with `--books 500` and no `--covers`, the default of
    // 2000 becomes 500.
    const int covers = std::min(books, argument(arguments, QStringLiteral("--covers"), 2000));
    const int people = argument(arguments, QStringLiteral("--people"), 300);
    const bool unbatched = arguments.contains(QStringLiteral("--unbatched"));
    const SyncOptions options = unbatched ? SyncOptions{1, false} : SyncOptions{};

    BenchBackend backend;
    if (!backend.start())
        return 1;
    BackendGateway &gateway = backend.gateway();
    // The gateway shares this process; what it keeps of the requests is no memory of the computer's.
    gateway.setKeepsRequestBodies(false);

    // The computer the library comes from.
    CloudTestMac source(gateway);
    // The same address is used for the second computer below, which is how it comes to receive
    // this library.
    if (!source.isValid() || !source.signIn(QStringLiteral("ann@x.org"))) {
        std::fprintf(stderr, "could not sign in\n");
        return 1;
    }
    // Encoded once and reused for every cover, since encoding each one anew would only lengthen
    // the setup.
    const QByteArray cover = baseCover(150 * 1000);
    for (int n = 0; n < books; ++n) {
        auto book = std::make_unique<Book>(QStringLiteral("Book %1").arg(n));
        book->setAuthor(QStringLiteral("Author %1").arg(n % 700));
        book->setTags(QStringLiteral("fiction, shelf %1").arg(n % 40));
        // Pads the shared JPEG to 150,000 bytes with the book's number at the end. With a base of
        // 140,000 bytes, book 7 gets 9,999 spaces and a "7", so the contents differ though the
        // picture is the same.
        if (n < covers)
            book->setCoverImageData(cover + QByteArray::number(n).rightJustified(150 * 1000 - cover.size(), ' '));
        source.context().insert(std::move(book));
    }
    for (int n = 0; n < people; ++n)
        source.context().insert(
            std::make_unique<Borrower>(QStringLiteral("Person %1").arg(n), QStringLiteral("person%1@x.org").arg(n)));
    if (!source.context().save()) {
        std::fprintf(stderr, "could not save the source library\n");
        return 1;
    }
    std::printf("cloudsyncbench: %d books, %d covers of %lld KB, %d people%s\n", books, covers,
                static_cast<long long>(150), people,
                unbatched ? ", unbatched (one request per row, every cover sent)" : "");
    // The three runs build on each other: this one fills the gateway, the next brings its contents
    // to an empty computer, and the last repeats the sync on that same computer with nothing left
    // to do.
    const Figures push = run(gateway, source, options);
    print("source computer, first push", push);

    CloudTestMac target(gateway);
    if (!target.isValid() || !target.signIn(QStringLiteral("ann@x.org"))) {
        std::fprintf(stderr, "could not sign in\n");
        return 1;
    }
    const Figures first = run(gateway, target, options);
    print("empty computer, first sync", first);
    const Figures steady = run(gateway, target, options);
    print("same computer, steady state (nothing changed)", steady);

    std::printf("targets\n");
    std::printf("  first sync under 30 s:                 %s (%.2f s)\n",
                first.ok && first.seconds < 30 ? "met" : "MISSED", first.seconds);
    std::printf("  first push under 300 MB extra memory:  %s (%.1f MB)\n",
                push.ok && push.peakExtraKB < 300 * 1024 ? "met" : "MISSED", double(push.peakExtraKB) / 1024.0);
    std::printf("  first sync under 300 MB extra memory:  %s (%.1f MB)\n",
                first.ok && first.peakExtraKB < 300 * 1024 ? "met" : "MISSED", double(first.peakExtraKB) / 1024.0);
    // `ok` has to be part of the test: a failed run has no requests recorded, and its total of 0
    // would otherwise meet the target. The cover check below needs it for the same reason.
    std::printf("  steady state at most 40 requests:      %s (%d)\n",
                steady.ok && total(steady) <= 40 ? "met" : "MISSED", total(steady));
    std::printf("  steady state uploads no cover bytes:   %s (%lld bytes)\n",
                steady.ok && steady.coverBytesUp == 0 ? "met" : "MISSED", static_cast<long long>(steady.coverBytesUp));
    // The exit code tells whether the three runs finished. A missed target shows only in the text.
    return push.ok && first.ok && steady.ok ? 0 : 1;
}
