// Links of a road network held in memory, without a database: attribute
// arrays by edge index of one graph, its speed-profile store and its own
// forbidden turns. The searches read it as they read a Drmhelper
// (link_source_runs.h). Units: lengths in metres, free-flow speeds in km/h.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "roadmesh/errors.h"
#include "roadmesh/graph/graph.h"
#include "roadmesh/graph/link_tables.h"
#include "roadmesh/profile_store/profile_store.h"
#include "roadmesh/searches/turn_table.h"

namespace roadmesh {

class NetworkLinks {
public:
    // One value per edge of graph, by edge index; geojson may hold empty
    // texts. A wrong count, or a length or speed that is NaN or negative, is
    // refused with InvalidInput naming the argument.
    NetworkLinks(std::shared_ptr<Graph> graph, const std::vector<float>& length, const std::vector<float>& ffspeed,
                 const std::vector<std::uint64_t>& h5key, std::vector<std::string> geojson);
    NetworkLinks(const NetworkLinks&) = delete;
    NetworkLinks& operator=(const NetworkLinks&) = delete;

    const std::shared_ptr<Graph>& graph() const { return graph_; }
    const LinkTables& link_tables() const { return *tables_; }

    void open_hdf(const std::string& file_name, const std::string& dataset_name) { hdf_.open(file_name, dataset_name); }
    void close_hdf() { hdf_.close(); }
    const ProfileStore& profile_store() const { return hdf_; }

    // Replaces the forbidden turns: from[k] may not be followed by to[k]
    // (edge indices; refused with InvalidInput when out of range).
    void set_turn_restrictions(const std::vector<int>& from, const std::vector<int>& to);
    // Replaces them with those a turn restrictions file names, matched by
    // link identifier as the global file is (Hyperpath_TD::get_turn_restrictions
    // refuses a file it cannot read; nothing changes then).
    void read_turn_restrictions(const std::string& path);
    // The forbidden turns among the network's edges.
    const TurnTable& turn_table() const { return *turns_; }
    // The same for g; another graph than the network's gets them matched by
    // link identifier. Edges added since the turns were set have none.
    std::shared_ptr<const TurnTable> turn_table_for(const Graph& g) const;

    // Runs search(tables); a link they lack is reported as not in this
    // network.
    template <class Search>
    auto search_links(const Graph& g, Search&& search) const -> decltype(search(std::declval<const LinkTables&>()));

private:
    void keep_turns(std::shared_ptr<const TurnTable> table, std::string lines);

    std::shared_ptr<Graph> graph_;
    std::shared_ptr<const LinkTables> tables_;
    ProfileStore hdf_;
    std::shared_ptr<const TurnTable> turns_;
    // The same turns as lines "from,to" of link identifiers, for other
    // graphs, and their stamp.
    std::shared_ptr<const std::string> lines_;
    std::uint64_t lines_stamp_ = 0;
};

// The text of a lookup miss in a network's links.
std::string not_in_network_links(const LinkNotFound& missing);

template <class Search>
auto NetworkLinks::search_links(const Graph&, Search&& search) const
    -> decltype(search(std::declval<const LinkTables&>())) {
    try {
        return search(*tables_);
    } catch (const LinkNotFound& missing) {
        throw NotFound(not_in_network_links(missing));
    }
}

}  // namespace roadmesh
