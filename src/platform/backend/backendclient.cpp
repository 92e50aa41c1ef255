#include "platform/backend/backendclient.h"

#include <QJsonDocument>

#include <memory>

namespace tomekeeper {

namespace {

struct PageRun {
    RestRequest request;
    int pageSize;
    QJsonArray rows;
    BackendClient::RowsDone done;
};

void readPage(BackendClient &client, std::shared_ptr<PageRun> run, const std::optional<QString> &after)
{
    RestRequest page = run->request;
    if (after)
        page.gt(run->request.pagingColumn(), *after);
    page.limit(run->pageSize);
    client.send(page, [&client, run](const BackendClient::Reply &reply) {
        if (reply.error)
            return run->done({}, reply.error);
        QJsonParseError parse;
        const QJsonDocument document = QJsonDocument::fromJson(reply.body, &parse);
        if (parse.error != QJsonParseError::NoError || !document.isArray())
            return run->done({}, BackendError::unreadableAnswer());
        const QJsonArray rows = document.array();
        for (const QJsonValue &row : rows)
            run->rows.append(row);
        if (rows.size() < run->pageSize)
            return run->done(run->rows, std::nullopt);
        const QJsonValue last = rows.last().toObject().value(run->request.pagingColumn());
        if (!last.isString() && !last.isDouble())
            return run->done({}, BackendError::unreadableAnswer());
        readPage(client, run, last.isString() ? last.toString() : QString::number(last.toDouble(), 'g', 17));
    });
}

} // namespace

void BackendClient::fetchAll(const RestRequest &request, RowsDone done, int pageSize)
{
    Q_ASSERT(!request.pagingColumn().isEmpty() && !request.hasLimit());
    readPage(*this, std::make_shared<PageRun>(PageRun{request, pageSize, {}, std::move(done)}), std::nullopt);
}

std::optional<QJsonObject> BackendClient::object(const Reply &reply, std::optional<BackendError> *error)
{
    if (reply.error) {
        *error = reply.error;
        return std::nullopt;
    }
    const QJsonDocument document = QJsonDocument::fromJson(reply.body);
    if (!document.isObject()) {
        *error = BackendError::unreadableAnswer();
        return std::nullopt;
    }
    return document.object();
}

} // namespace tomekeeper
