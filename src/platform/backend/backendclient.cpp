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

// Whether a page's last key lies beyond the one before it. Paging keys are ids or numbers; ids come back
// in lower case, and their text order is the service's order.
bool isBeyond(const QJsonValue &key, const std::optional<QJsonValue> &previous)
{
    if (!previous)
        return true;
    if (key.isString() && previous->isString())
        return key.toString().toLower() > previous->toString().toLower();
    return key.isDouble() && previous->isDouble() && key.toDouble() > previous->toDouble();
}

void readPage(BackendClient &client, std::shared_ptr<PageRun> run, const std::optional<QJsonValue> &after)
{
    RestRequest page = run->request;
    std::optional<QString> afterText;
    if (after)
        afterText = after->isString() ? after->toString() : QString::number(after->toDouble(), 'g', 17);
    page.page(afterText, run->pageSize);
    client.send(page, [&client, run, after](const BackendClient::Reply &reply) {
        if (reply.error)
            return run->done({}, reply.error);
        QJsonParseError parse;
        const QJsonDocument document = QJsonDocument::fromJson(reply.body, &parse);
        if (parse.error != QJsonParseError::NoError || !document.isArray())
            return run->done({}, BackendError::unreadableAnswer());
        const QJsonArray rows = document.array();
        // A page that does not move on, or that runs over its size, would have the read ask again for ever.
        if (rows.size() > run->pageSize)
            return run->done({}, BackendError::pagesOutOfOrder());
        if (rows.isEmpty())
            return run->done(run->rows, std::nullopt);
        const QJsonValue last = rows.last().toObject().value(run->request.pagingColumn());
        if (!last.isString() && !last.isDouble())
            return run->done({}, BackendError::unreadableAnswer());
        if (!isBeyond(last, after))
            return run->done({}, BackendError::pagesOutOfOrder());
        for (const QJsonValue &row : rows)
            run->rows.append(row);
        if (rows.size() < run->pageSize)
            return run->done(run->rows, std::nullopt);
        readPage(client, run, last);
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
