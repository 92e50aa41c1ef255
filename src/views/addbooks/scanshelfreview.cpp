/*
 * Holds the books recognised in one shelf photo while the user checks them, and writes the
 * selected ones to the store when addSelected() is called. A run moves through beginPhoto(),
 * startReading(), blocksFound(), candidateResolved() for each candidate and finishProcessing(),
 * and signals tell the screen what to redraw. Titles are compared by a normalised key, both within
 * the list and against a cached set of owned titles. An observer on the context marks that cache
 * stale, and the next lookup rebuilds it.
 */
#include "views/addbooks/scanshelfreview.h"

#include "models/book.h"
#include "models/textutils.h"
#include "store/modelcontext.h"

#include <algorithm>

namespace tomekeeper {

ScanShelfReview::ScanShelfReview(ModelContext &context, QObject *parent)
    : QObject(parent)
    , m_context(context)
{
    // The callback captures this, so the destructor has to remove it. It clears a flag and leaves
    // the fetch to the next lookup, so a run of inserts costs one rebuild rather than one each.
    m_observer = context.addObserver([this](const RecordEvent &event) {
        if (Book::changesOwnedTitles(event))
            m_ownedKeysValid = false;
    });
}

ScanShelfReview::~ScanShelfReview()
{
    m_context.removeObserver(m_observer);
}

void ScanShelfReview::beginPhoto()
{
    // State changes come before the signals, because directly connected slots read the list back
    // while the signal is being sent.
    m_candidates.clear();
    m_justAddedCount.reset();
    emit candidatesReset();
    emit stateChanged();
}

void ScanShelfReview::startReading()
{
    m_isProcessing = true;
    m_processingStatus = readingStatus();
    emit stateChanged();
}

void ScanShelfReview::blocksFound(qsizetype count)
{
    if (count == 0)
        return;
    m_processingStatus = preparingStatus();
    emit stateChanged();
}

void ScanShelfReview::candidateResolved(BookCandidate candidate, qsizetype done, qsizetype total)
{
    // The count moves on even when insertCandidate() then drops the candidate, so it tells of
    // candidates resolved, not of rows listed.
    m_processingStatus = preparingStatus(done, total);
    emit stateChanged();
    insertCandidate(std::move(candidate));
}

void ScanShelfReview::finishProcessing()
{
    m_isProcessing = false;
    emit stateChanged();
}

bool ScanShelfReview::insertCandidate(BookCandidate candidate)
{
    const QString key = titleKey(candidate.title);
    if (key.isEmpty())
        return false;
    // Keys are worked out afresh from the current titles, since the user may edit them while
    // candidates still arrive. With "Dune" listed, a new " dune " gives the same key and is
    // dropped.
    for (const BookCandidate &listed : m_candidates) {
        if (titleKey(listed.title) == key)
            return false;
    }
    if (isOwnedTitleKey(key)) {
        candidate.alreadyOwned = true;
        candidate.isSelected = false;
    }
    m_candidates.push_back(std::move(candidate));
    emit candidateAppended(qsizetype(m_candidates.size()) - 1);
    return true;
}

bool ScanShelfReview::isOwnedTitleKey(const QString &key)
{
    if (!m_ownedKeysValid) {
        m_ownedKeys.clear();
        // Wish list books stay out of the set, so a title that is merely wished for is not marked
        // as owned.
        for (const Book *book : m_context.fetch<Book>({[](const Book &b) { return !b.onWishlist(); }, {}, {}}))
            m_ownedKeys.insert(titleKey(book->title()));
        m_ownedKeysValid = true;
    }
    return m_ownedKeys.contains(key);
}

void ScanShelfReview::setAllSelected(bool selected)
{
    for (BookCandidate &candidate : m_candidates)
        candidate.isSelected = selected;
    emit selectionChanged();
}

qsizetype ScanShelfReview::indexOf(const QUuid &id) const
{
    const auto found = std::find_if(m_candidates.begin(), m_candidates.end(),
                                    [&id](const BookCandidate &candidate) { return candidate.id == id; });
    return found == m_candidates.end() ? -1 : qsizetype(found - m_candidates.begin());
}

void ScanShelfReview::setSelected(qsizetype index, bool selected)
{
    // This also absorbs the -1 that indexOf() gives for a candidate that has gone. An unchanged
    // value sends no signal.
    if (index < 0 || index >= qsizetype(m_candidates.size()) || m_candidates[size_t(index)].isSelected == selected)
        return;
    m_candidates[size_t(index)].isSelected = selected;
    emit selectionChanged();
}

void ScanShelfReview::setTitle(qsizetype index, const QString &title)
{
    if (index < 0 || index >= qsizetype(m_candidates.size()))
        return;
    m_candidates[size_t(index)].title = title;
    // The add button counts only titles that are not blank.
    emit selectionChanged();
}

void ScanShelfReview::setAuthor(qsizetype index, const QString &typed)
{
    if (index < 0 || index >= qsizetype(m_candidates.size()))
        return;
    m_candidates[size_t(index)].author = TextUtils::absentIfEmpty(typed);
}

qsizetype ScanShelfReview::selectedCount() const
{
    return std::count_if(m_candidates.begin(), m_candidates.end(), [](const BookCandidate &candidate) {
        return candidate.isSelected && !TextUtils::trimmedWhitespaceAndNewlines(candidate.title).isEmpty();
    });
}

qsizetype ScanShelfReview::addSelected()
{
    qsizetype added = 0;
    for (const BookCandidate &candidate : m_candidates) {
        if (!candidate.isSelected)
            continue;
        const QString title = TextUtils::trimmedWhitespaceAndNewlines(candidate.title);
        if (title.isEmpty())
            continue;
        std::optional<QString> author;
        if (candidate.author) {
            const QString trimmed = TextUtils::trimmedWhitespaceAndNewlines(*candidate.author);
            if (!trimmed.isEmpty())
                author = trimmed;
        }
        Book::insertOrIncrement(
            m_context, title,
            {.author = author, .genre = candidate.genre, .rawScanText = title, .coverImageData = candidate.coverData});
        ++added;
    }
    // Selected candidates with a blank title go too, though they were not added: with three
    // selected and one of them blank, added is 2 and three rows leave.
    std::erase_if(m_candidates, [](const BookCandidate &candidate) { return candidate.isSelected; });
    // Set before the signals, so the screen finds the new count when it redraws in response.
    m_justAddedCount = added;
    emit candidatesReset();
    emit stateChanged();
    return added;
}

QString ScanShelfReview::titleKey(const QString &title)
{
    return TextUtils::trimmedWhitespaceAndNewlines(title.toLower());
}

QString ScanShelfReview::stateLine() const
{
    if (m_candidates.empty())
        return noCandidatesSentence();
    return reviewSentence(qsizetype(m_candidates.size()));
}

QString ScanShelfReview::reviewSentence(qsizetype candidateCount)
{
    // The text carries markup, so the label that shows it has to be in rich text mode.
    return QStringLiteral("Found ") + TextUtils::counted(candidateCount, QStringLiteral("book")) +
           QStringLiteral(". <b>Nothing is saved yet</b> — check the ones you want, then press the Add button below.");
}

QString ScanShelfReview::noCandidatesSentence()
{
    return QStringLiteral("We couldn't match any books in this photo. Try a clearer, closer photo, or add a book by "
                          "typing below.");
}

QString ScanShelfReview::addButtonText(qsizetype selectedCount)
{
    return QStringLiteral("Add ") + TextUtils::counted(selectedCount, QStringLiteral("Book")) +
           QStringLiteral(" to Library");
}

QString ScanShelfReview::confirmationText(qsizetype added)
{
    return QStringLiteral("Added ") + TextUtils::counted(added, QStringLiteral("book")) +
           QStringLiteral(" to your library.");
}

QString ScanShelfReview::preparingStatus(qsizetype done, qsizetype total)
{
    return preparingStatus() + QStringLiteral(" (") + QString::number(done) + QStringLiteral("/") +
           QString::number(total) + QStringLiteral(")");
}

} // namespace tomekeeper
