#include "drmhelper.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

const char* const LINK_COLUMNS =
    " SELECT linkcode, h5key, basic_length AS length, ffspeed, ST_AsText(ST_StartPoint(geom)) AS fnode, "
    "ST_AsText(ST_EndPoint(geom))  AS tnode, ST_AsGeojson(ST_Transform(geom, 4326)) AS geojson";

enum Column { LINKCODE, H5KEY, LENGTH, FFSPEED, FNODE, TNODE, GEOJSON, COUNT };

// Numbers of the link table read the way atoi and atof read them (leading
// blanks and sign, as far as the text is a number, 0 when none, NULL as 0),
// but independent of the process locale.
const char* skip_blanks_and_plus(const char* s) {
    while (std::isspace(static_cast<unsigned char>(*s))) ++s;
    if (*s == '+' && s[1] != '-') ++s;
    return s;
}

int leading_int(const char* text) {
    if (text == nullptr) return 0;
    const char* s = skip_blanks_and_plus(text);
    long long value = 0;
    std::from_chars(s, s + std::char_traits<char>::length(s), value);
    return static_cast<int>(value);
}

double leading_double(const char* text) {
    if (text == nullptr) return 0.0;
    const char* s = skip_blanks_and_plus(text);
    double value = 0.0;
    std::from_chars(s, s + std::char_traits<char>::length(s), value);
    return value;
}

// The whole text must be the number; NULL or anything else is an error.
template <class T>
T exact_number(const char* text, const char* column, const std::string& link) {
    if (text == nullptr) throw DatabaseError("NULL in column " + std::string(column) + " of link " + link);
    const char* end = text + std::char_traits<char>::length(text);
    T value{};
    auto [stop, error] = std::from_chars(text, end, value);
    if (error != std::errc() || stop != end || stop == text)
        throw DatabaseError("cannot read '" + std::string(text) + "' in column " + column + " of link " + link +
                            " as a number");
    return value;
}

// The message is built only on failure: this runs for every row.
const char* required_text(const char* text, const char* what, const char* link = nullptr) {
    if (text == nullptr)
        throw DatabaseError("NULL " + std::string(what) + " in a link table row" +
                            (link ? ": link " + std::string(link) : ""));
    return text;
}

// Adds a row's link to the graph, from the vertex named by its start point's
// text to the one named by its end point's, and gives its record in the
// tables being read, geometry filled in.
LinkRecord& add_link(Graph& g, LinkTables& read, const RowFields& f) {
    const char* id = required_text(f[LINKCODE], "linkcode");
    const char* fnode = required_text(f[FNODE], "start point (geometry NULL or not a line)", f[LINKCODE]);
    const char* tnode = required_text(f[TNODE], "end point (geometry NULL or not a line)", f[LINKCODE]);
    g.add_edge(id, fnode, tnode);
    LinkRecord& link = read[id];
    link.geojson.assign(f[GEOJSON] != nullptr ? f[GEOJSON] : "");
    return link;
}

// Coordinates go into the SQL text with six decimals, whatever the locale.
std::string six_decimals(float v) {
    if (!std::isfinite(v)) throw std::invalid_argument("coordinate is not a finite number");
    char buf[64];
    auto [end, error] = std::to_chars(buf, buf + sizeof buf, static_cast<double>(v), std::chars_format::fixed, 6);
    (void)error;
    return std::string(buf, end);
}

}  // namespace

// Links read by one build, kept apart until the build has succeeded.
struct Drmhelper::LinkRows {
    LinkRows() = default;
    explicit LinkRows(int links) { read.reserve(static_cast<std::size_t>(links > 0 ? links : 0)); }
    LinkTables read;
};

Drmhelper::Drmhelper() : Drmhelper(std::string()) {}

Drmhelper::Drmhelper(const std::string& conninfo) : conn(conninfo) {}

void Drmhelper::commit(LinkRows& rows, boost::shared_ptr<Graph> built) {
    tables.merge_from(std::move(rows.read));  // later reads win
    graph = std::move(built);
}

boost::shared_ptr<Graph> Drmhelper::make_graph(const std::string& table, int vertex_capacity, int edge_capacity) {
    const std::string sql = std::string(LINK_COLUMNS) + " FROM " + conn.quote_table_name(table) + ";";
    return build_from_table(sql, vertex_capacity, edge_capacity, 0, std::numeric_limits<int>::min());
}

