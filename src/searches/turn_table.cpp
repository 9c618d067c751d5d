/*
 * Builds a compact table of turns, each a pair of a from-edge and a to-edge, out of index pairs,
 * restriction entries or lines of text. Entries and lines first have their identifiers resolved to
 * edge indices; all sources then end in the same step, which sorts the pairs, drops duplicates and
 * groups them by from-edge. The table made from a graph's text is kept with the graph and reused
 * while both the graph's version and the text's stamp match.
 */
#include "roadmesh/searches/turn_table.h"

#include <algorithm>
#include <mutex>
#include <string_view>
#include <unordered_map>

#include "roadmesh/errors.h"

namespace roadmesh {

namespace {

void check_edges(const std::vector<int>& edges, int edge_count, const char* name) {
    for (std::size_t k = 0; k < edges.size(); ++k)
        if (edges[k] < 0 || edges[k] >= edge_count)
            throw InvalidInput(std::string(name) + "[" + std::to_string(k) + "]: expected an edge index from 0 to " +
                               std::to_string(edge_count - 1) + ", got " + std::to_string(edges[k]));
}

// Every edge an identifier names: the one the graph's index finds, and the
// older edges that share the identifier (rare: kept aside).
class EdgesByName {
public:
    explicit EdgesByName(const Graph& g) : g_(g) {
        // An edge the index does not return for its own identifier shares it with another: if 2
        // and 7 have the same one and the index finds 7, edge 2 is listed here.
        for (int e = 0; e < g.edge_count; ++e)
            if (g.find_edge(g.edge_id(e)) != e) shared_[g.edge_id(e)].push_back(e);
    }
    template <class Visit>
    void each(std::string_view id, Visit&& visit) const {
        const int e = g_.find_edge(id);
        // An unknown identifier visits nothing, so a turn that names one is dropped without an
        // error.
        if (e < 0) return;
        visit(e);
        if (shared_.empty()) return;
        const auto more = shared_.find(id);
        if (more != shared_.end())
            for (int k : more->second) visit(k);
    }

private:
    const Graph& g_;
    // The keys are views, so the identifiers they point to must stay in place while this object
    // lives.
    std::unordered_map<std::string_view, std::vector<int>> shared_;
};

// Every pair an entry names: each comma splits it into a first and a second
// identifier.
void add_turns(const EdgesByName& edges, std::string_view entry, std::vector<std::pair<int, int>>& turns) {
    // Identifiers may hold commas themselves, so each split is tried: "a,b,c" is read as "a" with
    // "b,c" and as "a,b" with "c". An entry without a comma gives no turn.
    for (std::size_t comma = entry.find(','); comma != std::string_view::npos; comma = entry.find(',', comma + 1)) {
        const std::string_view first = entry.substr(0, comma), second = entry.substr(comma + 1);
        edges.each(first, [&](int x) { edges.each(second, [&](int y) { turns.emplace_back(x, y); }); });
    }
}

}  // namespace

TurnTable TurnTable::from_pairs(int edge_count, const std::vector<int>& from, const std::vector<int>& to) {
    if (from.size() != to.size())
        throw InvalidInput("to_edges: expected as many edges as from_edges (" + std::to_string(from.size()) +
                           "), got " + std::to_string(to.size()));
    // The indices later address the offset array unchecked, so they are tested before anything is
    // built.
    check_edges(from, edge_count, "from_edges");
    check_edges(to, edge_count, "to_edges");
    std::vector<std::pair<int, int>> turns(from.size());
    for (std::size_t k = 0; k < from.size(); ++k) turns[k] = {from[k], to[k]};
    return from_sorted(edge_count, turns);
}

TurnTable TurnTable::from_entries(const Graph& g, const TurnRestrictions& entries) {
    const EdgesByName edges(g);
    std::vector<std::pair<int, int>> turns;
    for (const std::string& entry : entries) add_turns(edges, entry, turns);
    return from_sorted(g.edge_count, turns);
}

TurnTable TurnTable::from_lines(const Graph& g, std::string_view text) {
    const EdgesByName edges(g);
    std::vector<std::pair<int, int>> turns;
    for_each_line(text, [&](std::string_view line) { add_turns(edges, line, turns); });
    return from_sorted(g.edge_count, turns);
}

// Reorders the caller's list in place. With 3 edges, the turns (0,2), (2,0), (0,1), (0,2) become
// successors 1, 2, 0 and offsets 0, 2, 2, 3: row e runs from offset e up to offset e + 1, and edge
// 1 has an empty row.
TurnTable TurnTable::from_sorted(int edge_count, std::vector<std::pair<int, int>>& turns) {
    std::sort(turns.begin(), turns.end());
    turns.erase(std::unique(turns.begin(), turns.end()), turns.end());
    TurnTable table;
    table.offset_.assign(static_cast<std::size_t>(edge_count) + 1, 0);
    table.successor_.reserve(turns.size());
    for (const auto& t : turns) {
        // Counted one place further on, so that the running sum below turns the counts into row
        // starts.
        ++table.offset_[static_cast<std::size_t>(t.first) + 1];
        table.successor_.push_back(t.second);
    }
    for (std::size_t k = 1; k < table.offset_.size(); ++k) table.offset_[k] += table.offset_[k - 1];
    return table;
}

std::vector<std::pair<int, int>> TurnTable::pairs() const {
    std::vector<std::pair<int, int>> out;
    out.reserve(successor_.size());
    for (int e = 0; e < rows(); ++e)
        for (int k = offset_[static_cast<std::size_t>(e)]; k < offset_[static_cast<std::size_t>(e) + 1]; ++k)
            out.emplace_back(e, successor_[static_cast<std::size_t>(k)]);
    return out;
}

std::shared_ptr<const TurnTable> graph_turn_table(const Graph& g, std::uint64_t text_stamp, std::string_view text) {
    GraphForms& forms = g.forms;
    // Held through the build, so threads that ask together wait for one table instead of each
    // making their own.
    std::lock_guard<std::mutex> lock(forms.mutex);
    // The text itself is not compared: a changed text needs a new stamp, or the old table is
    // returned.
    if (forms.turns && forms.turns_version == g.version && forms.turns_stamp == text_stamp)
        return std::static_pointer_cast<const TurnTable>(forms.turns);
    auto made = std::make_shared<const TurnTable>(TurnTable::from_lines(g, text));
    forms.turns = made;
    forms.turns_version = g.version;
    forms.turns_stamp = text_stamp;
    return made;
}

}  // namespace roadmesh
