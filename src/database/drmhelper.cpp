#include "roadmesh/database/drmhelper.h"

#include "roadmesh/database/sql_condition.h"
#include "roadmesh/errors.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <iterator>
#include <limits>
#include <string_view>
#include <type_traits>
#include <vector>

namespace roadmesh {

namespace {

const char* const LINK_COLUMNS =
    " SELECT linkcode, h5key, basic_length AS length, ffspeed, ST_AsText(ST_StartPoint(geom)) AS fnode, "
    "ST_AsText(ST_EndPoint(geom))  AS tnode, ST_AsGeojson(ST_Transform(geom, 4326)) AS geojson";

enum Column { LINKCODE, H5KEY, LENGTH, FFSPEED, FNODE, TNODE, GEOJSON, COUNT };

// std::isspace, which depends on the locale, asked only where a locale could
// differ: no locale counts a printable ASCII character as a space.
bool blank(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return (u <= ' ' || u >= 0x7f) && std::isspace(u);
}

// The whole text must be one finite number, independent of the process
// locale: a text that is no number, or one out of range ('1e400'), is an
// error naming the link, never read as 0. Blanks around the number and a
// leading '+' are allowed. NULL is an error unless null_is_zero.
template <class T>
T exact_number(const char* text, const char* column, std::string_view link, bool null_is_zero = false) {
    if (text == nullptr) {
        if (null_is_zero) return T{};
        throw DatabaseError("NULL in column " + std::string(column) + " of link " + std::string(link));
    }
    const char* s = text;
    const char* end = text + std::char_traits<char>::length(text);
    while (s < end && blank(*s)) ++s;
    while (end > s && blank(end[-1])) --end;
    if (s < end && *s == '+' && s + 1 < end && s[1] != '-') ++s;
    T value{};
    auto [stop, error] = std::from_chars(s, end, value);
    bool finite = true;
    if constexpr (std::is_floating_point_v<T>) finite = std::isfinite(value);
    if (error != std::errc() || stop != end || stop == s || !finite)
        throw DatabaseError("cannot read '" + std::string(text) + "' in column " + column + " of link " +
                            std::string(link) + " as a finite number");
    return value;
}

// The message is built only on failure: this runs for every row.
const char* required_text(const char* text, const char* what, const char* link = nullptr) {
    if (text == nullptr)
        throw DatabaseError("NULL " + std::string(what) + " in a link table row" +
                            (link ? ": link " + std::string(link) : ""));
    return text;
}

// The identifiers of a row's link and its end points; empty when one is
// NULL, as add_link then refuses the row.
Graph::EdgeKeys keys_of(const RowFields& f) {
    if (f[LINKCODE] == nullptr || f[FNODE] == nullptr || f[TNODE] == nullptr) return Graph::EdgeKeys({}, {}, {});
    return Graph::EdgeKeys(f[LINKCODE], f[FNODE], f[TNODE]);
}

// Adds a row's link to the graph, from the vertex named by its start point's
// text to the one named by its end point's, and gives its record in the
// build's own tables, geometry filled in. keys are the row's, when it has
// them all.
LinkRecord& add_link(Graph& g, LinkTables& records, const RowFields& f, const Graph::EdgeKeys& keys) {
    const char* id = required_text(f[LINKCODE], "linkcode");
    required_text(f[FNODE], "start point (geometry NULL or not a line)", f[LINKCODE]);
    required_text(f[TNODE], "end point (geometry NULL or not a line)", f[LINKCODE]);
    // One link, one record: a second row of the same link would give both
    // edges the later row's attributes.
    if (g.add_edge_if_new(keys) < 0)
        throw DatabaseError("link " + std::string(id) + " appears in more than one row of the link table");
    // The graph's index hashes identifiers as the tables' does.
    LinkRecord& link = records.record_for(keys.id, keys.id_hash);
    records.set_geojson(link, f[GEOJSON] != nullptr ? f[GEOJSON] : "");
    return link;
}

LinkRecord& add_link(Graph& g, LinkTables& records, const RowFields& f) {
    return add_link(g, records, f, keys_of(f));
}

// Reads the rows of the link table query into a graph and the links'
// records. count_threshold INT_MIN: no count column, nothing blocked.
class LinkReader {
public:
    LinkReader(Graph& g, LinkTables& records, int vertex_capacity, int edge_capacity, int length_limit,
               int count_threshold)
        : g_(g),
          records_(records),
          vertex_hint_(vertex_capacity),
          edge_hint_(edge_capacity),
          reserved_(std::min(edge_capacity, Graph::reserve_bound)),
          length_limit_(length_limit),
          count_threshold_(count_threshold) {}

