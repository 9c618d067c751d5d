// Gateway to the road database and the speed-profile store: builds graphs
// from a PostGIS link table, keeps the per-link attribute tables the searches
// read, and holds the profile store they read speeds from.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "roadmesh/errors.h"
#include "roadmesh/graph/change_stamp.h"
#include "roadmesh/graph/graph.h"
#include "roadmesh/graph/link_tables.h"
#include "roadmesh/database/pg_session.h"
#include "roadmesh/database/turn_restrictions_path.h"
#include "roadmesh/profile_store/profile_store.h"

namespace roadmesh {

struct NearestNode {
    std::string wkt;   // the node's point as well-known text, in the table's coordinates
    float lon = 0.0f;  // EPSG 4326
    float lat = 0.0f;
};

class Drmhelper {
public:
    // Connection settings from the PostgreSQL client environment, or from
    // conninfo first (see PgSession); connects at once.
    Drmhelper();
    explicit Drmhelper(const std::string& conninfo);
    Drmhelper(const Drmhelper&) = delete;
    Drmhelper& operator=(const Drmhelper&) = delete;

    // Every builder either succeeds, adding the links it read to the
    // attribute tables and keeping its graph as `graph`, or throws and leaves
    // both as they were. Database failures throw DatabaseError.
    std::shared_ptr<Graph> make_graph(const std::string& table, int vertex_capacity, int edge_capacity);
    // As make_graph; a link shorter than count_threshold observations whose
    // whole metres exceed length_limit gets an infinite length, so no finite
    // path uses it.
    std::shared_ptr<Graph> make_graph2(const std::string& table, int vertex_capacity, int edge_capacity,
                                         int length_limit, int count_threshold);
    // The links of the link table (named as for make_graph) lying wholly
    // inside the bounding box of two circles of radius metres (EPSG 3857)
    // around the origin and the destination (longitude, latitude in EPSG
    // 4326), that also satisfy condition, an SQL boolean expression over the
    // table's columns.
    std::shared_ptr<Graph> make_subgraph(float x_o, float y_o, float x_d, float y_d, const std::string& condition,
                                           int radius, const std::string& table = "links");
    // The point of node_table nearest to (x, y) in EPSG 4326, by planar
    // distance in the table's own coordinates (the SRID of its geometries);
    // a GiST index on geom spares the server reading every row. An empty
    // table, and geometries without an SRID, are errors.
    NearestNode get_nearest_nodecode(float x, float y, const std::string& node_table);

    void open_hdf(const std::string& file_name, const std::string& dataset_name) { hdf.open(file_name, dataset_name); }
    void close_hdf() { hdf.close(); }

    // Asked while a database call waits for the server; true cancels the
    // statement and the call throws DatabaseInterrupted.
    void set_interrupt_check(InterruptCheck check) { conn.set_interrupt_check(std::move(check)); }

    // Every link this helper has read, each with the values of its latest read.
    const LinkTables& link_tables() const { return *tables; }
    // What a search on g with this helper reads: the links of the build that
    // made g, when this helper made it and it has not grown since, so later
    // builds change nothing for it; else the helper's tables, by link.
    const LinkTables& links_for(const Graph& g) const;
    // Runs search(links_for(g)); a link the helper's tables lack is reported
    // with its likely cause.
    template <class Search>
    auto search_links(const Graph& g, Search&& search) const -> decltype(search(std::declval<const LinkTables&>()));

    const ProfileStore& profile_store() const { return hdf; }
    // The turns the process's restrictions file forbids among g's edges
    // (turn_table_of_file): the file is global, not the helper's.
    std::shared_ptr<const TurnTable> turn_table_for(const Graph& g) const { return turn_table_of_file(g); }
    const std::shared_ptr<Graph>& last_graph() const { return graph; }

private:
    struct LinkRows;
    std::shared_ptr<Graph> build_from_table(const std::string& sql, int vertex_capacity, int edge_capacity,
                                              int length_limit, int count_threshold);
    void commit(LinkRows& rows, std::shared_ptr<Graph> built);
    std::string subgraph_source(const std::string& table);

    ProfileStore hdf;
    // Shared with the graph of the first build until a later one adds to
    // them: a single build keeps its links once.
    std::shared_ptr<LinkTables> tables = std::make_shared<LinkTables>();
    const std::uint64_t builder_stamp = next_change_stamp();  // tells the graphs this helper built
    std::shared_ptr<Graph> graph;
    PgSession conn;
};

// The text of a lookup miss in the helper's tables, with the likely cause.
std::string not_in_helper_tables(const LinkNotFound& missing);

template <class Search>
auto Drmhelper::search_links(const Graph& g, Search&& search) const
    -> decltype(search(std::declval<const LinkTables&>())) {
    const LinkTables& links = links_for(g);
    try {
        return search(links);
    } catch (const LinkNotFound& missing) {
        throw NotFound(not_in_helper_tables(missing));
    }
}

}  // namespace roadmesh
