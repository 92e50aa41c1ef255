/*
 * Builds one candidate per block through queued calls to itself, at most ten waiting per run: a
 * first batch is queued at once, then each finished job queues the next. The run number m_run ties
 * a job to the call that started it, so jobs left over from an abandoned run return without
 * touching the new state.
 */
#include "views/addbooks/candidateresolver.h"

#include <QMetaObject>

namespace tomekeeper {

CandidateResolver::CandidateResolver(QObject *parent)
    : QObject(parent)
{
}

void CandidateResolver::resolveCandidates(std::vector<TextRecognitionService::ScannedBlock> blocks,
                                          ResultCallback onResult, std::function<void()> onDone)
{
    ++m_run;
    m_blocks = std::move(blocks);
    m_onResult = std::move(onResult);
    m_onDone = std::move(onDone);
    m_next = 0;
    m_done = 0;
    m_pending = 0;
    m_largestPending = 0;
    // An empty list reports done at once, before this call returns.
    if (m_blocks.empty()) {
        if (m_onDone)
            m_onDone();
        return;
    }
    // With 25 blocks, jobs 0 to 9 are queued here, and job 0 queues job 10 when it finishes.
    const size_t first = std::min(size_t(maximumPending), m_blocks.size());
    while (m_next < first)
        startJob();
}

void CandidateResolver::abandon()
{
    ++m_run;
    m_blocks.clear();
    m_onResult = nullptr;
    m_onDone = nullptr;
    m_pending = 0;
}

void CandidateResolver::startJob()
{
    const size_t index = m_next++;
    ++m_pending;
    m_largestPending = std::max(m_largestPending, m_pending);
    QMetaObject::invokeMethod(
        this,
        [this, index, run = m_run] {
            // Checked before index is used, since m_blocks may by now be cleared or replaced.
            if (run != m_run)
                return;
            BookCandidate made = candidate(m_blocks[index]);
            --m_pending;
            ++m_done;
            const auto total = qsizetype(m_blocks.size());
            if (m_onResult)
                m_onResult(std::move(made), m_done, total);
            if (run != m_run)
                return; // the callback started another run
            if (m_next < m_blocks.size())
                startJob();
            else if (m_done == total && m_onDone)
                m_onDone();
        },
        Qt::QueuedConnection);
}

BookCandidate CandidateResolver::candidate(const TextRecognitionService::ScannedBlock &block)
{
    BookCandidate made;
    made.title = block.lines.join(u' ');
    return made;
}

} // namespace tomekeeper
