// The shared-loan refresh a screen waits for, through SharedLoanStore and the loopback gateway: 1,000 loans
// into a library of 20,000 books and 500 people, the first refresh (which makes the loans) and the warm one,
// with the longest main-thread stall of each, beside the bare read of the same rows (its floor) and the
// reconciliation alone, first and steady runs, each beside its target.
#include "benchbackend.h"
#include "models/book.h"
#include "models/borrower.h"
#include "models/loan.h"
#include "runfigures.h"
#include "services/cloud/cloudsession.h"
#include "services/cloud/sharedloanreconciler.h"
#include "services/cloud/sharedloanservice.h"
#include "services/cloud/sharedloanstore.h"
#include "stallwatch.h"
#include "store/modelcontext.h"
#include "store/uuidtext.h"
#include "support/backend/backendgateway.h"

#include <QCoreApplication>
#include <QStandardPaths>

#include <cstdio>
#include <functional>

using namespace tomekeeper;

namespace {

constexpr int loanCount = 1000;
constexpr int bookCount = 20000;
constexpr int peopleCount = 500;

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    BenchBackend backend;
    if (!backend.start())
        return 1;
    BackendGateway &gateway = backend.gateway();
    ModelContext *library = backend.openLibrary();
    if (!library)
        return 1;
    ModelContext &context = *library;
    context.setAutosaveDelay(0);

    BenchAccount ann = backend.signIn(QStringLiteral("ann@x.org"), context);
    BenchAccount bo = backend.signIn(QStringLiteral("bo@x.org"), context);
    if (!ann.session->isSignedIn() || !bo.session->isSignedIn()) {
        std::fprintf(stderr, "sign-in failed\n");
        return 1;
    }

    // The library: 20,000 books and 500 people; the first 1,000 books are lent through the backend.
    std::vector<Book *> books;
    for (int i = 0; i < bookCount; ++i)
        books.push_back(context.insert(std::make_unique<Book>(QStringLiteral("Book %1").arg(i))));
    for (int i = 0; i < peopleCount; ++i)
        context.insert(std::make_unique<Borrower>(QStringLiteral("Person %1").arg(i)));
    if (!context.save()) {
        std::fprintf(stderr, "%s\n", qPrintable(context.lastError().description()));
        return 1;
    }
    for (int i = 0; i < loanCount; ++i) {
        const PgResult inserted = gateway.sql(
            QStringLiteral("insert into shared_loans (owner_id, borrower_id, owner_local_book_id, owner_local_loan_id, "
                           "title, owner_name, borrower_name, checkout_date) values ($1, $2, $3, gen_random_uuid(), "
                           "$4, 'Ann', $5, now() - $6 * interval '1 minute')"),
            {uuidText(*ann.session->userID()).toUtf8(), uuidText(*bo.session->userID()).toUtf8(),
             uuidText(books[size_t(i)]->id()).toUtf8(), books[size_t(i)]->title().toUtf8(),
             QStringLiteral("Person %1").arg(i % peopleCount).toUtf8(), QByteArray::number(i)});
        if (!inserted.ok()) {
            std::fprintf(stderr, "seeding failed\n");
            return 1;
        }
    }

    // Refreshes through the store, as a screen starts them: the read, reconciliation, publication and notices.
    SharedLoanStore store(*ann.session);
    store.setCoverFetchForTesting([](const std::vector<BorrowedBook *> &) {});
    gateway.clearRequests();
    const auto refresh = [&] {
        return bench::watchStalls([&](std::function<void()> done) { store.refresh(context, true, done); }, 60000);
    };
    const bench::StallFigures first = refresh();
    int reads = 0;
    for (const BackendGateway::RecordedRequest &request : gateway.requests())
        reads += request.target.startsWith(QStringLiteral("/rest/v1/shared_loans")) ? 1 : 0;
    std::vector<double> warmTotals;
    std::vector<double> warmStalls;
    for (int run = 0; run < 5; ++run) {
        const bench::StallFigures warm = refresh();
        warmTotals.push_back(warm.finished ? warm.totalMilliseconds : -1);
        warmStalls.push_back(warm.longestStallMilliseconds);
    }
    // The floor: the same rows read through the service alone, with nothing done with them.
    SharedLoanService service(*ann.session->client());
    std::vector<double> bareReads;
    for (int run = 0; run < 5; ++run) {
        bool read = false;
        bareReads.push_back(bench::millisecondsOf([&] {
            service.fetchLoans(
                [&](const std::optional<QList<SharedLoan>> &, const std::optional<BackendError> &) { read = true; });
            return waitFor([&] { return read; }, 60000);
        }));
    }
    std::printf("refresh of %d shared loans a screen waits for (store and gateway), %d local loans after:\n", loanCount,
                int(context.count<Loan>()));
    std::printf("  first refresh  %7.1f ms, longest main-thread stall %6.1f ms%s\n", first.totalMilliseconds,
                first.longestStallMilliseconds, first.finished ? "" : " UNFINISHED");
    std::printf("  warm refresh   %7.1f ms, longest main-thread stall %6.1f ms (medians of 5)\n",
                bench::median(warmTotals), bench::median(warmStalls));
    std::printf("  floor: the bare read of the same rows %7.1f ms (median of 5); the refresh adds %.1f ms warm\n",
                bench::median(bareReads), bench::median(warmTotals) - bench::median(bareReads));
    std::printf("requests for the first: %d shared-loan reads (pages of 1,000 until a short one; floor %d)\n", reads,
                loanCount / 1000 + 1);

    // Reconciliation alone, on the main thread: the first run makes 1,000 loans, the next changes nothing.
    const QList<SharedLoan> loans = store.loans();
    for (Loan *loan : context.fetch<Loan>())
        context.remove(*loan);
    context.save();
    std::optional<QString> failure;
    const double firstMs = bench::millisecondsOf([&] {
        failure = SharedLoanReconciler::reconcile(loans, *ann.session->userID(), context, nullptr,
                                                  [](const std::vector<BorrowedBook *> &) {});
        return !failure;
    });
    std::vector<double> steady;
    for (int run = 0; run < 5; ++run)
        steady.push_back(bench::millisecondsOf([&] {
            return !SharedLoanReconciler::reconcile(loans, *ann.session->userID(), context, nullptr,
                                                    [](const std::vector<BorrowedBook *> &) {});
        }));
    std::printf("reconciliation of %d loans against %d books and %d people: first run %.1f ms (saves %d new "
                "loans), steady run %.1f ms (median of 5); target under 100 ms\n",
                loanCount, bookCount, peopleCount, firstMs, int(context.count<Loan>()), bench::median(steady));
    return failure || !first.finished ? 1 : 0;
}