    void read(const RowBatch& batch) {
        if (static_cast<long long>(g_.edge_count) + static_cast<long long>(batch.size()) > reserved_)
            grow_towards_hints();
        // What the lookups of the batch's identifiers will read is fetched
        // for the whole batch first, step by step, so that the cache misses
        // of its rows overlap.
        keys_.clear();
        for (const RowFields& f : batch) keys_.push_back(keys_of(f));
        for (int step = 0; step < 3; ++step)
            for (const Graph::EdgeKeys& k : keys_) {
                g_.prefetch(k, step);
                records_.prefetch(k.id_hash, step);
            }
        for (std::size_t r = 0; r < batch.size(); ++r) read_row(batch[r], keys_[r]);
    }

private:
    // The capacities are hints, and only a little is reserved for them up
    // front. Once the rows fill that, the hints look honest: the tables grow
    // straight to them, though to no more than 16 times what has arrived,
    // rather than doubling their way there.
    void grow_towards_hints() {
        const auto towards = [](int hint, int seen) {
            return static_cast<int>(std::min<long long>(hint, 16LL * std::max(seen, 1)));
        };
        const int edges = towards(edge_hint_, g_.edge_count);
        if (edges <= g_.edge_count) {
            reserved_ = std::numeric_limits<int>::max();  // past the hints, the tables double as usual
            return;
        }
        g_.reserve(towards(vertex_hint_, g_.vertex_count), edges);
        records_.reserve(static_cast<std::size_t>(edges));
        reserved_ = edges;
    }

    void read_row(const RowFields& f, const Graph::EdgeKeys& k) {
        LinkRecord& link = add_link(g_, records_, f, k);
        const std::string_view id = k.id;
        link.h5key = static_cast<unsigned long long>(exact_number<long long>(f[H5KEY], "h5key", id, true));
        const double length = exact_number<double>(f[LENGTH], "basic_length", id, true);
        if (length > std::numeric_limits<float>::max())
            throw DatabaseError("basic_length of link " + std::string(id) + " is out of range");
        link.length = static_cast<float>(length);
        // Whole metres above the limit: the fraction is cut off.
        if (count_threshold_ != std::numeric_limits<int>::min() &&
            exact_number<long long>(f[COUNT], "count", id, true) < count_threshold_ &&
            std::trunc(length) > static_cast<double>(length_limit_))
            link.length = std::numeric_limits<float>::infinity();
        link.ffspeed = exact_number<float>(f[FFSPEED], "ffspeed", id, true);
    }