boost::shared_ptr<Graph> Drmhelper::make_graph2(const std::string& table, int vertex_capacity, int edge_capacity,
                                                int length_limit, int count_threshold) {
    const std::string sql = std::string(LINK_COLUMNS) + ", count  FROM " + conn.quote_table_name(table) + ";";
    return build_from_table(sql, vertex_capacity, edge_capacity, length_limit, count_threshold);
}

// count_threshold INT_MIN: no count column, nothing blocked.
boost::shared_ptr<Graph> Drmhelper::build_from_table(const std::string& sql, int vertex_capacity, int edge_capacity,
                                                     int length_limit, int count_threshold) {
    const bool blocking = count_threshold != std::numeric_limits<int>::min();
    boost::shared_ptr<Graph> built;
    LinkRows rows;
    conn.run([&](PgTransaction& tx) {
        built = boost::make_shared<Graph>(vertex_capacity, edge_capacity);
        rows = LinkRows(edge_capacity);
        LinkTables& read = rows.read;
        tx.for_each_row(sql, [&](const RowFields& f) {
            LinkRecord& link = add_link(*built, read, f);
            link.h5key = static_cast<unsigned long long>(static_cast<long long>(leading_int(f[H5KEY])));
            link.length = static_cast<float>(leading_double(f[LENGTH]));
            if (blocking && leading_int(f[COUNT]) < count_threshold && leading_int(f[LENGTH]) > length_limit)
                link.length = std::numeric_limits<float>::infinity();
            link.ffspeed = static_cast<float>(leading_double(f[FFSPEED]));
        });
    });
    commit(rows, built);
    return built;
}

boost::shared_ptr<Graph> Drmhelper::make_subgraph(float x_o, float y_o, float x_d, float y_d,
                                                  const std::string& condition, int radius) {
    // Fixed text and numbers of ours only; temporary views are looked up in
    // pg_temp so that a permanent view of the same name is never dropped.
    const std::string views =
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
    // it cannot widen the selection or run a statement of its own. The line
    // break keeps a trailing comment from swallowing the parenthesis.
    const std::string selection =
        " CREATE TEMP VIEW subgraph_links AS SELECT * FROM (SELECT links.* FROM links, box"
        " WHERE ST_Contains( box.geom, ST_Transform(links.geom, 3857))) AS in_box WHERE (" +
        condition + "\n);";
    // Capacity: the vertices are named by the points' text, so count those.
    const std::string count_vertices =
        "SELECT COUNT(*) AS n FROM (SELECT ST_AsText(ST_StartPoint(geom)) FROM subgraph_links UNION"
        " SELECT ST_AsText(ST_EndPoint(geom)) FROM subgraph_links) AS t;";
    const std::string count_links = "SELECT count(*) AS m FROM subgraph_links;";
    const std::string links = std::string(LINK_COLUMNS) + " FROM subgraph_links;";

    boost::shared_ptr<Graph> built;
    LinkRows rows;
    conn.run([&](PgTransaction& tx) {
        tx.exec_script(views);
        tx.exec_single(selection);
        // Only the views were to be written; the condition runs read-only.
        tx.exec_script("SET TRANSACTION READ ONLY;");
        const int n = exact_number<int>(tx.value(count_vertices).c_str(), "n", "count");
        const int m = exact_number<int>(tx.value(count_links).c_str(), "m", "count");
        built = boost::make_shared<Graph>(n, m);
        rows = LinkRows(m);
        LinkTables& read = rows.read;
        tx.for_each_row(links, [&](const RowFields& f) {
            LinkRecord& link = add_link(*built, read, f);
            const std::string id = f[LINKCODE];
            link.h5key =
                static_cast<unsigned long long>(static_cast<long long>(exact_number<int>(f[H5KEY], "h5key", id)));
            link.length = exact_number<float>(f[LENGTH], "basic_length", id);
            link.ffspeed = exact_number<float>(f[FFSPEED], "ffspeed", id);
        });
        tx.commit();
    });
    commit(rows, built);
    return built;
}

NearestNode Drmhelper::get_nearest_nodecode(float x, float y, const std::string& node_table) {
    const std::string sql =
        " SELECT  St_AsText(geom), St_X(St_Transform(geom, 4326)), St_Y(St_Transform(geom, 4326)) FROM (SELECT geom "
        "FROM " +
        conn.quote_table_name(node_table) + " ORDER BY ST_Distance(ST_Transform(ST_GeomFromText('POINT(" +
        six_decimals(x) + " " + six_decimals(y) + ")',4326), 4301) , geom) LIMIT 1 ) AS t;";
    NearestNode nearest;
    bool found = false;
    conn.run([&](PgTransaction& tx) {
        found = false;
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
