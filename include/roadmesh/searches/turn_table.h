// Forbidden turns as edge indices: for each edge, the sorted edges that may
// not follow it directly. A turn test is an index lookup, with no string and
// no allocation, so it costs the search next to nothing.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "roadmesh/graph/graph.h"

namespace roadmesh {

// Lines of a turn restrictions file, byte for byte ("from,to").
using TurnRestrictions = std::set<std::string>;

// Calls line(text) for each line of a file's text: the bytes up to each line
// feed, and a last line without one.
template <class Line>
void for_each_line(std::string_view text, Line&& line) {
    std::size_t start = 0;
    for (std::size_t end = text.find('\n'); end != std::string_view::npos; end = text.find('\n', start)) {
        line(text.substr(start, end - start));
        start = end + 1;
    }
    if (start < text.size()) line(text.substr(start));
}

class TurnTable {
public:
    TurnTable() = default;

    // Forbidden turns from→to among edges 0 to edge_count - 1; duplicates
    // count once. An index out of range is refused with InvalidInput naming
    // the argument and position, before anything is built.
    static TurnTable from_pairs(int edge_count, const std::vector<int>& from, const std::vector<int>& to);

    // The entries that name a pair of g's edges: an entry forbids from→to
    // exactly when it equals the identifier of from, a comma and the
    // identifier of to, byte for byte. Identifiers may hold commas, so every
    // comma of an entry is tried; an entry that names no pair forbids nothing.
    static TurnTable from_entries(const Graph& g, const TurnRestrictions& entries);
    // The same for the lines of a file's text (for_each_line).
    static TurnTable from_lines(const Graph& g, std::string_view text);

    // Edges past the table (added after it was built) have no forbidden turn.
    bool forbidden(int from, int to) const noexcept {
        const int* first;
        const int* last;
        successors(from, first, last);
        return contains(first, last, to);
    }
    // The edges that may not follow from, as [first, last); empty when none.
    void successors(int from, const int*& first, const int*& last) const noexcept {
        if (static_cast<unsigned>(from) >= static_cast<unsigned>(rows())) {
            first = last = nullptr;
            return;
        }
        first = successor_.data() + offset_[static_cast<std::size_t>(from)];
        last = successor_.data() + offset_[static_cast<std::size_t>(from) + 1];
    }
    static bool contains(const int* first, const int* last, int to) noexcept {
        // Most edges have one or two forbidden successors: a short range is
        // read in order.
        if (last - first > 8) first = std::lower_bound(first, last, to);
        for (; first != last; ++first)
            if (*first >= to) return *first == to;
        return false;
    }

    bool empty() const noexcept { return successor_.empty(); }
    std::size_t size() const noexcept { return successor_.size(); }  // forbidden turns
    // Edges the table covers.
    int rows() const noexcept { return offset_.empty() ? 0 : static_cast<int>(offset_.size()) - 1; }
    // Every forbidden turn, in order of (from, to).
    std::vector<std::pair<int, int>> pairs() const;

private:
    static TurnTable from_sorted(int edge_count, std::vector<std::pair<int, int>>& turns);
    std::vector<int> offset_;     // by edge index, edge_count + 1 entries
    std::vector<int> successor_;  // sorted within each edge's range
};

// The table of a file's text (TurnTable::from_lines) for g, kept with the
// graph for its version and the text's stamp (a change stamp given to each
// text), so that the searches on one graph convert it once. Several threads
// may ask at once.
std::shared_ptr<const TurnTable> graph_turn_table(const Graph& g, std::uint64_t text_stamp, std::string_view text);

}  // namespace roadmesh