    Graph& g_;
    LinkTables& records_;
    const int vertex_hint_, edge_hint_;
    int reserved_;  // edges the tables were last grown for
    const int length_limit_, count_threshold_;
    std::vector<Graph::EdgeKeys> keys_;
};

// Coordinates go into the SQL text with six decimals, whatever the locale.
std::string six_decimals(float v) {
    if (!std::isfinite(v)) throw InvalidInput("coordinate is not a finite number");
    char buf[64];
    auto [end, error] = std::to_chars(buf, buf + sizeof buf, static_cast<double>(v), std::chars_format::fixed, 6);
    (void)error;
    return std::string(buf, end);
}

}  // namespace

// Links read by one build, kept apart until the build has succeeded. They
// are indexed as they arrive, while the server is still sending rows, so
// handing them over afterwards costs little.
struct Drmhelper::LinkRows {
    LinkRows() = default;
    // The count is a hint, as for the graph.
    explicit LinkRows(int links) {
        read.reserve(static_cast<std::size_t>(std::min(std::max(links, 0), Graph::reserve_bound)));
    }
    LinkTables read;
};

Drmhelper::Drmhelper() : Drmhelper(std::string()) {}

Drmhelper::Drmhelper(const std::string& conninfo) : conn(conninfo) {}

// Every allocation comes before the first change, so a failed one changes
// nothing.
void Drmhelper::commit(LinkRows& rows, std::shared_ptr<Graph> built) {
    auto own = std::make_shared<LinkTables>(std::move(rows.read));
    if (tables->empty()) {
        tables = own;
    } else {
        // Tables a graph still reads as its own are never written: the
        // helper takes a copy to write.
        std::shared_ptr<LinkTables> target = tables.use_count() > 1 ? std::make_shared<LinkTables>(*tables) : tables;
        target->merge_from(LinkTables(*own));
        tables = std::move(target);
    }
    built->built_links = std::move(own);
    built->built_by = builder_stamp;
    graph = std::move(built);
}

const LinkTables& Drmhelper::links_for(const Graph& g) const {
    if (g.built_by == builder_stamp && g.built_links &&
        g.built_links->size() == static_cast<std::size_t>(g.edge_count))
        return *g.built_links;
    return *tables;
}

std::string not_in_helper_tables(const LinkNotFound& missing) {
    return std::string(missing.what()) + ": link " + missing.link +
           " is not in the link tables of this Drmhelper (the graph was not built by it)";
}

std::shared_ptr<Graph> Drmhelper::make_graph(const std::string& table, int vertex_capacity, int edge_capacity) {
    const std::string sql = std::string(LINK_COLUMNS) + " FROM " + conn.quote_table_name(table);
    return build_from_table(sql, vertex_capacity, edge_capacity, 0, std::numeric_limits<int>::min());
}

std::shared_ptr<Graph> Drmhelper::make_graph2(const std::string& table, int vertex_capacity, int edge_capacity,
                                                int length_limit, int count_threshold) {
    const std::string sql = std::string(LINK_COLUMNS) + ", count  FROM " + conn.quote_table_name(table);
    return build_from_table(sql, vertex_capacity, edge_capacity, length_limit, count_threshold);
}

// sql is one SELECT; the graph grows while its rows arrive.
std::shared_ptr<Graph> Drmhelper::build_from_table(const std::string& sql, int vertex_capacity, int edge_capacity,
                                                     int length_limit, int count_threshold) {
    // Made once here so that bad capacities are refused before the database
    // is asked; a retried unit starts from a fresh one.
    std::shared_ptr<Graph> built = std::make_shared<Graph>(vertex_capacity, edge_capacity);
    LinkRows rows;
    conn.run([&](PgTransaction& tx) {
        built = std::make_shared<Graph>(vertex_capacity, edge_capacity);
        rows = LinkRows(edge_capacity);
        LinkReader reader(*built, rows.read, vertex_capacity, edge_capacity, length_limit, count_threshold);
        tx.stream_rows(sql, [&](const RowBatch& batch) { reader.read(batch); });
    });
    commit(rows, built);
    return built;
}

// The link table as the subgraph's selection names it: another table is
// quoted and called `links` there, so the rest of the text stays one. The
// default keeps the text the statement has always had.
std::string Drmhelper::subgraph_source(const std::string& table) {
    if (table == "links") return "links";
    const std::vector<std::string> parts = split_table_name(table);
    // An unqualified name is looked up in pg_temp first, where the views of
    // the selection would hide a table of the same name.
    static const char* const views[] = {"box", "buffer_o", "buffer_d", "subgraph_links"};
    if (parts.size() == 1 && std::find(std::begin(views), std::end(views), parts[0]) != std::end(views))
        throw DatabaseError("link table " + table + " has the name of a temporary view of make_subgraph: " +
                            "name it with its schema (such as public." + table + ")");
    return conn.quote_table_name(table) + " AS links";
}

std::shared_ptr<Graph> Drmhelper::make_subgraph(float x_o, float y_o, float x_d, float y_d,
                                                  const std::string& condition, int radius, const std::string& table) {
    check_sql_condition(condition);
    const std::string source = subgraph_source(table);
    // Fixed text and numbers of ours only; temporary views are looked up in
    // pg_temp so that a permanent view of the same name is never dropped.
    const std::string views =
        " SET LOCAL standard_conforming_strings = on;"
        " DROP VIEW IF EXISTS pg_temp.subgraph_links; DROP VIEW IF EXISTS pg_temp.subgraph_nodes;"
        " DROP VIEW IF EXISTS pg_temp.box; DROP VIEW IF EXISTS pg_temp.buffer_o; DROP VIEW IF EXISTS pg_temp.buffer_d;"
        " CREATE TEMP VIEW Buffer_O AS SELECT ST_Buffer( ST_Transform (        ST_SetSRID(ST_MakePoint(" +
        six_decimals(x_o) + "," + six_decimals(y_o) + "), 4326), 3857 )," + std::to_string(radius) +
        " ) AS geom; CREATE TEMP VIEW Buffer_D AS SELECT ST_Buffer( ST_Transform (       ST_SetSRID(ST_MakePoint(" +
        six_decimals(x_d) + "," + six_decimals(y_d) + "), 4326), 3857 )," + std::to_string(radius) +
        " ) AS geom; CREATE TEMP VIEW box as SELECT ST_Envelope(  ST_UNION(Buffer_O.geom, Buffer_D.geom)  ) AS geom"
        " FROM buffer_o, buffer_d;";
    // The caller's condition filters only links already inside the box, and
    // the statement that holds it goes alone through the extended protocol:
    // it cannot widen the selection or run a statement of its own. The
    // condition was checked to close every parenthesis it opens and none
    // other, outside literals read with the string rules set above.
    const std::string selection =
        " CREATE TEMP VIEW subgraph_links AS SELECT * FROM (SELECT links.* FROM " + source +
        ", box WHERE ST_Contains( box.geom, ST_Transform(links.geom, 3857))) AS in_box WHERE (" + condition + "\n);";
    // Capacity: the vertices are named by the points' text, so count those.
    const std::string count_vertices =
        "SELECT COUNT(*) AS n FROM (SELECT ST_AsText(ST_StartPoint(geom)) FROM subgraph_links UNION"
        " SELECT ST_AsText(ST_EndPoint(geom)) FROM subgraph_links) AS t;";
    const std::string count_links = "SELECT count(*) AS m FROM subgraph_links;";
    const std::string links = std::string(LINK_COLUMNS) + " FROM subgraph_links;";

    std::shared_ptr<Graph> built;
    LinkRows rows;
    // The views go with the transaction, which is never committed: whatever
    // the condition calls is undone with them.
    conn.run(
        [&](PgTransaction& tx) {
            tx.exec_script(views);
            tx.exec_single(selection);
            // Only the views were to be written; the condition runs read-only.
            tx.read_only();
            const int n = exact_number<int>(tx.value(count_vertices).c_str(), "n", "count");
            const int m = exact_number<int>(tx.value(count_links).c_str(), "m", "count");
            built = std::make_shared<Graph>(n, m);
            rows = LinkRows(m);
            LinkTables& read = rows.read;
            tx.for_each_row(links, [&](const RowFields& f) {
                LinkRecord& link = add_link(*built, read, f);
                const std::string id = f[LINKCODE];
                link.h5key = static_cast<unsigned long long>(
                    static_cast<long long>(exact_number<int>(f[H5KEY], "h5key", id)));
                link.length = exact_number<float>(f[LENGTH], "basic_length", id);
                link.ffspeed = exact_number<float>(f[FFSPEED], "ffspeed", id);
            });
        },
        PgSession::Start::writable);
    commit(rows, built);
    return built;
}

NearestNode Drmhelper::get_nearest_nodecode(float x, float y, const std::string& node_table) {
    const std::string table = conn.quote_table_name(node_table);
    const std::string point = six_decimals(x) + " " + six_decimals(y);
    // The distance is measured in the table's own coordinates: the point is
    // taken to the SRID of the table's geometries, as the first one has it.
    const std::string srid_sql = "SELECT ST_SRID(geom) FROM " + table + " WHERE geom IS NOT NULL LIMIT 1;";
    NearestNode nearest;
    bool found = false;
    conn.run([&](PgTransaction& tx) {
        found = false;
        // A table with no geometry keeps 4301, and the search below reports
        // it as before: no rows, or a nearest node without geometry.
        int srid = 4301;
        tx.for_each_row(srid_sql, [&](const RowFields& f) {
            srid = exact_number<int>(f[0], "ST_SRID(geom)", "node table " + node_table);
        });
        if (srid == 0)
            throw DatabaseError("node table " + node_table +
                                " has geometries without an SRID (0): expected points with their SRID, as "
                                "ST_SetSRID(geom, 4326) gives them");
        // The planar distance of ST_Distance, as the <-> operator measures
        // it for points: with a GiST index on geom the server walks the index
        // to the nearest point instead of measuring every row.
        const std::string sql =
            " SELECT  St_AsText(geom), St_X(St_Transform(geom, 4326)), St_Y(St_Transform(geom, 4326)) FROM (SELECT "
            "geom FROM " +
            table + " ORDER BY geom <-> ST_Transform(ST_GeomFromText('POINT(" + point + ")',4326), " +
            std::to_string(srid) + ") LIMIT 1 ) AS t;";
        tx.for_each_row(sql, [&](const RowFields& f) {
            if (f[0] == nullptr) throw DatabaseError("the nearest node of " + node_table + " has no geometry");
            nearest.wkt = f[0];
            nearest.lon = exact_number<float>(f[1], "longitude", nearest.wkt);
            nearest.lat = exact_number<float>(f[2], "latitude", nearest.wkt);
            found = true;
        });
    });
    if (!found) throw DatabaseError("node table " + node_table + " has no rows");
    return nearest;
}

}  // namespace roadmesh
