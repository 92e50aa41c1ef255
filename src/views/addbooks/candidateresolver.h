#pragma once

#include "services/recognition/textrecognitionservice.h"
#include "views/addbooks/bookcandidate.h"

#include <QObject>

#include <functional>
#include <vector>

namespace tomekeeper {

// Turns the blocks read from a photo into review candidates on the main thread, a few at a time, so a
// photo with many blocks fills the list progressively without holding the event loop. Everything stops
// with the resolver: a closed screen hears nothing more.
class CandidateResolver : public QObject {
    Q_OBJECT

public:
    static constexpr qsizetype maximumPending = 10;

    using ResultCallback = std::function<void(BookCandidate candidate, qsizetype done, qsizetype total)>;

    explicit CandidateResolver(QObject *parent = nullptr);

    // One candidate per block, handed to onResult in the order the jobs finish, then onDone. A new call
    // abandons the previous one.
    void resolveCandidates(std::vector<TextRecognitionService::ScannedBlock> blocks, ResultCallback onResult,
                           std::function<void()> onDone);

    // The run in progress stops: its callbacks are not called again.
    void abandon();

    // The block's lines joined by single spaces; nothing else is filled in.
    static BookCandidate candidate(const TextRecognitionService::ScannedBlock &block);

    qsizetype pendingCount() const { return m_pending; }
    // The most jobs that were pending at once since the last call.
    qsizetype largestPendingCount() const { return m_largestPending; }

private:
    void startJob();

    std::vector<TextRecognitionService::ScannedBlock> m_blocks;
    ResultCallback m_onResult;
    std::function<void()> m_onDone;
    size_t m_next = 0;
    qsizetype m_done = 0;
    qsizetype m_pending = 0;
    qsizetype m_largestPending = 0;
    quint64 m_run = 0;
};

} // namespace tomekeeper
