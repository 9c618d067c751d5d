"""The searches a batch can run, each described by what it needs (a graph
and its weights, or a link table and a profile file). A description pickles:
it is what a cluster's workers receive, once each. `load()` makes, in the
process that runs the searches, what its threads share; each thread then
takes a searcher of its own from it, because a search object serves one
search at a time."""

import os

import numpy as np

import roadmesh
from roadmesh.batch.queries import searched


def describe(error):
    """A failure as the error column shows it: type and message."""
    return "%s: %s" % (type(error).__name__, error)


def edge_values(name, values, count, what="edge"):
    """Per-edge (or per-vertex) numbers as a one-dimensional numpy array of
    the batch's own (later changes to `values` do not reach it), float32
    kept as it is (the searches then sum in single precision, as they do for
    it anywhere), anything else as float64; refused unless there is one value
    of 0 or more (+inf allowed, NaN not) per index."""
    a = np.asarray(values)
    if a.dtype != np.float32:
        try:
            a = np.asarray(values, dtype=np.float64)
        except (TypeError, ValueError):
            raise TypeError("%s: expected numbers, one per %s index" % (name, what)) from None
    a = np.array(a, order="C", copy=True)
    if a.ndim != 1 or len(a) != count:
        raise ValueError("%s: expected %d values, one per %s index, got shape %s" % (name, count, what, a.shape))
    bad = np.flatnonzero(np.isnan(a) | (a < 0))
    if len(bad):
        raise ValueError("%s: value %r at %s index %d, expected a number of 0 or more"
                         % (name, float(a[bad[0]]), what, bad[0]))
    return a


def graph_state(graph):
    """A graph as the batch sends it: its vertex identifiers in index order,
    then its edge rows. A Graph's own pickle replays only the edges, which
    drops vertices without edges and renumbers vertices added in another
    order than the edges name them; per-vertex inputs (h) and results by
    vertex index need the numbering kept."""
    ids = [graph.get_vertex(k).id for k in range(graph.vertex_num)]
    return ids, graph.__getstate__()


def graph_from_state(state):
    ids, rows = state
    graph = roadmesh.Graph(len(ids), len(rows))
    for vertex_id in ids:
        graph.add_vertex(vertex_id)
    graph.__setstate__(rows)
    return graph


class _Described:
    """Keeps what load() made for this process beside the description, so
    that batches run one after another in one process load it once; the
    loaded state never travels with a pickle."""

    # The query column whose equal values share one search within a chunk;
    # None where every query is a search of its own.
    grouped_by: str | None = None

    def __getstate__(self):
        state = dict(self.__dict__)
        state.pop("_loaded", None)
        if "graph" in state:
            state["graph"] = graph_state(state["graph"])
        return state

    def __setstate__(self, state):
        if "graph" in state:
            state["graph"] = graph_from_state(state["graph"])
        self.__dict__.update(state)

    def loaded(self):
        if getattr(self, "_loaded", None) is None:
            self._loaded = self.load()
        return self._loaded


class _VertexIndex:
    """Vertex index by identifier, looked up in the graph once per identifier."""

    def __init__(self, graph):
        self.graph = graph
        self.known = {}

    def __call__(self, vertex_id):
        idx = self.known.get(vertex_id)
        if idx is None:
            idx = self.known[vertex_id] = self.graph.get_vertex(vertex_id).idx
        return idx


class DijkstraSearch(_Described):
    """One-to-all Dijkstra with one weight per edge index (seconds, say);
    each query (origin, destination) gives the destination's label (+inf
    where the origin does not reach it). Queries with the same origin within
    a chunk share one search."""

    columns = ("origin", "destination")
    computed = ("label", "error")
    links = False
    grouped_by = "origin"

    def __init__(self, graph, weights):
        self.graph = graph
        self.weights = edge_values("weights", weights, graph.edge_num)

    def load(self):
        return _DijkstraLoaded(self.graph, self.weights)


class _DijkstraLoaded:
    def __init__(self, graph, weights):
        self.graph, self.weights = graph, weights
        self.vertex_index = _VertexIndex(graph)

    def searcher(self):
        return _DijkstraSearcher(self)


# A search object resets itself at the start of every run and after a failed
# one, so each thread keeps one for all its queries.
class _DijkstraSearcher:
    def __init__(self, loaded):
        self.loaded = loaded
        self.search = roadmesh.Dijkstra(loaded.graph)

    def run(self, queries, first, part):
        origins, destinations = queries["origin"], queries["destination"]
        rows_of = {}
        for row in range(part.start, part.stop):
            rows_of.setdefault(origins[row - first], []).append(row)
        vertex_index = self.loaded.vertex_index
        for origin, rows in rows_of.items():
            try:
                self.search.run(origin, self.loaded.weights)
                # An array copied in one block: a list of every label would
                # hold the interpreter lock for longer than the search ran.
                labels = self.search.get_vlabels(numpy=True)
            except Exception as e:  # the origin's failure is each of its queries'
                for row in rows:
                    part.set(row, label=float("nan"), error=describe(e))
                continue
            for row in rows:
                try:
                    part.set(row, label=float(labels[vertex_index(destinations[row - first])]), error=None)
                except Exception as e:
                    part.set(row, label=float("nan"), error=describe(e))

    def label_rows(self, origins, indices):
        """Labels at the vertex indices `indices` (an integer array) from
        each origin, one float64 row per origin, and [(row, error)] for the
        origins whose search failed (their rows NaN)."""
        rows = np.empty((len(origins), len(indices)))
        failed = []
        for k, origin in enumerate(origins):
            try:
                self.search.run(origin, self.loaded.weights)
                rows[k] = self.search.get_vlabels(numpy=True)[indices]
            except Exception as e:
                rows[k] = np.nan
                failed.append((k, describe(e)))
        return rows, failed


