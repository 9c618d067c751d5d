// Gateway to the road database and the speed-profile store: builds graphs
// from a PostGIS link table, keeps the per-link attribute tables the searches
// read, and holds the profile store they read speeds from.
#pragma once

#include <boost/shared_ptr.hpp>
#include <memory>
#include <string>
#include <utility>

#include "graph.h"
#include "link_tables.h"
#include "pg_session.h"
#include "profile_store.h"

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
    boost::shared_ptr<Graph> make_graph(const std::string& table, int vertex_capacity, int edge_capacity);
    // As make_graph; a link shorter than count_threshold observations whose
    // whole metres exceed length_limit gets an infinite length, so no finite
    // path uses it.
    boost::shared_ptr<Graph> make_graph2(const std::string& table, int vertex_capacity, int edge_capacity,
                                         int length_limit, int count_threshold);
    // The links of table `links` lying wholly inside the bounding box of two
    // circles of radius metres (EPSG 3857) around the origin and the
    // destination (longitude, latitude in EPSG 4326), that also satisfy
    // condition, an SQL boolean expression over the columns of `links`.
    boost::shared_ptr<Graph> make_subgraph(float x_o, float y_o, float x_d, float y_d, const std::string& condition,
                                           int radius);
    // The point of node_table nearest to (x, y) in EPSG 4326, measured in
    // EPSG 4301. An empty table is an error.
    NearestNode get_nearest_nodecode(float x, float y, const std::string& node_table);

    void open_hdf(const std::string& file_name, const std::string& dataset_name) { hdf.open(file_name, dataset_name); }
    void close_hdf() { hdf.close(); }

    const LinkTables& link_tables() const { return tables; }
    const ProfileStore& profile_store() const { return hdf; }
    const boost::shared_ptr<Graph>& last_graph() const { return graph; }

private:
    struct LinkRows;
    boost::shared_ptr<Graph> build_from_table(const std::string& sql, int vertex_capacity, int edge_capacity,
                                              int length_limit, int count_threshold);
    void commit(LinkRows& rows, boost::shared_ptr<Graph> built);

    ProfileStore hdf;
    LinkTables tables;
    boost::shared_ptr<Graph> graph;
    PgSession conn;
};
