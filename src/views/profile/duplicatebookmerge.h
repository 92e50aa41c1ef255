#pragma once

#include <QString>

namespace tomekeeper {

class ModelContext;

// "Merge Duplicate Books" of the cloud profile screen: owned books listed more than once under the
// duplicate-title rule fold into one. This is not the sync's own de-duplication, which has its own idea of
// a book and of the record to keep.
class DuplicateBookMerge {
public:
    DuplicateBookMerge() = delete;

    // Folds every group into its first book with a cover (else its first book), which takes the loans, the
    // details it lacks and enough copies for its open loans; the others are deleted without a Recently
    // Deleted entry. Nothing is saved. Returns the number of books deleted.
    static qsizetype mergeDuplicates(ModelContext &context);
    static QString statusText(qsizetype merged);
};

} // namespace tomekeeper
