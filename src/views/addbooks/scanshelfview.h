#pragma once

#include "services/recognition/textrecognitionservice.h"
#include "views/common/viewenvironment.h"

#include <QFutureWatcher>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QProgressBar;
class QVBoxLayout;

namespace tomekeeper {

class BookListDropImport;
class CandidateResolver;
class DropZone;
class GlassCard;
class QuickAddBookField;
class ScanShelfReview;
class SubtleButton;

// Add Books, the screen the window opens on: a shelf photo is read on this computer and every block of
// text becomes a title to review and add; a title can be typed; a book list can be dropped or chosen.
// Nothing is stored until the user adds it.
class ScanShelfView : public QWidget {
    Q_OBJECT

public:
    // Asks for a file to open; an empty path when the user cancels.
    using FileChooser = std::function<QString(QWidget *parent)>;

    explicit ScanShelfView(const ViewEnvironment &environment, QWidget *parent = nullptr);
    ~ScanShelfView() override;

    // A new photo: the review list starts again and the photo is read.
    void setImage(const QImage &image);
    void runDetection(const QImage &image);
    // A photo or a book list from the file chooser. A photo chosen while another is read ends that reading
    // at once.
    void chooseFile();
    void setFileChooser(FileChooser chooser) { m_fileChooser = std::move(chooser); }

    // How long one photo may be read. Ten seconds is some ten times what a shelf photo takes here, enough
    // for a slow or busy computer; a photo that needs more is texture the engine cannot make sense of, and
    // what it read by then is shown.
    static constexpr std::chrono::milliseconds readingTimeLimit{10'000};
    void setReadingTimeLimit(std::chrono::milliseconds limit) { m_readingTimeLimit = limit; }

    const QImage &image() const { return m_image; }
    bool isProcessing() const;
    ScanShelfReview &review() const { return *m_review; }
    BookListDropImport &bookListImport() const { return *m_bookListImport; }
    CandidateResolver &resolver() const { return *m_resolver; }
    DropZone *dropZone() const { return m_dropZone; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void stopReading();
    void abandonReading();
    QWidget *buildNoPhotoArea();
    QWidget *buildPhotoArea();
    QWidget *buildQuickAdd();
    QWidget *candidateRow(qsizetype index);
    void rebuildRows();
    void appendRow(qsizetype index);
    void refreshSelection();
    void refreshState();
    void refreshImportLines();
    void showDestinationSheetIfPending();
    void takeRecognizedBlocks(std::vector<TextRecognitionService::ScannedBlock> blocks);

    ViewEnvironment m_environment;
    FileChooser m_fileChooser;
    QImage m_image;
    ScanShelfReview *m_review;
    CandidateResolver *m_resolver;
    BookListDropImport *m_bookListImport;
    QFutureWatcher<std::vector<TextRecognitionService::ScannedBlock>> *m_recognition = nullptr;
    std::shared_ptr<TextRecognizer::Stop> m_readingStop;
    std::chrono::milliseconds m_readingTimeLimit = readingTimeLimit;

    QWidget *m_noPhotoArea = nullptr;
    DropZone *m_dropZone = nullptr;
    QWidget *m_importStatusLine = nullptr;
    QLabel *m_importStatusText = nullptr;
    QWidget *m_importErrorLine = nullptr;
    QLabel *m_importErrorText = nullptr;

    QWidget *m_photoArea = nullptr;
    QLabel *m_photo = nullptr;
    QWidget *m_progressLine = nullptr;
    QProgressBar *m_progress = nullptr;
    QLabel *m_progressText = nullptr;
    QLabel *m_stateSentence = nullptr;
    SubtleButton *m_choosePhoto = nullptr;
    QWidget *m_confirmationLine = nullptr;
    QLabel *m_confirmationText = nullptr;
    QWidget *m_reviewBlock = nullptr;
    GlassCard *m_reviewCard = nullptr;
    QVBoxLayout *m_rows = nullptr;
    SubtleButton *m_addButton = nullptr;
    QuickAddBookField *m_quickAdd = nullptr;
};

} // namespace tomekeeper
