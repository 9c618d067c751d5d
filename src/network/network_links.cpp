/*
 * Holds length, free-flow speed, key and geometry for the links of one graph, together with its
 * turn restrictions. The constructor checks the arrays and files their values by edge identifier.
 * Restrictions come from index pairs or from a file, and either way are kept both as a table for
 * the own graph and as lines of identifiers. turn_table_for() uses the table for that graph and
 * the lines for another, whose edge indices may differ.
 */
#include "roadmesh/network/network_links.h"

#include <cmath>

#include "roadmesh/graph/change_stamp.h"
#include "roadmesh/searches/turn_restrictions_file.h"

namespace roadmesh {

namespace {

void check_count(std::size_t given, int edges, const char* name) {
    if (given != static_cast<std::size_t>(edges))
        throw InvalidInput(std::string(name) + ": expected one value per edge of the graph (" + std::to_string(edges) +
                           "), got " + std::to_string(given));
}

// The negated comparison also refuses NaN, which v < 0 would let through. Infinity is accepted.
void check_values(const std::vector<float>& values, const char* name, const char* unit) {
    for (std::size_t k = 0; k < values.size(); ++k)
        if (!(values[k] >= 0.0f))
            throw InvalidInput(std::string(name) + "[" + std::to_string(k) + "]: expected " + unit +
                               ", 0 or more, got " + std::to_string(values[k]));
}

}  // namespace

NetworkLinks::NetworkLinks(std::shared_ptr<Graph> graph, const std::vector<float>& length,
                           const std::vector<float>& ffspeed, const std::vector<std::uint64_t>& h5key,
                           std::vector<std::string> geojson)
    : graph_(std::move(graph)) {
    // Must come before the first use of the graph, whose edge_count the checks below need.
    if (!graph_) throw GraphException::GraphNotSet();
    const int edges = graph_->edge_count;
    check_count(length.size(), edges, "length");
    check_count(ffspeed.size(), edges, "ffspeed");
    check_count(h5key.size(), edges, "h5key");
    check_count(geojson.size(), edges, "geojson");
    check_values(length, "length", "metres");
    check_values(ffspeed, "ffspeed", "km/h");
    // Keyed by identifier, as a Drmhelper's, so that the searches read both
    // alike; an identifier two edges share keeps the later edge's values.
    auto tables = std::make_shared<LinkTables>();
    tables->reserve(static_cast<std::size_t>(edges));
    for (int e = 0; e < edges; ++e) {
        LinkRecord& r = (*tables)[graph_->edge_id(e)];
        const std::size_t k = static_cast<std::size_t>(e);
        r.h5key = h5key[k];
        r.length = length[k];
        r.ffspeed = ffspeed[k];
        tables->set_geojson(r, geojson[k]);
        std::string().swap(geojson[k]);  // each text held once at a time
    }
    tables_ = std::move(tables);
    // Starts with an empty table and empty text, so turns_ and lines_ can be dereferenced before
    // any restrictions are set.
    keep_turns(std::make_shared<const TurnTable>(), std::string());
}

// The lines are written from the pairs the table holds, not from the arguments, so both forms
// agree. A pair (0, 3) whose edges are named a and b becomes the line "a,b".
void NetworkLinks::set_turn_restrictions(const std::vector<int>& from, const std::vector<int>& to) {
    auto table = std::make_shared<const TurnTable>(TurnTable::from_pairs(graph_->edge_count, from, to));
    std::string lines;
    for (const auto& [x, y] : table->pairs())
        lines.append(graph_->edge_id(x)).append(",").append(graph_->edge_id(y)).append("\n");
    keep_turns(std::move(table), std::move(lines));
}

void NetworkLinks::read_turn_restrictions(const std::string& path) {
    std::string text = std::move(*read_turn_restrictions_file(path).text);
    // The table is built while text is still whole; the next line moves the text away.
    auto table = std::make_shared<const TurnTable>(TurnTable::from_lines(*graph_, text));
    keep_turns(std::move(table), std::move(text));
}

// Everything is made before the first change, so a failure changes nothing.
void NetworkLinks::keep_turns(std::shared_ptr<const TurnTable> table, std::string lines) {
    // This allocation can throw, so it comes before the members are touched; the pointer moves
    // after it cannot.
    auto kept = std::make_shared<const std::string>(std::move(lines));
    turns_ = std::move(table);
    lines_ = std::move(kept);
    // Each new text gets a new stamp, which turn_table_for() passes on along with the lines.
    lines_stamp_ = next_change_stamp();
}

// Graphs are compared by address, so even an identical copy of the own graph has its table made
// from the lines.
std::shared_ptr<const TurnTable> NetworkLinks::turn_table_for(const Graph& g) const {
    if (&g == graph_.get()) return turns_;
    return graph_turn_table(g, lines_stamp_, *lines_);
}

// Only builds the message; throwing is left to the caller.
std::string not_in_network_links(const LinkNotFound& missing) {
    return std::string(missing.what()) + ": link " + missing.link +
           " is not in the links of this NetworkLinks (an edge added to the graph after they were made, or another "
           "graph)";
}

}  // namespace roadmesh
