#pragma once

#include <QtGlobal>

#include <functional>
#include <optional>

namespace tomekeeper {

// Which records of one type to fetch, in what order. Without an order, records come in insertion order;
// sorting is stable, so ties keep that order too.
template <class T> struct FetchDescriptor {
    std::function<bool(const T &)> predicate;
    std::function<bool(const T &, const T &)> lessThan;
    std::optional<qsizetype> limit;
};

} // namespace tomekeeper
