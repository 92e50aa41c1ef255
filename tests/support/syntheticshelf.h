#pragma once

#include <QImage>
#include <QSize>
#include <QStringList>

namespace tomekeeper {

// A drawn photo of a bookshelf for the recognition tests and benchmark: standing spines whose titles run
// top-to-bottom or bottom-to-top, dark on light and light on dark, leaning a little, some with the author
// further down the spine, beside a stack of books lying flat; softened and saved as a JPEG like a photo.
class SyntheticShelf {
public:
    enum class Layout {
        Packed,           // spines side by side on a wooden shelf
        ApartOnLightWall, // spines with gaps between them against a pale wall: dark ones stand alone
        SpinesOnly,       // twenty spines side by side across the whole shelf, none lying flat
    };

    // The same arguments always give the same shelf. More shelves stacked in one photo make every title
    // smaller, as in a photo taken from further away.
    static SyntheticShelf drawn(QSize size, quint32 seed, int shelves = 1, Layout layout = Layout::Packed);

    const QImage &image() const { return m_image; }
    // Every title on the shelf, once each.
    const QStringList &titles() const { return m_titles; }
    // The authors printed on spines, as often as printed.
    const QStringList &authors() const { return m_authors; }

    // Lower-cased letters and digits only: how a recognised block is matched to a title.
    static QString matchKey(const QString &text);
    // The titles of which some text has exactly the title's match key.
    QStringList titlesFoundIn(const QStringList &texts) const;

private:
    QImage m_image;
    QStringList m_titles;
    QStringList m_authors;
};

} // namespace tomekeeper
