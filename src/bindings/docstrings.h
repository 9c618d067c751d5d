// The Python documentation of the extension, grouped by class. A callable's
// text opens with its Python signature line, "name(params) -> result", then
// a blank line; def() (binding_support.h) takes from that line the keyword
// names, defaults, inspect.Signature, stub line and argument errors, and
// shows the rest as its __doc__. Every overload of a name is defined with
// the same text.
#pragma once

namespace doc {

namespace vertex {
// Describes a class rather than a callable, so no signature line opens it; the constructor's
// signature stands in init. Because a vertex object keeps its graph alive, a caller who holds on
// to one small vertex holds the whole graph in memory.
constexpr const char* cls =
    "A vertex of a road graph: a junction or the end of a link.\n"
    "\n"
    "Vertices of a graph come from Graph.get_vertex, Graph iteration and\n"
    "Edge.get_fv/get_tv; each such object keeps its graph alive. str() of a\n"
    "vertex is its identifier.";
// The first line is parsed by def(), so renaming the parameter here renames the Python keyword
// too. A vertex made this way does not count as a vertex of a graph, so Graph.add_edge does not
// take it as an end; adding by name goes through Graph.add_vertex.
constexpr const char* init =
    "__init__(self, id: str) -> None\n"
    "\n"
    "A loose vertex that belongs to no graph (add vertices to a graph with\n"
    "Graph.add_vertex).";
// Text of an attribute: it starts with prose, because the signature line that def() parses belongs
// to callables. The rename has to pass through the graph because the graph looks vertices up by
// name, and a second vertex under one name would make that lookup ambiguous.
constexpr const char* id =
    "The identifier (str). Setting it renames the vertex through its graph, so\n"
    "lookups follow the new name; a name the graph already uses is a\n"
    "ValueError.";
// Indices have no gaps, so an input with one entry per vertex needs exactly as many entries as the
// graph has vertices. The third vertex added has index 2 and reads entry 2 of such an input.
constexpr const char* idx = "Dense index (int), 0, 1, 2, ... in insertion order; per-vertex inputs are indexed by it.";
constexpr const char* in_cnt = "Number of edges that enter the vertex (int).";
constexpr const char* out_cnt = "Number of edges that leave the vertex (int).";
// Reading gives a view, not a copy, so an append to the returned list changes the vertex itself.
// That is why the membership rule holds for later edits of the list as well as for assignment: an
// edge that enters another vertex would contradict its own head.
constexpr const char* in_edges =
    "The edges that enter the vertex, as an Edges_vec that refers to the\n"
    "vertex's own list. Assigning an Edges_vec replaces the list; it may hold\n"
    "only edges of the vertex's graph that enter it (else ValueError).";
// The mirror of in_edges with the test on the other end: here the tail of the edge has to be this
// vertex. An edge from A to B belongs in A's out_edges and in B's in_edges, so swapping the two
// lists is refused.
constexpr const char* out_edges =
    "The edges that leave the vertex, as an Edges_vec that refers to the\n"
    "vertex's own list. Assigning an Edges_vec replaces the list; it may hold\n"
    "only edges of the vertex's graph that leave it (else ValueError).";
// What follows the blank line is a sample of the output and not a description; it becomes the
// __doc__. In the sample, in and out are the two edge counts, here one edge entering and two
// leaving.
constexpr const char* repr = "__repr__(self) -> str\n\n<Vertex 'id' idx=0 in=1 out=2>";
constexpr const char* str = "__str__(self) -> str\n\nThe identifier.";
}  // namespace vertex

namespace edge {
constexpr const char* cls =
    "A directed edge (road link) from a tail vertex to a head vertex.\n"
    "\n"
    "Edges of a graph come from Graph.get_edge and from the in_edges and\n"
    "out_edges of a vertex; each such object keeps its graph alive. str() of\n"
    "an edge is its identifier.";
// Neither end has a default in the signature line, so a caller without a vertex must pass None
// explicitly. The edge keeps its end vertices alive itself, as there is no graph to do so.
constexpr const char* init =
    "__init__(self, id: str, tail: Vertex | None, head: Vertex | None) -> None\n"
    "\n"
    "A loose edge between two vertices (or None); it keeps them alive. Add\n"
    "edges to a graph with Graph.add_edge.";
// Unlike Graph.add_edge, which accepts a repeated edge identifier, a rename to a name in use is
// refused. Code that relies on duplicate identifiers therefore has to create them by adding, not
// by renaming.
constexpr const char* id =
    "The identifier (str). Setting it renames the edge through its graph, so\n"
    "lookups follow the new name; a name the graph already uses is a\n"
    "ValueError.";
// Numbered separately from the vertices: edge 0 and vertex 0 are unrelated, and a weight list has
// one entry per edge, not per vertex.
constexpr const char* idx = "Dense index (int), 0, 1, 2, ... in insertion order; per-edge inputs are indexed by it.";
// The result may be None, as a loose edge can be made without a tail, so callers that handle loose
// edges must test it before they use the vertex.
constexpr const char* get_fv = "get_fv(self) -> Vertex | None\n\nThe tail vertex (where the edge starts), or None.";
constexpr const char* get_tv = "get_tv(self) -> Vertex | None\n\nThe head vertex (where the edge ends), or None.";
constexpr const char* repr = "__repr__(self) -> str\n\n<Edge 'id' idx=0 'tail'->'head'>";
constexpr const char* str = "__str__(self) -> str\n\nThe identifier.";
}  // namespace edge

namespace edges_vec {
// Two kinds of list share this class and differ in what an edit does: a vertex's list writes
// through to the graph and checks its edges, while a list made by Edges_vec() stands alone.
// Membership goes by the same edge, so two edges that share an identifier are still told apart.
constexpr const char* cls =
    "A list of edges: a vertex's in_edges or out_edges (a view of the vertex's\n"
    "own list), or a list of its own made with Edges_vec(). Supports len(),\n"
    "indexing and slices, item assignment and deletion, `in` (the same edge)\n"
    "and iteration.";
constexpr const char* init = "__init__(self) -> None\n\nAn empty list of its own.";
// The parameter has no slash after it, so edge also works as a keyword; the append of the record
// lists below takes its item by position only.
constexpr const char* append =
    "append(self, edge: Edge) -> None\n"
    "\n"
    "Adds edge at the end. A vertex's list takes only edges of the vertex's\n"
    "graph that leave (out_edges) or enter (in_edges) it: else ValueError.";
// All or nothing: with two good edges followed by a bad one, none of the three is added. A loop
// over append would instead leave the first two in place, so the two are not interchangeable when
// an item may be refused.
constexpr const char* extend =
    "extend(self, edges: Iterable[Edge]) -> None\n"
    "\n"
    "Adds every edge of an iterable at the end; a bad item leaves the list\n"
    "unchanged (TypeError or ValueError).";
}  // namespace edges_vec

namespace graph {
// The operators speak of vertices alone: len() and iteration do not count or yield edges, whose
// number is edge_num. Keeping the indices through pickle and copy matters because weights and
// labels are plain arrays tied to the graph only by position.
constexpr const char* cls =
    "A directed road graph: vertices and edges with string identifiers and\n"
    "dense indices.\n"
    "\n"
    "len(graph) is the number of vertices, iteration yields the vertices in\n"
    "index order, and `id in graph` tells whether a vertex has that\n"
    "identifier. Graphs pickle and copy with their indices. While a search\n"
    "reads a graph, changing it raises RuntimeError.";
// The cap keeps a huge hint from claiming memory at once: a vertex_capacity of 1000000 reserves
// room for 65536, and later additions grow the graph as needed. A hint that is too low therefore
// costs speed at most, never a failure.
constexpr const char* init =
    "__init__(self, vertex_capacity: int, edge_capacity: int) -> None\n"
    "\n"
    "An empty graph. The capacities are hints (at most 65536 entries are\n"
    "reserved up front); the graph grows past them. A negative capacity is a\n"
    "ValueError.";
// A repeated identifier uses up no index: adding A, A and B gives A index 0 and B index 1. The
// call returns None either way, so a caller who must know whether the vertex is new has to test
// `id in graph` first.
constexpr const char* add_vertex =
    "add_vertex(self, id: str) -> None\n"
    "\n"
    "Adds a vertex named id with the next index; an identifier already in use\n"
    "adds nothing.";
// One text serves both forms of the call, so the signature shows each end as a union. Read alone
// it would allow a str tail with a Vertex head, which the prose rules out: both ends have to be of
// the same kind. After a repeated identifier the earlier edge still exists and is reached by its
// index, not by its name.
constexpr const char* add_edge =
    "add_edge(self, id: str, tail: str | Vertex, head: str | Vertex) -> None\n"
    "\n"
    "Adds an edge from tail to head with the next edge index.\n"
    "\n"
    "tail and head are both identifiers (str), and vertices missing from the\n"
    "graph are added; or both Vertex objects of this graph (a vertex of\n"
    "another graph is a ValueError). A repeated edge identifier adds a second\n"
    "edge; lookups by it then find the later one.";
constexpr const char* edge_num = "Number of edges (int).";
constexpr const char* vertex_num = "Number of vertices (int).";
// The type of key picks the lookup, so the str '3' is an identifier and the int 3 an index. Both
// kinds of miss raise IndexError, where a Python dict would raise KeyError; callers that catch
// errors depend on this.
constexpr const char* get_vertex =
    "get_vertex(self, key: str | int) -> Vertex\n"
    "\n"
    "The vertex with identifier key (str) or index key (int).\n"
    "\n"
    "Raises IndexError for an identifier the graph does not hold or an index\n"
    "out of range.";
// By identifier this finds the later of two edges that share a name, so an index is the way to
// reach an exact edge. Index and identifier misses raise the same error, as in get_vertex.
constexpr const char* get_edge =
    "get_edge(self, key: str | int) -> Edge\n"
    "\n"
    "The edge with identifier key (str) or index key (int).\n"
    "\n"
    "Raises IndexError for an identifier the graph does not hold or an index\n"
    "out of range.";
// Since edge i stays edge i, a weight list made for this graph fits the reversed one unchanged. A
// search from a destination on the reversed graph with the same weights thus gives the costs of
// travelling to that destination.
constexpr const char* reverse =
    "reverse(self) -> Graph\n"
    "\n"
    "A new graph with every edge reversed: edge i of the result is edge i of\n"
    "this graph from head to tail. This graph is unchanged.";
constexpr const char* len = "__len__(self) -> int\n\nNumber of vertices.";
constexpr const char* iter = "__iter__(self) -> Iterator[Vertex]\n\nThe vertices in index order.";
// The parameter is typed object so that a wrong type is an answer and not an error: `3 in graph`
// is False even when vertex 3 exists, because indices are not tested here.
constexpr const char* contains =
    "__contains__(self, id: object) -> bool\n\nWhether a vertex has identifier id (False for anything but a str).";
constexpr const char* repr = "__repr__(self) -> str\n\n<Graph vertices=4 edges=5>";
}  // namespace graph

namespace rows {
// Vertex numbers follow from the row order. Rows (e1, A, B) and (e2, C, A) give A index 0, B index
// 1 and C index 2, as the tail of a row is numbered before its head; sorting the rows would change
// the numbers and break arrays made for the old ones.
constexpr const char* make_graph =
    "make_graph(rows: Sequence[Sequence[str]], vertex_capacity: int, edge_capacity: int) -> Graph\n"
    "\n"
    "Builds a graph from rows of (edge id, tail id, head id).\n"
    "\n"
    "rows is any sequence of sequences whose items 0, 1 and 2 are str; edge i\n"
    "is row i, and vertices are numbered in the order the rows first name\n"
    "them, tail before head. vertex_capacity and edge_capacity are hints, as\n"
    "for Graph (summarize gives them); a negative one is a ValueError.";
// The two numbers come in the order in which make_graph takes its capacities. Rows (e1, A, B) and
// (e2, C, A) give [3, 2]: A counts once although two rows name it, and each row is one edge.
constexpr const char* summarize =
    "summarize(rows: Sequence[Sequence[str]]) -> list[int]\n"
    "\n"
    "[number of distinct vertices, number of edges] of rows as make_graph\n"
    "reads them.";
// The vertices ['A', 'B', 'C'], edges ['e1', 'e2'], tails [0, 2] and heads [1, 0] stand for the
// rows (e1, A, B) and (e2, C, A). Indices follow vertex_ids, so they agree with make_graph's when
// the list is in the order the rows first name the vertices. A vertex listed twice gives None and
// no exception, so the result has to be tested before use.
constexpr const char* graph_of_ends =
    "graph_of_ends(vertex_ids: list[str], edge_ids: list[str], tails: ArrayLike, heads: ArrayLike) -> Graph | None\n"
    "\n"
    "Builds a graph whose vertex i is vertex_ids[i] and whose edge e is\n"
    "edge_ids[e] from vertex index tails[e] to heads[e]: what make_graph gives\n"
    "for the rows of those identifiers, without hashing a vertex identifier\n"
    "per edge. None when a vertex identifier is listed twice. tails and heads\n"
    "are integer arrays of one entry per edge; a length that differs, or an\n"
    "index that is no vertex's, is a ValueError.";
}  // namespace rows

namespace dijkstra {
// The object holds the graph and not a snapshot of it, so a vertex or edge added between two runs
// takes part in the second. Labels read after such an addition still belong to the earlier run
// until run is called again.
constexpr const char* cls =
    "One-to-all shortest paths (Dijkstra) on a graph.\n"
    "\n"
    "One object serves any number of runs; the results of the last good run\n"
    "are read with get_path and get_vlabels. Each run searches the graph as\n"
    "it is then, vertices and edges added since the object was made\n"
    "included. The object keeps its graph alive.";
constexpr const char* init = "__init__(self, graph: Graph) -> None\n\nA search on graph.";
// The count must match the graph as it is at the call: after add_edge, a list that fitted before
// is one value short and refused. As an example, take the edges A->B, A->C, B->D and C->D in that
// order: A-B-D costs 60 + 40 = 100 and A-C-D costs 30 + 45 = 75, so the path goes through C. With
// a helper, a link of 500 m at 60 km/h weighs 500 / (60 / 3.6) = 30 s.
constexpr const char* run =
    "run(self, origin: str, weights: Sequence[float] | Drmhelper | NetworkLinks) -> None\n"
    "\n"
    "Labels every vertex with its shortest travel time from origin.\n"
    "\n"
    "Parameters\n"
    "----------\n"
    "origin : str\n"
    "    Identifier of the vertex the search starts from.\n"
    "weights : sequence of float, shape (graph.edge_num,), Drmhelper or NetworkLinks\n"
    "    Non-negative cost of each edge of the graph now, in seconds, by\n"
    "    edge index: a list, tuple or one-dimensional numpy array (float32\n"
    "    or float64). Or a\n"
    "    Drmhelper that built the graph, or the network's NetworkLinks: their\n"
    "    free-flow travel times length / (ffspeed / 3.6) are the weights.\n"
    "\n"
    "Raises\n"
    "------\n"
    "ValueError\n"
    "    weights has not exactly one value per edge, or a value is negative\n"
    "    or NaN (nothing changes).\n"
    "RuntimeError\n"
    "    origin is not a vertex of the graph.\n"
    "IndexError\n"
    "    With a Drmhelper or NetworkLinks: an edge whose link they lack.\n"
    "\n"
    "A run that fails leaves the labels of the last good run.\n"
    "\n"
    "Examples\n"
    "--------\n"
    ">>> d = roadmesh.Dijkstra(graph)\n"
    ">>> d.run(origin=\"A\", weights=[60.0, 30.0, 40.0, 45.0])\n"
    ">>> d.get_path(\"A\", \"D\")\n"
    "['A', 'C', 'D']";
// origin does not start a new search; it is the vertex at which the path back from the destination
// has to end. Passing another vertex than the one given to run therefore yields the error text and
// not a path from there.
constexpr const char* get_path =
    "get_path(self, origin: str, destination: str) -> list[str]\n"
    "\n"
    "The shortest path of the last run, as vertex identifiers from origin to\n"
    "destination. origin must be the origin of that run.\n"
    "\n"
    "Raises Exception when no run has ended well yet, or (\"ERROR:\n"
    "<destination> unaccessible from <origin>\") when the path does not lead\n"
    "back to origin; IndexError for an identifier the graph does not hold.";
// The optional flag defaults to the list form, so existing callers keep getting Python floats. An
// unreachable vertex reads inf, which has to be filtered out before labels are summed or averaged.
// The array is a copy, so later runs do not change one already taken.
constexpr const char* get_vlabels =
    "get_vlabels(self, numpy: bool | None = None) -> list[float] | object\n"
    "\n"
    "Travel time from the origin of the last run to each vertex, in seconds,\n"
    "by vertex index (inf where unreachable): a list of floats, or with\n"
    "numpy=True a numpy float32 array (a copy, made in one block).";
}  // namespace dijkstra

namespace pair {
constexpr const char* cls = "(edge identifier, probability) of a static hyperpath.";
constexpr const char* init = "__init__(self) -> None\n\nThe pair ('', 0.0).";
constexpr const char* first = "The edge identifier (str).";
constexpr const char* second = "The probability (float).";
constexpr const char* repr = "__repr__(self) -> str\n\nPair('id', 0.75)";
}  // namespace pair

namespace hyperpath_vec {
// Called a list of records because its items are Pair objects; Hyperpath.get_hyperpath is
// documented as returning plain tuples instead.
constexpr const char* cls = "A list of Pair records, with the operations of a Python list.";
constexpr const char* init = "__init__(self) -> None\n\nAn empty list.";
// The slash in the signature makes item positional only, as with list.append in Python; removing
// it would turn item into a keyword that callers could come to depend on.
constexpr const char* append = "append(self, item: Pair, /) -> None\n\nAdds item at the end.";
constexpr const char* extend =
    "extend(self, items: Iterable[Pair], /) -> None\n\nAdds every item of an iterable at the end.";
}  // namespace hyperpath_vec

namespace hyperpath {
// The result is a set of edges and not one path: where several edges out of a vertex are
// attractive, the traveller's probability is split among them. get_path_rec turns this set into a
// single path by drawing.
constexpr const char* cls =
    "Static hyperpath search: every edge has a lower and an upper cost bound,\n"
    "and the result is the set of attractive edges between an origin and a\n"
    "destination, each with the probability that a traveller uses it.\n"
    "\n"
    "One object serves any number of runs; it keeps its graph alive.";
constexpr const char* init = "__init__(self, graph: Graph) -> None\n\nA search on graph.";
// The signature is split over two literals with no newline between them, because def() reads it
// from the first line alone. The two bounds are indexed by edge but the heuristic by vertex, so
// their lengths differ. An input is refused for being too short, whereas Dijkstra.run wants the
// exact count. A heuristic above the true travel time could make the search settle a vertex too
// early, hence the lower bound.
constexpr const char* run =
    "run(self, origin: str, destination: str, weights_min: Sequence[float], weights_max: Sequence[float], "
    "h: Sequence[float]) -> None\n"
    "\n"
    "Finds the hyperpath from origin to destination.\n"
    "\n"
    "Parameters\n"
    "----------\n"
    "origin, destination : str\n"
    "    Vertex identifiers.\n"
    "weights_min : sequence of float, shape (graph.edge_num,)\n"
    "    Lower cost bound of each edge, in seconds, by edge index (list,\n"
    "    tuple or numpy array); non-negative.\n"
    "weights_max : sequence of float, shape (graph.edge_num,)\n"
    "    Upper cost bound of each edge, by edge index; not below the lower\n"
    "    bound, and infinite only where the lower bound is.\n"
    "h : sequence of float, shape (graph.vertex_num,)\n"
    "    Heuristic term per vertex index added to the queue keys: a lower\n"
    "    bound of the travel time from origin to the vertex (zeros are\n"
    "    always safe).\n"
    "\n"
    "Raises\n"
    "------\n"
    "ValueError\n"
    "    An input shorter than the graph needs, a negative or NaN bound, an\n"
    "    upper bound below the lower one, NaN in h (the message names the\n"
    "    index; the last result stays).\n"
    "RuntimeError\n"
    "    origin or destination is not a vertex of the graph.";
// An empty list is a normal answer here and means that the destination was not reached, so callers
// have to check for it; the time-dependent search raises an error in that case.
constexpr const char* get_hyperpath =
    "get_hyperpath(self) -> list[tuple[str, float]]\n"
    "\n"
    "The attractive edges of the last run as (edge identifier, probability)\n"
    "tuples; empty when the destination was not reached.";
// Successive calls may return different paths from the same run. The step limit rests on counting:
// a path that visits no vertex twice has fewer edges than the graph has vertices, at most 3 for 4
// vertices, so a longer walk must have gone round a cycle.
constexpr const char* get_path_rec =
    "get_path_rec(self, origin: str, destination: str) -> list[str]\n"
    "\n"
    "One random path through the hyperpath, as edge identifiers from origin\n"
    "to destination, each edge drawn with its probability (seed makes the\n"
    "draws reproducible).\n"
    "\n"
    "Raises Exception (\"ERROR: hyperpath not set, ...\") when no run has\n"
    "succeeded since the object was made or the last run failed, and\n"
    "RuntimeError when origin has no probability in the last run's\n"
    "hyperpath or the walk goes round a cycle of zero-cost edges for more\n"
    "steps than the graph has vertices.";
// A path of n edges gives n + 1 vertices, because the tail is taken from the first edge alone.
// With e1 from A to B and e2 from B to D, the path ['e1', 'e2'] and the separator ',' give
// 'A,B,D'. The heads are listed in turn, so the edges must be in travel order.
constexpr const char* get_path_rec_vstring =
    "get_path_rec_vstring(self, path: list[str], separator: str) -> str\n"
    "\n"
    "The vertices of path (a list of edge identifiers, as get_path_rec gives)\n"
    "joined by separator: the tail of the first edge, then the head of each.";
}  // namespace hyperpath

namespace seed {
// A function of the module and not a method, so it needs no search object. To repeat a set of
// paths, call it before the first draw and then make the same draws in the same order.
constexpr const char* fn =
    "seed(n: int) -> None\n"
    "\n"
    "Seeds the random draws of get_path_rec (both hyperpath classes), so that\n"
    "the paths drawn after it repeat from run to run.";
}  // namespace seed

namespace resedge {
// Unlike Pair, a record carries the link's ends, length and geometry, so it can be used after the
// search without looking the link up again.
constexpr const char* cls =
    "One attractive link of a time-dependent hyperpath. Records pickle and\n"
    "copy with all their fields.";
constexpr const char* init = "__init__(self) -> None\n\nAn empty record (empty strings, zero numbers).";
constexpr const char* id = "The link's identifier, its linkcode (str).";
constexpr const char* p = "Probability that the trip uses the link (float).";
constexpr const char* geojson = "The link's geometry as GeoJSON text (str; empty for graphs from make_subgraph).";
constexpr const char* con = "Free for the caller's notes (str); the library never fills it.";
constexpr const char* turn = "Free for the caller's notes (str); the library never fills it.";
// Marks the two ends of the trip within the unordered look of a hyperpath. Several records may
// carry 1, since more than one link out of the origin can be attractive; the same goes for 2 at
// the destination.
constexpr const char* od_flg = "1: the link leaves the origin; 2: it enters the destination; 0: neither (int).";
// In metres, where the searches work in seconds; a travel time cannot be read from this field
// without a speed.
constexpr const char* len = "Length of the link in metres (float).";
constexpr const char* fid = "Identifier of the tail vertex (str).";
constexpr const char* tid = "Identifier of the head vertex (str).";
constexpr const char* repr = "__repr__(self) -> str\n\n<ResEdge 'id' p=0.75 od_flg=1 len=120.5>";
}  // namespace resedge

namespace resedge_vec {
constexpr const char* cls = "A list of ResEdge records, with the operations of a Python list.";
constexpr const char* init = "__init__(self) -> None\n\nAn empty list.";
constexpr const char* append = "append(self, item: ResEdge, /) -> None\n\nAdds item at the end.";
constexpr const char* extend =
    "extend(self, items: Iterable[ResEdge], /) -> None\n\nAdds every item of an iterable at the end.";
}  // namespace resedge_vec

namespace hyperpath_td {
// A quarter of an hour is 900 s, and 96 of them make 86400 s, exactly one day. A profile therefore
// describes a single day, while a departure may lie up to 7 days ahead.
constexpr const char* cls =
    "Time-dependent hyperpath search on a graph built by a Drmhelper, or on\n"
    "the graph of a NetworkLinks: link times come from speed profiles of 96\n"
    "quarter-hour slots, forbidden turns from the turn restrictions file\n"
    "(roadmesh.TURN_RESTRICTIONS_CSV_PATH) or the NetworkLinks' own.\n"
    "\n"
    "One object serves any number of runs; it keeps its graph alive.";
constexpr const char* init = "__init__(self, graph: Graph) -> None\n\nA search on graph.";
// The signature stays on one line across two literals, as def() needs. The limit 604800 is 7 *
// 86400. departure_seconds in departure.h takes a Python int of any size, so one beyond the C
// range gets the same refusal as 604800 does. The result is a clock time: leaving at 28800 (08:00)
// and getting 30000 back means a trip of 1200 s, so subtract the departure for a duration.
constexpr const char* run =
    "run(self, origin: str, destination: str, departure: int, drmhelper: Drmhelper | NetworkLinks, "
    "spread: float) -> float\n"
    "\n"
    "Finds the hyperpath from origin to destination for a departure time.\n"
    "\n"
    "Parameters\n"
    "----------\n"
    "origin, destination : str\n"
    "    Vertex identifiers.\n"
    "departure : int\n"
    "    Seconds after midnight, 0 up to less than 604800 (7 days; past 86400\n"
    "    is the next day). Single-precision times lose whole seconds beyond.\n"
    "drmhelper : Drmhelper or NetworkLinks\n"
    "    The helper that built the graph, with its profile store open\n"
    "    (open_hdf), and the turn restrictions file; or the network's links,\n"
    "    with their profile store open and their own turn restrictions.\n"
    "spread : float\n"
    "    Factor, 0 or more, that widens each link's time from its column-0\n"
    "    time towards its column-1 time.\n"
    "\n"
    "Returns\n"
    "-------\n"
    "float\n"
    "    The expected arrival time, in seconds on the departure clock.\n"
    "\n"
    "Raises\n"
    "------\n"
    "ValueError\n"
    "    A departure outside 0 to 604799, or a negative spread.\n"
    "RuntimeError\n"
    "    \"GRAPH_ERROR: OD pair not accessible\" when the destination cannot be\n"
    "    reached; also when the turn restrictions file cannot be read or is\n"
    "    not a regular file (the message names its path).\n"
    "IndexError\n"
    "    origin or destination is not a vertex of the graph.";
// The order runs against the direction of travel, so a reader who wants to follow the trip from
// the origin has to go through the list backwards. Neighbouring records need not be joined to each
// other, since the list holds alternatives as well as successive links.
constexpr const char* get_hyperpath =
    "get_hyperpath(self) -> ResEdge_vec\n"
    "\n"
    "The attractive links of the last run as ResEdge records, destination\n"
    "side first; empty before a successful run.";
// The draw uses the hyperpath stored by the last run, so a failed run takes the earlier paths away
// too; draw the paths needed before running the object again.
constexpr const char* get_path_rec =
    "get_path_rec(self, origin: str, destination: str) -> list[str]\n"
    "\n"
    "One random path through the hyperpath, as link identifiers from origin\n"
    "to destination, each drawn with its probability (seed makes the draws\n"
    "reproducible). Raises Exception (\"ERROR: hyperpath not set, ...\") when\n"
    "no run has succeeded since the object was made or the last run failed,\n"
    "and RuntimeError when origin has no probability in the last run's\n"
    "hyperpath.";
// The path has to hold link identifiers in travel order, the form get_path_rec returns; ResEdge
// records from get_hyperpath do not fit.
constexpr const char* get_path_rec_vstring =
    "get_path_rec_vstring(self, path: list[str], separator: str) -> str\n"
    "\n"
    "The vertices of path (a list of link identifiers) joined by separator.";
}  // namespace hyperpath_td

namespace dijkstra_td {
// Links are labelled because the best arrival at a vertex may be useless for the next link. Say
// link a reaches a vertex at 100 s and link b at 110 s, and the turn from a onto c is forbidden: c
// is entered at 110 although the vertex label is 100. With vertex labels alone the search would
// either take the forbidden turn or lose the way through b.
constexpr const char* cls =
    "One-to-all time-dependent shortest paths on a graph built by a Drmhelper,\n"
    "or on the graph of a NetworkLinks: the earliest arrival at every vertex\n"
    "for a departure from one origin. Each link takes its column-0 (fastest)\n"
    "time from its speed profile at the clock time it is entered, as a\n"
    "Hyperpath_TD of spread 0 does. Forbidden turns (the turn restrictions\n"
    "file, roadmesh.TURN_RESTRICTIONS_CSV_PATH, or the NetworkLinks' own) are\n"
    "never taken: the search labels links, so a link is entered from the best\n"
    "link that may turn onto it.\n"
    "\n"
    "One object serves any number of runs; every run starts afresh. A refused\n"
    "argument changes nothing; a run that fails leaves nothing reached. It\n"
    "keeps its graph alive.";
constexpr const char* init = "__init__(self, graph: Graph) -> None\n\nA search on graph.";
// A failed run clears the result, in contrast to Dijkstra.run, which keeps the labels of its last
// good run; code shared by the two classes must not count on old labels. The horizon is relative
// to the departure: 28800 with a horizon of 600 stops at clock 29400. A link entered at 29390 that
// takes 40 s still has its exact arrival of 29430, since the rule for links looks at entry.
constexpr const char* run =
    "run(self, origin: str, departure: int, drmhelper: Drmhelper | NetworkLinks, horizon: float | None = None) "
    "-> None\n"
    "\n"
    "Labels every vertex and link with its earliest arrival from origin.\n"
    "\n"
    "Parameters\n"
    "----------\n"
    "origin : str\n"
    "    Identifier of the vertex the search starts from.\n"
    "departure : int\n"
    "    Seconds after midnight, 0 up to less than 604800 (7 days; past 86400\n"
    "    is the next day).\n"
    "drmhelper : Drmhelper or NetworkLinks\n"
    "    The helper that built the graph, with its profile store open\n"
    "    (open_hdf), and the turn restrictions file; or the network's links,\n"
    "    with their profile store open and their own turn restrictions.\n"
    "horizon : float, optional\n"
    "    Seconds after the departure at which the search stops: arrivals up\n"
    "    to then, and every link entered by then, are exact; the rest inf.\n"
    "\n"
    "Raises\n"
    "------\n"
    "ValueError\n"
    "    A departure outside 0 to 604799, or a negative or NaN horizon.\n"
    "RuntimeError\n"
    "    The turn restrictions file cannot be read (the message names it).\n"
    "IndexError\n"
    "    origin is not a vertex of the graph, or an edge's link is missing.";
// Starting at clock 0 makes each label a travel time, with nothing to subtract. A link of 500 m at
// 60 km/h takes 500 / (60 / 3.6) = 30 s whatever the hour. Forbidden turns can make a label larger
// than the one Dijkstra finds, as they remove ways through a vertex.
constexpr const char* run_free_flow =
    "run_free_flow(self, origin: str, drmhelper: Drmhelper | NetworkLinks, horizon: float | None = None) -> None\n"
    "\n"
    "The same search with each link's free-flow time, length / (ffspeed /\n"
    "3.6) seconds, from clock 0 at origin; forbidden turns are never taken.\n"
    "Without forbidden turns the vertex labels are Dijkstra's.";
// Labels are clock times and not durations: after a departure at 28800, a vertex 5 minutes away
// reads 29100 and the origin itself 28800. Dijkstra's method of the same name counts from 0
// instead.
constexpr const char* get_vlabels =
    "get_vlabels(self, numpy: bool | None = None) -> list[float] | object\n"
    "\n"
    "Arrival at each vertex, seconds on the departure clock, by vertex index\n"
    "(inf where the last run did not arrive; the departure at the origin): a\n"
    "list of floats, or with numpy=True a numpy float32 array (a copy).";
// A vertex label is the smallest of these over the links that enter the vertex, apart from the
// origin, where the trip starts. Comparing the two arrays shows which link gives the earliest
// arrival.
constexpr const char* get_elabels =
    "get_elabels(self, numpy: bool | None = None) -> list[float] | object\n"
    "\n"
    "Earliest arrival at the head of each link through it, by edge index (inf\n"
    "where the last run never entered it); a list, or a numpy float32 array.";
// An entry time can be later than the label of the link's tail vertex when the fastest way there
// may not turn onto the link. Where a link was never entered both arrays hold inf, and inf minus
// inf is NaN, so mask those links before subtracting.
constexpr const char* get_entries =
    "get_entries(self, numpy: bool | None = None) -> list[float] | object\n"
    "\n"
    "The clock time each link is entered at for its earliest arrival, by edge\n"
    "index (inf where never entered); its travel time is get_elabels() minus\n"
    "this. A list, or a numpy float32 array.";
}  // namespace dijkstra_td

namespace drmhelper {
// Attributes belong to the graph they were read for, so building a second graph with the same
// helper does not disturb searches on the first. As DatabaseError is a RuntimeError, a handler for
// RuntimeError placed first would catch it before a more specific one.
constexpr const char* cls =
    "The road database: a connection to PostgreSQL with PostGIS, the link\n"
    "attribute tables of the graphs it builds, and the speed-profile store.\n"
    "\n"
    "Failures of the database raise roadmesh.DatabaseError (a RuntimeError)\n"
    "with the server's message; a failed build changes nothing. Every read\n"
    "runs in a read-only transaction that is rolled back and leaves the\n"
    "session as it found it; Ctrl-C cancels it (KeyboardInterrupt). A graph\n"
    "it builds keeps the link attributes read for it: searches on it with\n"
    "this helper read those, whatever the helper builds later.";
// A given conninfo is used in place of the client settings; the values listed last apply when
// neither names anything. The default None is what makes the call without arguments possible.
constexpr const char* init =
    "__init__(self, conninfo: str | None = None) -> None\n"
    "\n"
    "Connects with the connection string conninfo, or, without one, with the\n"
    "standard PostgreSQL client settings (PGHOST, PGPORT, PGDATABASE, PGUSER,\n"
    "PGPASSWORD, service files); where those name nothing: the local\n"
    "machine, port 5432, database testdb, user postgres.";
// Planar distance differs from distance on the ground when the table is in degrees. At latitude 60
// a degree of longitude is about half as long as one of latitude, so a node 0.008 degrees north
// (some 890 m) wins over one 0.010 degrees east (some 560 m). NearestIndex measures geodesic
// distance and would choose the other. The text comes back in the table's coordinates, the pair in
// degrees.
constexpr const char* get_nearest_node =
    "get_nearest_node(self, point: Sequence[float], node_table: str) -> tuple[str, tuple[float, float]]\n"
    "\n"
    "The node of node_table nearest to point (lon, lat in degrees, EPSG\n"
    "4326), as (well-known text of the node, (lon, lat)). Nearest by planar\n"
    "distance in the table's own coordinates (the SRID of its geometries);\n"
    "the text is in those coordinates, (lon, lat) in EPSG 4326.";
// The two literals form one signature line for def(). table comes last with a default, so calls
// with four arguments read `links`. The points are in degrees but the radius in metres. A
// semicolon inside a literal, as in name = 'a;b', is accepted, while one outside is refused before
// the server sees the condition.
constexpr const char* make_subgraph =
    "make_subgraph(self, origin: Sequence[float], destination: Sequence[float], condition: str, radius: int, "
    "table: str = 'links') -> Graph\n"
    "\n"
    "A graph of the links of the link table (`links` unless table names\n"
    "another, optionally schema-qualified, as for make_graph) inside the box\n"
    "around two circles of radius metres about origin and destination\n"
    "((lon, lat) in degrees) that satisfy the SQL condition.\n"
    "\n"
    "condition must keep its parentheses balanced and hold no semicolon or\n"
    "comment outside literals and quoted names (else ValueError, before any\n"
    "SQL is sent); it runs in a read-only transaction.";
// Both comparisons are strict. With a length_limit of 5000 and a count_threshold of 3, a link of
// 6000 m seen twice is blocked; one seen three times, or one of exactly 5000 m, is not. A blocked
// link stays in the graph with its index and merely costs infinity, so arrays by edge index keep
// their size. A repeated linkcode is an error here, though Graph.add_edge accepts repeated
// identifiers.
constexpr const char* make_graph =
    "make_graph(self, table: str, vertex_capacity: int, edge_capacity: int, length_limit: int | None = None, "
    "count_threshold: int | None = None) -> Graph\n"
    "\n"
    "A graph of every link of the link table, one edge per link named by its\n"
    "linkcode; vertices are the well-known text of the links' end points.\n"
    "\n"
    "Parameters\n"
    "----------\n"
    "table : str\n"
    "    Name of the link table, optionally schema-qualified.\n"
    "vertex_capacity, edge_capacity : int\n"
    "    Capacity hints, as for Graph.\n"
    "length_limit, count_threshold : int, optional\n"
    "    Given together: links longer than length_limit metres seen fewer\n"
    "    than count_threshold times (column count) are blocked: their length\n"
    "    reads as infinite.\n"
    "\n"
    "The helper's link tables (lengths, free-flow speeds, profile rows,\n"
    "geometry) take the links read. Raises DatabaseError for a failed query,\n"
    "a linkcode in two rows, or a number column that is not one finite\n"
    "number (the message names the link).";
// A link whose h5key is 192 owns rows 192 to 287, one row per quarter of an hour, so the dataset
// must reach at least 96 rows past the largest h5key in use. Time-dependent runs on profiles need
// the store open first; free-flow times do not come from it.
constexpr const char* open_hdf =
    "open_hdf(self, file_name: str, dataset_name: str) -> None\n"
    "\n"
    "Opens the speed-profile store: dataset_name of the HDF5 file file_name,\n"
    "N rows by 2 columns of speeds in m/s, 96 rows per link from its h5key.";
constexpr const char* close_hdf = "close_hdf(self) -> None\n\nCloses the speed-profile store.";
// The order of the tuple differs from the arguments of NetworkLinks, which takes length and speed
// before h5key; unpacking one into the other without reordering mixes up rows and metres.
constexpr const char* link_attributes =
    "link_attributes(self, id: str) -> tuple[int, float, float, str]\n"
    "\n"
    "(h5key, length in metres, free-flow speed in km/h, GeoJSON) of the link\n"
    "id from the helper's tables; IndexError for a link it has not read.";
// Documents an exception type, so it has no signature line. Server failures and unreadable rows
// share the type, and the message is what tells them apart.
constexpr const char* database_error =
    "A failure of the road database: the server's message, or a link table row\n"
    "that does not read (the message names the link). A RuntimeError.";
constexpr const char* link_count = "Number of links in the helper's attribute tables (int).";
// Zero does not show that no profile was used: a mapped dataset is read without HDF5 and never
// raises the count.
constexpr const char* profile_reads =
    "Number of profile pages read through HDF5 so far (int); 0 while the dataset is mapped from its file.";
}  // namespace drmhelper

namespace network_links {
// Stands in for a Drmhelper in the searches, with one difference: the turn restrictions live in
// this object and not in the file named by the module. Two networks in one process can therefore
// have different forbidden turns.
constexpr const char* cls =
    "The links of a road network held in memory, without a database: their\n"
    "attributes by edge index of one graph, a speed-profile store and the\n"
    "network's own turn restrictions. Hyperpath_TD.run and Dijkstra.run take\n"
    "it wherever they take a Drmhelper. roadmesh.Network builds on it; Python\n"
    "classes may derive from it.";
// Values are matched to edges by position alone, so the arrays must follow the edge indices of
// this very graph; a reordered array of the right length passes the checks and gives links the
// wrong attributes. An infinite length is allowed as the way to block a link, while NaN is
// refused. The signature is split over two literals but has to remain one line.
constexpr const char* init =
    "__init__(self, graph: Graph, length: ArrayLike, ffspeed: ArrayLike, h5key: ArrayLike, geojson: Sequence[str]) "
    "-> None\n"
    "\n"
    "Links of graph, one value per edge index in each argument.\n"
    "\n"
    "Parameters\n"
    "----------\n"
    "graph : Graph\n"
    "    The network's graph; kept alive by the links.\n"
    "length : array of numbers, shape (graph.edge_num,)\n"
    "    Link lengths in metres (float32; +inf blocks a link).\n"
    "ffspeed : array of numbers, shape (graph.edge_num,)\n"
    "    Free-flow speeds in km/h (float32).\n"
    "h5key : array of integers, shape (graph.edge_num,)\n"
    "    First row of each link's block in the profile dataset (uint64).\n"
    "geojson : sequence of str, graph.edge_num items\n"
    "    Each link's geometry as GeoJSON text (may be empty).\n"
    "\n"
    "Raises ValueError naming the argument for a wrong count or shape, a\n"
    "negative or NaN length or speed, or a negative profile row; TypeError\n"
    "for an array that does not hold numbers. The links start with no turn\n"
    "restrictions.";
constexpr const char* graph = "The network's graph (Graph).";
// The profile store is opened, closed and counted as a Drmhelper's.
constexpr const char* open_hdf = drmhelper::open_hdf;
// An alias of the helper's text, so an edit there shows in both classes. The name must already be
// declared at this point, which is why the drmhelper namespace has to stay above this one.
constexpr const char* close_hdf = drmhelper::close_hdf;
constexpr const char* profile_reads = drmhelper::profile_reads;
// Has its own text, unlike the store methods above, because the error differs: here a link is
// missing from the network, there it is one the helper has not read.
constexpr const char* link_attributes =
    "link_attributes(self, id: str) -> tuple[int, float, float, str]\n"
    "\n"
    "(h5key, length in metres, free-flow speed in km/h, GeoJSON) of the link\n"
    "id; IndexError for a link the network does not hold.";
// from_edges [3, 3] with to_edges [5, 7] forbids going from edge 3 onto edge 5 or edge 7; the
// reverse turns stay allowed. The call replaces the earlier set, so to add one turn pass the old
// pairs along with it. The 1e8 s are about 1157 days, far beyond the 7 days a departure may span,
// so a delayed turn cannot be mistaken for a slow one.
constexpr const char* set_turn_restrictions =
    "set_turn_restrictions(self, from_edges: ArrayLike, to_edges: ArrayLike) -> None\n"
    "\n"
    "Replaces the network's turn restrictions: edge from_edges[k] may not be\n"
    "followed directly by edge to_edges[k] (edge indices of graph; the\n"
    "time-dependent search pushes such a turn back by 1e8 s). ValueError for\n"
    "arrays of different lengths or an index out of range, before anything\n"
    "changes.";
// Identifiers are compared without trimming: the line "12, 34" names the link " 34" with its
// leading space, which is not the link "34". The file gives identifiers where
// set_turn_restrictions takes edge indices, and both replace the same set.
constexpr const char* read_turn_restrictions =
    "read_turn_restrictions(self, path: str) -> None\n"
    "\n"
    "Replaces the network's turn restrictions with those of a turn\n"
    "restrictions file: one forbidden turn a line, the identifier of the link\n"
    "left, a comma and that of the link entered, byte for byte. RuntimeError\n"
    "naming the path when the file cannot be read; nothing changes then.";
// The pairs come back sorted and not as they were given: from [5, 2] with to [1, 9] returns [2, 5]
// and [9, 1]. The two arrays line up by position and have the form set_turn_restrictions takes, so
// they can be extended and passed back.
constexpr const char* turn_restrictions =
    "turn_restrictions(self) -> tuple[NDArray[numpy.int32], NDArray[numpy.int32]]\n"
    "\n"
    "The network's forbidden turns as (from_edges, to_edges), edge indices\n"
    "sorted by (from, to).";
}  // namespace network_links

namespace nearest_index {
// Because nothing changes after construction, queries need no lock between them; adding a point
// means making a new index. Positions returned by a query refer to the arrays given at
// construction, so the caller must keep those or whatever they stand for.
constexpr const char* cls =
    "The nearest of a fixed set of points to query points, by geodesic\n"
    "distance on the WGS84 ellipsoid; coordinates are longitude and latitude\n"
    "in degrees.\n"
    "\n"
    "len(index) is the number of points indexed. The index does not change\n"
    "once made, so several threads may query it at once.";
// Longitude comes first in both the constructor and query. Swapped arguments go unnoticed while
// the values also fit the other range: 24.94 and 60.17 pass either way round, and only a longitude
// beyond 90 in the latitude array is refused.
constexpr const char* init =
    "__init__(self, lons: ArrayLike, lats: ArrayLike) -> None\n"
    "\n"
    "Indexes the points (lons[i], lats[i]), i = 0 .. n-1: one-dimensional\n"
    "arrays of degrees, float64 as they stand (anything numpy converts to\n"
    "that is converted once). A longitude lies from -180 to 180, a latitude\n"
    "from -90 to 90.\n"
    "\n"
    "Raises ValueError for no points, arrays of different lengths, or a NaN\n"
    "or out-of-range coordinate (the message names it); TypeError for\n"
    "anything that is not an array of numbers.";
// In the example, the first query lies 0.002 degrees west and 0.001 degrees north of point 1,
// about 111 m each way at this latitude, which gives the 157 m shown. The second is nearer to
// point 0, about 19 km to the north. When a point is indexed twice, the first position is
// reported, so the result does not depend on how the work is split. Changing the arrays from
// another thread during a query is possible, as the interpreter lock is not held for large ones.
constexpr const char* query =
    "query(self, lons: ArrayLike, lats: ArrayLike) -> tuple[NDArray[numpy.int64], NDArray[numpy.float64]]\n"
    "\n"
    "The nearest indexed point to each query point (lons[i], lats[i]).\n"
    "\n"
    "Returns (index, metres), numpy arrays of the queries' length: index[i]\n"
    "is the position of the nearest point in the arrays the index was made\n"
    "from (of equally near points the first), metres[i] its geodesic\n"
    "distance. The distance is within a micrometre of the geodesic up to\n"
    "100 km, 0.1 mm up to 300 km, 3 cm up to 1000 km; farther it drifts (about\n"
    "1 m at 2000 km).\n"
    "\n"
    "The query arrays are read as for the constructor and checked before any\n"
    "search (ValueError names a bad coordinate). Large queries run without\n"
    "the interpreter lock, spread over the machine's cores.\n"
    "\n"
    "Examples\n"
    "--------\n"
    ">>> index = roadmesh.NearestIndex(numpy.array([24.94, 24.96]), numpy.array([60.17, 60.17]))\n"
    ">>> index.query(numpy.array([24.958, 24.9]), numpy.array([60.171, 60.0]))\n"
    "(array([1, 0]), array([  157.28938572, 19070.72386506]))";
// Counts the points given at construction, repeated ones included, so valid positions in a query
// result run from 0 to this number minus 1. It is at least 1, since an index of no points is
// refused.
constexpr const char* len = "__len__(self) -> int\n\nNumber of points indexed.";
}  // namespace nearest_index

}  // namespace doc