class HyperpathSearch(_Described):
    """The static hyperpath with lower and upper cost bounds per edge index
    and a heuristic term per vertex index (zeros when not given), the same
    for every query; each query (origin, destination) gives its attractive
    links with their probabilities."""

    columns = ("origin", "destination")
    computed = ("error",)
    links = True

    def __init__(self, graph, weights_min, weights_max, h=None):
        self.graph = graph
        self.weights_min = edge_values("weights_min", weights_min, graph.edge_num)
        self.weights_max = edge_values("weights_max", weights_max, graph.edge_num)
        below = np.flatnonzero(self.weights_max < self.weights_min)
        if len(below):
            k = below[0]
            raise ValueError("weights_max: %r at edge index %d is below weights_min %r there"
                             % (float(self.weights_max[k]), k, float(self.weights_min[k])))
        self.h = edge_values("h", np.zeros(graph.vertex_num) if h is None else h, graph.vertex_num, "vertex")

    def load(self):
        return _HyperpathLoaded(self)


class _HyperpathLoaded:
    def __init__(self, search):
        self.search = search

    def searcher(self):
        return _HyperpathSearcher(self.search)


class _HyperpathSearcher:
    def __init__(self, inputs):
        self.inputs = inputs
        self.search = roadmesh.Hyperpath(inputs.graph)

    def run(self, queries, first, part):
        origins, destinations = queries["origin"], queries["destination"]
        i = self.inputs
        for row in range(part.start, part.stop):
            try:
                self.search.run(origins[row - first], destinations[row - first], i.weights_min, i.weights_max, i.h)
                pairs = self.search.get_hyperpath()
            except Exception as e:
                part.set(row, error=describe(e))
                continue
            part.add_links(row, pairs)
            part.set(row, error=None)


class HyperpathTDSearch(_Described):
    """The time-dependent hyperpath over a network folder (network=, as
    roadmesh.Network.save or `python -m roadmesh.osm --out` write it; each
    process that runs it opens the folder once, so the folder must be at
    that path on every machine that runs it), or over a link table of the
    road database and its speed-profile file (each process builds the graph
    from the table once and opens the profile file itself, so the file must
    be at `profile` on every machine). `conninfo` is a PostgreSQL connection
    string; without it the standard PG* settings of the running process
    apply. Each query (origin, destination, departure in seconds after
    midnight, spread) gives the expected arrival time and the attractive
    links with their probabilities."""

    columns = ("origin", "destination", "departure", "spread")
    computed = ("arrival", "error")
    links = True
    network = None          # descriptions pickled before networks existed have none

    def __init__(self, table=None, profile=None, dataset=None, conninfo=None, *, network=None):
        if network is not None:
            if not isinstance(network, (str, os.PathLike)) or not os.fspath(network):
                raise TypeError("network: expected the path of a network folder, got %r" % (network,))
            if any(v is not None for v in (table, profile, dataset, conninfo)):
                raise TypeError("network: a network folder holds its links and profiles; give no table, profile, "
                                "dataset or conninfo with it")
            self.network = os.path.abspath(os.fspath(network))
            return
        for name, value in (("table", table), ("profile", profile), ("dataset", dataset)):
            if not isinstance(value, str) or not value:
                raise TypeError("%s: expected a non-empty string, got %r" % (name, value))
        if conninfo is not None and not isinstance(conninfo, str):
            raise TypeError("conninfo: expected a connection string or None, got %r" % (conninfo,))
        self.table, self.profile, self.dataset, self.conninfo = table, os.path.abspath(profile), dataset, conninfo

    def load(self):
        if self.network is not None:
            network = roadmesh.Network.open(self.network)
            return _TDLoaded(network, network.graph)
        if not os.path.isfile(self.profile):
            raise FileNotFoundError("profile file %s: not found on this machine" % self.profile)
        helper = roadmesh.Drmhelper(self.conninfo) if self.conninfo is not None else roadmesh.Drmhelper()
        graph = helper.make_graph(self.table, 0, 0)
        if graph.edge_num == 0:
            raise ValueError("link table %s: no links read" % self.table)
        helper.open_hdf(self.profile, self.dataset)
        return _TDLoaded(helper, graph)


class _TDLoaded:
    # helper: the Drmhelper or the Network the searches read.
    def __init__(self, helper, graph):
        self.helper, self.graph = helper, graph

    def searcher(self):
        return _TDSearcher(self)


class _TDSearcher:
    # The open profile store keeps every profile page it has read, shared by
    # the searches of all threads; each thread keeps one search object.
    def __init__(self, loaded):
        self.loaded = loaded
        self.search = roadmesh.Hyperpath_TD(loaded.graph)

    def run(self, queries, first, part):
        origins, destinations = queries["origin"], queries["destination"]
        departures, spreads = queries["departure"], queries["spread"]
        helper = self.loaded.helper
        for row in range(part.start, part.stop):
            k = row - first
            try:
                arrival = self.search.run(origins[k], destinations[k], searched(departures[k]), helper,
                                          searched(spreads[k]))
                pairs = [(r.id, r.p) for r in self.search.get_hyperpath()]
            except Exception as e:
                part.set(row, arrival=float("nan"), error=describe(e))
                continue
            part.add_links(row, pairs)
            part.set(row, arrival=arrival, error=None)
