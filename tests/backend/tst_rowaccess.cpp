/*
 * Runs SQL as chosen accounts against a real Postgres server and checks what the schema's grants,
 * row rules and constraints let each one do. One server lasts for the whole run, while each test
 * and each data row gets its own database with three accounts and a few rows owned by the first of
 * them. Tests act as an account, or as nobody, through as(), and use admin() to seed rows and to
 * read back what an account may not see. Statements carry placeholders such as {ann}, which
 * expand() turns into account ids only when the statement runs. Results are judged by exact
 * SQLSTATE or by row count, because Postgres hides rows silently in some cases and raises an error
 * in others.
 */
#include "support/backend/backendsql.h"
#include "support/backend/testpostgres.h"

#include <QtTest>

using namespace tomekeeper;

// What each role may read and write in every table, straight against the migrated schema: the account's own
// rows, a row of two other accounts, and no account at all.
class TestRowAccess : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { TK_START_TEST_POSTGRES(m_postgres); }
    void cleanupTestCase() { m_postgres.stop(); }

    // Qt Test calls this before every test function and again before every data row, so a matrix
    // row that deletes Ann's book leaves the next row unaffected. A failure here keeps the test
    // function from running.
    void init()
    {
        // An empty name signals failure, with the reason in errorString().
        const QString database = m_postgres.freshDatabase();
        QVERIFY2(!database.isEmpty(), qPrintable(m_postgres.errorString()));
        m_sql = std::make_unique<BackendSql>(m_postgres.connect(database));
        QVERIFY(m_sql->isOpen());
        // No profile is seeded below, yet the tests expect one row per account holding this
        // address, so they rely on addAccount() leaving a profile behind.
        m_ann = m_sql->addAccount(QStringLiteral("ann@x.org"));
        m_bo = m_sql->addAccount(QStringLiteral("bo@x.org"));
        m_cy = m_sql->addAccount(QStringLiteral("cy@x.org"));
        // Ann gets exactly one row in each table the matrix reads, which is why the expected
        // counts for her own rows are all 1.
        seed(QStringLiteral("insert into books (id, user_id, title, quantity, date_added) "
                            "values ('11111111-1111-1111-1111-111111111111', '{ann}', 'Dune', 1, now())"));
        seed(QStringLiteral("insert into borrowers (id, user_id, name, contact_info, date_added) "
                            "values ('22222222-2222-2222-2222-222222222222', '{ann}', 'Carol', 'carol@y.org', now())"));
        // Accepted: a sender sees a pending invitation of theirs no more than a stranger does.
        seed(QStringLiteral("insert into friend_invitations (id, sender_id, recipient_id, sender_name, sender_email, "
                            "recipient_name, recipient_email, status) values ('33333333-3333-3333-3333-333333333333', "
                            "'{ann}', '{bo}', 'ann', 'ann@x.org', 'bo', 'bo@x.org', 'accepted')"));
        // The status is left to its default. The tests that answer this request need it to start
        // out answerable.
        seed(QStringLiteral("insert into borrow_requests (id, lender_id, requester_id, requester_name, book_title) "
                            "values ('44444444-4444-4444-4444-444444444444', '{ann}', '{bo}', 'bo', 'Dune')"));
        // The local book and loan ids are random and match no seeded row, so this loan stands
        // apart from the book inserted above.
        seed(QStringLiteral("insert into shared_loans (id, owner_id, borrower_id, owner_local_book_id, "
                            "owner_local_loan_id, title, owner_name, borrower_name, checkout_date) values "
                            "('55555555-5555-5555-5555-555555555555', '{ann}', '{bo}', gen_random_uuid(), "
                            "gen_random_uuid(), 'Dune', 'ann', 'bo', now())"));
    }
    // Drops the database object after each test, so none is left when cleanupTestCase() stops the
    // server.
    void cleanup() { m_sql.reset(); }

    // Builds 72 rows: six tables, four operations, three callers. Qt Test runs this before init(),
    // when the account ids are still empty or belong to an earlier database, so rows hold the
    // caller's short name and unexpanded SQL.
    void matrix_data()
    {
        QTest::addColumn<QString>("caller");
        QTest::addColumn<QString>("sql");
        // A row count, or "denied" for a refusal by grant or row rule (SQLSTATE 42501).
        QTest::addColumn<QString>("expected");

        // Holds one table's four statements and the results expected for two callers. Both result
        // lists follow the order select, insert, update, delete, and each needs four entries
        // because the loop below indexes them by position.
        struct Table {
            const char *name;
            QString select, insert, update, remove;
            // Own row: select, insert, update, delete.
            QStringList own;
            // Ann's row as the stranger Cy.
            QStringList stranger;
        };
        // The difference between "0" and "denied" matters. A row rule filters select, update and
        // delete quietly, so a stranger simply matches no rows, while an insert that breaks a
        // rule, or any operation without a grant, raises 42501. For books, Cy's delete gives 0
        // because accounts may delete books in general; for borrowers it is "denied" even for Ann.
        const QList<Table> tables{
            {"profiles",
             QStringLiteral("select count(*) from profiles where user_id = '{ann}'"),
             QStringLiteral("insert into profiles (user_id, email) values ('{ann}', 'z@x.org')"),
             QStringLiteral("update profiles set display_name = 'Z' where user_id = '{ann}'"),
             QStringLiteral("delete from profiles where user_id = '{ann}'"),
             {"1", "denied", "1", "denied"},
             {"0", "denied", "0", "denied"}},
            {"books",
             QStringLiteral("select count(*) from books where user_id = '{ann}'"),
             QStringLiteral("insert into books (id, user_id, title, quantity, date_added) "
                            "values (gen_random_uuid(), '{ann}', 'Emma', 1, now())"),
             QStringLiteral("update books set title = 'Emma' where user_id = '{ann}'"),
             QStringLiteral("delete from books where user_id = '{ann}'"),
             {"1", "1", "1", "1"},
             {"0", "denied", "0", "0"}},
            {"borrowers",
             QStringLiteral("select count(*) from borrowers where user_id = '{ann}'"),
             QStringLiteral("insert into borrowers (id, user_id, name, date_added) "
                            "values (gen_random_uuid(), '{ann}', 'Dan', now())"),
             QStringLiteral("update borrowers set name = 'Dan' where user_id = '{ann}'"),
             QStringLiteral("delete from borrowers where user_id = '{ann}'"),
             {"1", "1", "1", "denied"},
             {"0", "denied", "0", "denied"}},
            {"shared_loans",
             QStringLiteral("select count(*) from shared_loans where owner_id = '{ann}'"),
             QStringLiteral("insert into shared_loans (owner_id, borrower_id, owner_local_book_id, "
                            "owner_local_loan_id, title, owner_name, borrower_name, checkout_date) values "
                            "('{ann}', '{bo}', gen_random_uuid(), gen_random_uuid(), 'Emma', 'a', 'b', now())"),
             QStringLiteral("update shared_loans set status = 'returned' where owner_id = '{ann}'"),
             QStringLiteral("delete from shared_loans where owner_id = '{ann}'"),
             {"1", "denied", "denied", "denied"},
             {"0", "denied", "denied", "denied"}},
            {"borrow_requests",
             QStringLiteral("select count(*) from borrow_requests where lender_id = '{ann}'"),
             QStringLiteral("insert into borrow_requests (lender_id, requester_id, requester_name, book_title) "
                            "values ('{ann}', '{bo}', 'bo', 'Emma')"),
             QStringLiteral("update borrow_requests set status = 'declined' where lender_id = '{ann}'"),
             QStringLiteral("delete from borrow_requests where lender_id = '{ann}'"),
             {"1", "denied", "1", "denied"},
             {"0", "denied", "0", "denied"}},
            {"friend_invitations",
             QStringLiteral("select count(*) from friend_invitations where sender_id = '{ann}'"),
             QStringLiteral("insert into friend_invitations (sender_id, recipient_id, sender_name, sender_email, "
                            "recipient_name, recipient_email) values ('{ann}', '{cy}', 'a', 'a@x', 'c', 'c@x')"),
             QStringLiteral("update friend_invitations set status = 'accepted' where sender_id = '{ann}'"),
             QStringLiteral("delete from friend_invitations where sender_id = '{ann}'"),
             {"1", "denied", "denied", "denied"},
             {"0", "denied", "denied", "denied"}},
        };
        // These names only label the rows, but their order has to match the statements and both
        // result lists.
        const QStringList operations{QStringLiteral("select"), QStringLiteral("insert"), QStringLiteral("update"),
                                     QStringLiteral("delete")};
        for (const Table &table : tables) {
            const QStringList statements{table.select, table.insert, table.update, table.remove};
            for (int i = 0; i < 4; ++i) {
                // Gives row names such as "books delete stranger", which can be picked out on the
                // command line.
                const QByteArray row = QByteArray(table.name) + ' ' + operations[i].toLatin1();
                QTest::newRow(row + " own") << QStringLiteral("ann") << statements[i] << table.own[i];
                QTest::newRow(row + " stranger") << QStringLiteral("cy") << statements[i] << table.stranger[i];
                // A null caller stands for no account. It is refused outright for every table and
                // operation, select included, instead of seeing zero rows.
                QTest::newRow(row + " anon") << QString() << statements[i] << QStringLiteral("denied");
            }
        }
    }
    void matrix()
    {
        QFETCH(QString, caller);
        QFETCH(QString, sql);
        QFETCH(QString, expected);
        // Turns the short name into this database's id. Anything but "ann" or "cy" becomes an
        // empty id, meaning no account.
        const QString callerID = caller == QLatin1String("ann")  ? m_ann
                                 : caller == QLatin1String("cy") ? m_cy
                                                                 : QString();
        const PgResult result = m_sql->as(callerID, expand(sql));
        // Compares the exact code, so a statement that fails for another reason, such as a
        // duplicate key (23505), does not pass as a refusal.
        if (expected == QLatin1String("denied")) {
            QCOMPARE(result.sqlState(), QStringLiteral("42501"));
            return;
        }
        QVERIFY2(result.ok(), qPrintable(result.message()));
        // A count query always returns one row, so its affected-row number would say nothing; the
        // figure is in the first cell. For the other operations the affected rows are the answer.
        const int count = sql.startsWith(QLatin1String("select")) ? result.text().toInt() : result.affected();
        QCOMPARE(count, expected.toInt());
    }

    void theClusterListensOnItsSocketOnly()
    {
        // With this setting empty Postgres opens no TCP port. QString() compares equal to an empty
        // string.
        QCOMPARE(m_sql->admin(QStringLiteral("show listen_addresses")).text(), QString());
        // inet_server_port() is null when the connection came in over a Unix-domain socket.
        QVERIFY(m_sql->admin(QStringLiteral("select inet_server_port()")).isNull(0, 0));
    }

    void everyPublicTableHasRowSecurity()
    {
        QCOMPARE(m_sql
                     ->admin(QStringLiteral("select count(*) from pg_tables where schemaname = 'public' "
                                            "and not rowsecurity"))
                     .text(),
                 QStringLiteral("0"));
        // Keeps the check above from passing on an empty schema. The figure equals the number of
        // tables in matrix_data(), so a new table fails here until both are extended.
        QCOMPARE(m_sql->admin(QStringLiteral("select count(*) from pg_tables where schemaname = 'public'")).text(),
                 QStringLiteral("6"));
    }

    void profilesShowOnlyTheCallersRow()
    {
        // string_agg joins all visible addresses, so a second visible profile would show up after
        // a comma.
        QCOMPARE(m_sql->as(m_bo, QStringLiteral("select string_agg(email, ',') from profiles")).text(),
                 QStringLiteral("bo@x.org"));
    }

    void aBookUnderAnotherAccountIsRefused()
    {
        const PgResult result =
            m_sql->as(m_bo, expand(QStringLiteral("insert into books (id, user_id, title, quantity, date_added) values "
                                                  "(gen_random_uuid(), '{ann}', 'Emma', 1, now())")));
        QCOMPARE(result.sqlState(), QStringLiteral("42501"));
        // A missing grant gives 42501 too; the message text shows that the row rule was what
        // refused.
        QVERIFY(result.message().contains(QLatin1String("row-level security")));
        // Bo owns no book, and Ann's seeded one has to stay hidden from him.
        QCOMPARE(m_sql->as(m_bo, QStringLiteral("select count(*) from books")).text(), QStringLiteral("0"));
    }

    // The insert names no user_id, so the database has to fill in the caller. The seeded book is
    // called Dune, which makes Emma unique to this insert.
    void aBookTakesTheCallerAsItsOwner()
    {
        QVERIFY(m_sql
                    ->as(m_bo, QStringLiteral("insert into books (id, title, quantity, date_added) values "
                                              "(gen_random_uuid(), 'Emma', 1, now())"))
                    .ok());
        QCOMPARE(m_sql->admin(QStringLiteral("select user_id from books where title = 'Emma'")).text(), m_bo);
    }

    void profileEmailIsNotWritableButNamesAre()
    {
        // The matrix shows that Ann may update display_name in this same row, so the refusal
        // depends on the column.
        QCOMPARE(m_sql->as(m_ann, QStringLiteral("update profiles set email = 'z@x.org'")).sqlState(),
                 QStringLiteral("42501"));
        QCOMPARE(m_sql->as(m_ann, QStringLiteral("update profiles set user_id = gen_random_uuid()")).sqlState(),
                 QStringLiteral("42501"));
        const PgResult named = m_sql->as(m_ann, QStringLiteral("update profiles set display_name = 'Ann', "
                                                               "library_name = 'Ann''s', default_loan_weeks = 4"));
        // The update has no where clause, so a count of 1 out of three profiles shows the row rule
        // confining it to Ann's.
        QCOMPARE(named.affected(), 1);
        // Four weeks was accepted just above; five breaks a check constraint (23514), not an
        // access rule.
        QCOMPARE(m_sql->as(m_ann, QStringLiteral("update profiles set default_loan_weeks = 5")).sqlState(),
                 QStringLiteral("23514"));
    }

    // An empty state means no error. The statements need no where clause because the seeded
    // request is the only one, leaving the choice of rows to the row rules.
    void onlyTheLenderAnswersAPendingRequest_data()
    {
        QTest::addColumn<QString>("caller");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<int>("changed");
        QTest::addColumn<QString>("state");
        QTest::newRow("lender declines") << "ann"
                                         << "update borrow_requests set status = 'declined'" << 1 << "";
        QTest::newRow("lender accepts") << "ann"
                                        << "update borrow_requests set status = 'accepted'" << 1 << "";
        // Bo can run the update, but the rule matches no row for him, so it ends without an error
        // and changes nothing.
        QTest::newRow("requester accepts its own") << "bo"
                                                   << "update borrow_requests set status = 'accepted'" << 0 << "";
        // Going back to pending is refused as an access matter (42501), not as a failed check
        // (23514).
        QTest::newRow("lender sets an unknown status")
            << "ann"
            << "update borrow_requests set status = 'pending'" << 0 << "42501";
        QTest::newRow("lender renames the title") << "ann"
                                                  << "update borrow_requests set book_title = 'Emma'" << 0 << "42501";
    }
    void onlyTheLenderAnswersAPendingRequest()
    {
        QFETCH(QString, caller);
        QFETCH(QString, sql);
        QFETCH(int, changed);
        QFETCH(QString, state);
        const PgResult result = m_sql->as(caller == QLatin1String("ann") ? m_ann : m_bo, sql);
        QCOMPARE(result.sqlState(), state);
        QCOMPARE(result.affected(), changed);
        // The statements set only the status, so a filled responded_at must come from the database
        // itself.
        if (changed)
            QVERIFY(!m_sql->admin(QStringLiteral("select responded_at from borrow_requests")).isNull(0, 0));
    }

    void anAnsweredRequestCannotBeAnsweredAgain()
    {
        // This first answer has to succeed, or the zero below would prove nothing. The second
        // answer raises no error; it just matches no row.
        QCOMPARE(m_sql->as(m_ann, QStringLiteral("update borrow_requests set status = 'declined'")).affected(), 1);
        QCOMPARE(m_sql->as(m_ann, QStringLiteral("update borrow_requests set status = 'accepted'")).affected(), 0);
    }

    void titleCapsAreEnforced_data()
    {
        // The sign picks the character: a positive length repeats a one-byte letter, a negative
        // one repeats U+00E9, which takes two bytes in UTF-8. So -2000 sends 4,000 bytes and must
        // still pass, which shows that the cap counts characters, not bytes.
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("state");
        QTest::newRow("2,000 characters") << 2000 << "";
        QTest::newRow("2,001 characters") << 2001 << "23514";
        QTest::newRow("2,000 two-byte characters") << -2000 << "";
        QTest::newRow("2,001 two-byte characters") << -2001 << "23514";
    }
    void titleCapsAreEnforced()
    {
        QFETCH(int, length);
        QFETCH(QString, state);
        const PgResult result =
            m_sql->as(m_ann,
                      QStringLiteral("insert into books (id, title, quantity, date_added) "
                                     "values (gen_random_uuid(), $1, 1, now())"),
                      {length > 0 ? QByteArray(length, 'a') : QString(-length, QChar(0xe9)).toUtf8()});
        QCOMPARE(result.sqlState(), state);
    }

    // Ann makes every insert. Only the first row is accepted; each of the others departs from it
    // in one respect, so its refusal can be put down to that.
    void coversStayInTheCallersFolder_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("owner");
        QTest::addColumn<QString>("state");
        const QString book = QStringLiteral("66666666-6666-6666-6666-666666666666");
        QTest::newRow("own folder") << QStringLiteral("{ann}/%1.image").arg(book) << "{ann}"
                                    << "";
        QTest::newRow("another account's folder") << QStringLiteral("{bo}/%1.image").arg(book) << "{ann}"
                                                  << "42501";
        QTest::newRow("own folder, another owner") << QStringLiteral("{ann}/%1.image").arg(book) << "{bo}"
                                                   << "42501";
        // An empty owner is sent as an explicit null further down, which overrides any column
        // default.
        QTest::newRow("own folder, no owner") << QStringLiteral("{ann}/%1.image").arg(book) << ""
                                              << "42501";
        QTest::newRow("wrong name form") << QStringLiteral("{ann}/%1.jpg").arg(book) << "{ann}"
                                         << "42501";
        // toUpper() leaves the digits of this id unchanged, so each 6 becomes an A to give the
        // name real upper-case letters.
        QTest::newRow("upper case") << QStringLiteral("{ann}/%1.image").arg(book.toUpper().replace('6', 'A')) << "{ann}"
                                    << "42501";
        QTest::newRow("nested") << QStringLiteral("{ann}/x/%1.image").arg(book) << "{ann}"
                                << "42501";
        QTest::newRow("another bucket") << QStringLiteral("other:{ann}/%1.image").arg(book) << "{ann}"
                                        << "42501";
    }
    void coversStayInTheCallersFolder()
    {
        QFETCH(QString, name);
        QFETCH(QString, owner);
        QFETCH(QString, state);
        QString bucket = QStringLiteral("book-covers");
        // The prefix is a marker for this test, not part of the object name. The bucket is created
        // first so that its absence cannot cause the refusal, then the six characters of "other:"
        // are cut off.
        if (name.startsWith(QLatin1String("other:"))) {
            m_sql->admin(QStringLiteral("insert into storage.buckets (id, name) values ('other', 'other')"));
            bucket = QStringLiteral("other");
            name = name.mid(6);
        }
        const PgResult result =
            m_sql->as(m_ann, QStringLiteral("insert into storage.objects (bucket_id, name, owner) values ($1, $2, $3)"),
                      {bucket.toUtf8(), expand(name).toUtf8(),
                       owner.isEmpty() ? std::nullopt : std::optional<QByteArray>(expand(owner).toUtf8())});
        QCOMPARE(result.sqlState(), state);
    }

    void coversOfAnotherAccountAreInvisible()
    {
        const QString name = expand(QStringLiteral("{bo}/66666666-6666-6666-6666-666666666666.image"));
        // Naming no owner works here, unlike the explicit null in coversStayInTheCallersFolder(),
        // because the column default can apply.
        QVERIFY(m_sql
                    ->as(m_bo,
                         QStringLiteral("insert into storage.objects (bucket_id, name) values ('book-covers', $1)"),
                         {name.toUtf8()})
                    .ok());
        // A row in Ann's folder that Bo owns is Bo's, not Ann's.
        QVERIFY(m_sql
                    ->admin(QStringLiteral("insert into storage.objects (bucket_id, name, owner) values "
                                           "('book-covers', $1, $2)"),
                            {expand(QStringLiteral("{ann}/77777777-7777-7777-7777-777777777777.image")).toUtf8(),
                             m_bo.toUtf8()})
                    .ok());
        // Ann sees nothing, although one object lies in her folder, because its owner is Bo.
        QCOMPARE(m_sql->as(m_ann, QStringLiteral("select count(*) from storage.objects")).text(), QStringLiteral("0"));
        QCOMPARE(m_sql->as(m_ann, QStringLiteral("delete from storage.objects")).affected(), 0);
        // Bo owns both objects but sees only the one in his own folder, so folder and owner must
        // both match.
        QCOMPARE(m_sql->as(m_bo, QStringLiteral("select count(*) from storage.objects")).text(), QStringLiteral("1"));
        // With no account this select succeeds and finds nothing, whereas the tables in the matrix
        // refuse it with 42501.
        QCOMPARE(m_sql->as(QString(), QStringLiteral("select count(*) from storage.objects")).text(),
                 QStringLiteral("0"));
    }

    void theCoverBucketIsPrivateAndCapped()
    {
        // Reads the second column, the size limit: 12 * 1024 * 1024 bytes, or 12 MiB.
        QCOMPARE(m_sql
                     ->admin(QStringLiteral("select public, file_size_limit, array_length(allowed_mime_types, 1) "
                                            "from storage.buckets where id = 'book-covers'"))
                     .text(0, 1),
                 QStringLiteral("12582912"));
        // Postgres writes false as "f" in text form.
        QCOMPARE(m_sql->admin(QStringLiteral("select public from storage.buckets where id = 'book-covers'")).text(),
                 QStringLiteral("f"));
    }

private:
    // A failed check returns from this helper only, so init() goes on to its next statement; the
    // recorded failure still keeps the test from running.
    void seed(const QString &sql)
    {
        const PgResult result = m_sql->admin(expand(sql));
        QVERIFY2(result.ok(), qPrintable(result.message()));
    }
    // Takes its argument by value, so replace() edits a copy. Call it only after init() has set
    // the ids.
    QString expand(QString sql) const
    {
        return sql.replace(QLatin1String("{ann}"), m_ann)
            .replace(QLatin1String("{bo}"), m_bo)
            .replace(QLatin1String("{cy}"), m_cy);
    }

    TestPostgres m_postgres;
    // Replaced for every test, while the server above lives for the whole run. Being declared
    // later, it is also destroyed before the server.
    std::unique_ptr<BackendSql> m_sql;
    // Account ids of the current database only; init() sets them anew each time.
    QString m_ann, m_bo, m_cy;
};

// Runs with a core application object, so no display is needed. The .moc include below is required
// because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestRowAccess)
#include "tst_rowaccess.moc"
