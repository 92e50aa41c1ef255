#pragma once

#include <QString>

#include <optional>

namespace tomekeeper {

class Book;

// The lending status of a book as its list row and its cover cell word it.
class BookStatus {
public:
    enum class Tone { Green, Orange, Red, Secondary };

    struct Line {
        QString text;
        Tone tone = Tone::Green;
        // The symbol shown before the text, if any ("checkmark.circle", "person.fill").
        QString symbol;
    };

    struct Row {
        Line main;
        // The due or overdue line under a single borrower's name.
        std::optional<Line> detail;
    };

    static Row row(const Book &book);
    static Line grid(const Book &book);
    // "#a  #b" from "a,,b": pieces between commas, trimmed of spaces and tabs.
    static QString tagsLine(const QString &tags);
    // "×3" beside the title when there are two copies or more.
    static std::optional<QString> quantityBadge(const Book &book);
};

} // namespace tomekeeper
