#pragma once

#include "views/addbooks/bookcandidate.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <optional>
#include <vector>

namespace tomekeeper {

class ModelContext;

// The state of the Add Books screen's photo review and its rules: which candidates join the list, which
// are marked as already owned, what adding does, and the texts the screen shows. Nothing here is stored
// until addSelected().
class ScanShelfReview : public QObject {
    Q_OBJECT

public:
    explicit ScanShelfReview(ModelContext &context, QObject *parent = nullptr);
    ~ScanShelfReview() override;

    const std::vector<BookCandidate> &candidates() const { return m_candidates; }
    // Where the candidate with this identifier is in the list now; -1 once it has gone.
    qsizetype indexOf(const QUuid &id) const;
    bool isProcessing() const { return m_isProcessing; }
    const QString &processingStatus() const { return m_processingStatus; }
    const std::optional<qsizetype> &justAddedCount() const { return m_justAddedCount; }

    // A new photo: the list, unadded edits included, and the confirmation go.
    void beginPhoto();
    // The run's steps, in order: reading starts, blocks were found, each candidate arrives, the run ends.
    void startReading();
    void blocksFound(qsizetype count);
    void candidateResolved(BookCandidate candidate, qsizetype done, qsizetype total);
    void finishProcessing();

    // False when the candidate was dropped: an empty title key, or one already in the list.
    bool insertCandidate(BookCandidate candidate);

    void setAllSelected(bool selected);
    void setSelected(qsizetype index, bool selected);
    void setTitle(qsizetype index, const QString &title);
    // An empty field makes the author absent; anything else is kept as typed.
    void setAuthor(qsizetype index, const QString &typed);

    // Selected candidates with a title that is not blank.
    qsizetype selectedCount() const;
    // Inserts or adds a copy for each selected candidate with a title, then takes every selected one off
    // the list. Returns how many were added.
    qsizetype addSelected();

    // Lower-cased, then trimmed: case and surrounding spaces do not make two titles different.
    static QString titleKey(const QString &title);

    // The sentence beside the photo when the run is over: the Review sentence in rich text, with its
    // bold words, or the No candidates one.
    QString stateLine() const;
    static QString reviewSentence(qsizetype candidateCount);
    static QString addButtonText(qsizetype selectedCount);
    static QString confirmationText(qsizetype added);

    static QString readingStatus() { return QStringLiteral("Reading your shelf..."); }
    static QString preparingStatus() { return QStringLiteral("Preparing text for review…"); }
    static QString preparingStatus(qsizetype done, qsizetype total);
    static QString noCandidatesSentence();

signals:
    // The whole list changed (a new photo, or candidates were added).
    void candidatesReset();
    void candidateAppended(qsizetype index);
    // A candidate's selection changed (by the user or by select all / none).
    void selectionChanged();
    // isProcessing, processingStatus or justAddedCount changed.
    void stateChanged();

private:
    bool isOwnedTitleKey(const QString &key);

    ModelContext &m_context;
    std::vector<BookCandidate> m_candidates;
    bool m_isProcessing = false;
    QString m_processingStatus;
    std::optional<qsizetype> m_justAddedCount;
    // Title keys of the owned books, rebuilt after any book is added, deleted, renamed or moved.
    QSet<QString> m_ownedKeys;
    bool m_ownedKeysValid = false;
    int m_observer = 0;
};

} // namespace tomekeeper
