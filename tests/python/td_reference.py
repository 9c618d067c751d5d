"""A slow, literal model of the time-dependent hyperpath search, kept apart
from the C++ so that the two can be compared record for record.

Every quantity is a numpy float32 scalar unless a step is documented as
double precision: the speed conversions (x3.6, /3.6), the products with 900,
the exit-time sum of a link traversal, the free-flow time L / (S / 3.6) and
the edge frequency 1 / (double) spread. Operations are written in the order
the search performs them, so the results agree bit for bit.

Behaviour the library fixes where the algorithm leaves room:
- every search starts from a clean state;
- a traversal still unfinished at the end of slot 95 continues in the next
  day's slot 0, 1, ... (slot index modulo 96, the exit time keeps counting);
- a column-1 time below the column-0 time counts as the column-0 time;
- an edge whose head cannot reach the destination is not scanned;
- no edge entering the origin is attractive (a trip starts there);
- the probability pass keeps the key order only as far as every edge reads
  a complete head (pass_order below), and leaves cycles out.
"""

import heapq
import math

import numpy as np

F = np.float32
D = np.float64

SLOTS = 96
SLOT_SECONDS = 900
DAY_SECONDS = 86400
MAX_PROFILE_SPEED = 1000.0  # m/s
TURN_PENALTY = F(100000000.0)
NO_SPREAD_FREQUENCY = F(9999999999999.0)
RECORD_THRESHOLD = 1e-8


class NotAccessible(Exception):
    """The destination got no label."""


class Network:
    """A directed graph in the library's numbering: vertices in order of first
    mention (tail before head), edges in the order given. Attribute tables
    are keyed by link identifier, as the database helper keeps them.

    links: sequence of dicts with linkcode, fid, tid, h5key, length (the
    float32 value the helper stores), ffspeed (likewise), geojson.
    profile: (N, 2) float32 array, the HDF5 dataset.
    """

    def __init__(self, links, profile):
        self.vertex_ids = []
        self.vertex_index = {}
        self.edge_ids, self.tail, self.head = [], [], []
        self.length, self.ffspeed, self.h5key, self.geojson = {}, {}, {}, {}
        for row in links:
            t, h = self._vertex(row["fid"]), self._vertex(row["tid"])
            self.edge_ids.append(row["linkcode"])
            self.tail.append(t)
            self.head.append(h)
            self.length[row["linkcode"]] = F(row["length"])
            self.ffspeed[row["linkcode"]] = F(row["ffspeed"])
            self.h5key[row["linkcode"]] = int(row["h5key"])
            self.geojson[row["linkcode"]] = row["geojson"]
        self.out_edges = [[] for _ in self.vertex_ids]
        self.in_edges = [[] for _ in self.vertex_ids]
        for e, (t, h) in enumerate(zip(self.tail, self.head)):
            self.out_edges[t].append(e)
            self.in_edges[h].append(e)
        self.profile = np.asarray(profile, dtype=np.float32)
        self.profile_reads = 0

    def _vertex(self, vid):
        if vid not in self.vertex_index:
            self.vertex_index[vid] = len(self.vertex_ids)
            self.vertex_ids.append(vid)
        return self.vertex_index[vid]


def read_turn_restrictions(data):
    """The restriction set from the file's bytes: one entry per line, line
    feeds removed, nothing else touched; a last line without a line feed
    counts, the end of the file adds no empty entry."""
    lines = data.split(b"\n")
    if data == b"" or data.endswith(b"\n"):
        lines.pop()
    return set(lines)


def entry_slot(t):
    """Slot of clock time t: 900k < t <= 900(k+1); time 0 is slot 0."""
    if t == 0:
        return 0
    return sum(1 for k in range(SLOTS) if SLOT_SECONDS * k < float(t)) - 1


def link_time(net, link, column, clock):
    """Seconds from entering `link` at `clock` (float32) to leaving it, driving
    through the profile's slots of `column`."""
    length = net.length[link]
    if length == F(math.inf):
        return F(math.inf)
    t = F(clock)
    while t >= F(DAY_SECONDS):
        t = F(t - F(DAY_SECONDS))
    i = entry_slot(t)
    first = net.h5key[link]
    block = net.profile[first:first + SLOTS, :]
    if block.shape != (SLOTS, 2):
        raise IndexError("profile block of %s at row %d lies outside the dataset" % (link, first))
    net.profile_reads += 1
    ffspeed = net.ffspeed[link]

    def metres_per_second(k):
        value = block[k % SLOTS, column]
        # A value that is no speed (0, negative, NaN, infinite, too high) is no data.
        kmh = F(D(value) * 3.6) if 0 < value <= MAX_PROFILE_SPEED else ffspeed
        return D(kmh) / 3.6

    left_in_slot = F(F(SLOT_SECONDS * (i + 1)) - t)
    remaining = F(D(length) - metres_per_second(i) * D(left_in_slot))
    while remaining > 0:
        i += 1
        remaining = F(D(remaining) - metres_per_second(i) * D(SLOT_SECONDS))
    exit_time = F(D(SLOT_SECONDS) * (i + 1) + D(remaining) / metres_per_second(i))
    return F(exit_time - t)


def free_flow_times(net):
    return [F(D(net.length[e]) / (D(net.ffspeed[e]) / 3.6)) for e in net.edge_ids]


def times_to(net, target, weights):
    """Shortest float32 sums of weights from every vertex to `target`."""
    labels = [F(math.inf)] * len(net.vertex_ids)
    closed = [False] * len(net.vertex_ids)
    labels[target] = F(0)
    queue = [(F(0), target)]
    while queue:
        key, u = heapq.heappop(queue)
        if closed[u] or key != labels[u]:
            continue
        closed[u] = True
        for e in net.in_edges[u]:
            v = net.tail[e]
            if closed[v]:
                continue
            c = F(labels[u] + weights[e])
            if labels[v] > c:
                labels[v] = c
                heapq.heappush(queue, (c, v))
    return labels


def frequency(tmin, tmax):
    if tmax == tmin:
        return NO_SPREAD_FREQUENCY
    return F(1.0 / D(F(tmax - tmin)))


class EdgeQueue:
    """Priority queue of edge indices with float32 keys and decrease-key (by
    lazy deletion). Counts the removals whose key another queued edge
    shares: their order is not fixed, so a comparison after one is void."""

    def __init__(self):
        self.entries = []
        self.key = {}
        self.seq = 0
        self.tied_removals = 0

    def __len__(self):
        return len(self.key)

    def push(self, item, key):
        self.key[item] = key
        heapq.heappush(self.entries, (key, self.seq, item))
        self.seq += 1

    def _drop_stale(self):
        while self.entries:
            key, _, item = self.entries[0]
            if self.key.get(item) == key:
                return
            heapq.heappop(self.entries)

    def pop(self):
        self._drop_stale()
        key, _, item = heapq.heappop(self.entries)
        del self.key[item]
        self._drop_stale()
        if self.entries and self.entries[0][0] == key:
            self.tied_removals += 1
        return item


class Result:
    def __init__(self, arrival, records, tied_removals, tied_sort_keys):
        self.arrival = arrival
        self.records = records
        self.tied_removals = tied_removals
        self.tied_sort_keys = tied_sort_keys


def pass_order(net, ordered, admitted):
    """The edges of `ordered` (key order) in the order of the probability
    pass, and the edges it leaves out. An edge reads the probability of its
    head, so it waits while an edge leaving that head is still to pass; the
    first edge in key order that does not wait passes next. When every edge
    left waits, they wait on each other round a cycle: walking back from the
    first edge left, each time to the first edge left that leaves the head of
    the last one, comes round to a vertex twice, and the cycle's last
    admitted edge (highest `admitted`) is left out."""
    left = list(ordered)
    passed, dropped = [], []
    while left:
        still_fed = {net.tail[c] for c in left}
        ready = [b for b in left if net.head[b] not in still_fed]
        if ready:
            passed.append(ready[0])
            left.remove(ready[0])
            continue
        seen, walk = [], []
        v = net.head[left[0]]
        while v not in seen:
            seen.append(v)
            walk.append(next(c for c in left if net.tail[c] == v))
            v = net.head[walk[-1]]
        out = max(walk[seen.index(v):], key=lambda b: admitted[b])
        dropped.append(out)
        left.remove(out)
    return passed, dropped


def hyperpath_td(net, origin, destination, departure, spread, restrictions):
    """The search from vertex identifier `origin` to `destination`, leaving at
    integer clock time `departure`, with float spread factor `spread` and the
    restriction set (byte strings "left,entered"). Returns a Result whose
    records are tuples (id, p, od_flg, len, fid, tid, geojson)."""
    o = net.vertex_index[origin]
    d = net.vertex_index[destination]
    s = F(spread)
    n_v, n_e = len(net.vertex_ids), len(net.edge_ids)
    h = times_to(net, d, free_flow_times(net))

    vlabels = [F(math.inf)] * n_v
    vfreqs = [F(0)] * n_v
    vprobs = [F(0)] * n_v
    elabels = [F(math.inf)] * n_e
    eprobs = [F(0)] * n_e
    in_heap = [False] * n_e
    closed = [False] * n_e
    time_min, time_max = {}, {}
    queue = EdgeQueue()
    attractive = []

    vlabels[o] = F(departure)
    vprobs[d] = F(1)
    predecessor = None
    c = o
    while True:
        for a in net.out_edges[c]:
            j = net.head[a]
            if h[j] == F(math.inf):
                continue
            t = vlabels[c]
            key = F(F(t + link_time(net, net.edge_ids[a], 0, t)) + h[j])
            if restrictions and predecessor is not None:
                turn = (net.edge_ids[predecessor] + "," + net.edge_ids[a]).encode()
                if turn in restrictions:
                    key = F(key + TURN_PENALTY)
            if key < elabels[a]:
                elabels[a] = key
                if not closed[a]:
                    queue.push(a, key)
                    in_heap[a] = True
        if len(queue) == 0:
            break
        a = queue.pop()
        in_heap[a] = False
        closed[a] = True
        predecessor = a
        i, j = net.tail[a], net.head[a]
        t = vlabels[i]
        cmin = link_time(net, net.edge_ids[a], 0, t)
        if s == 0:
            cmax = cmin
        else:
            upper = link_time(net, net.edge_ids[a], 1, t)
            if upper < cmin:
                upper = cmin
            cmax = F(F(F(upper - cmin) * s) + cmin)
        time_min[a], time_max[a] = cmin, cmax
        if j != o and vlabels[j] >= F(cmin + vlabels[i]):
            fa = frequency(cmin, cmax)
            if vfreqs[j] == 0 and vlabels[j] == F(math.inf):
                vlabels[j] = F(cmax + vlabels[i])
            else:
                p = F(fa / F(vfreqs[j] + fa))
                vlabels[j] = F(F(F(vlabels[i] + cmin) * p) + F(F(F(1) - p) * vlabels[j]))
            vfreqs[j] = F(fa + vfreqs[j])
            attractive.append(a)
        if F(cmin + vlabels[i]) > vlabels[d]:
            break
        c = j

    if vlabels[d] == F(math.inf):
        raise NotAccessible("GRAPH_ERROR: OD pair not accessible")

    def sort_key(b):
        return F(time_min[b] + vlabels[net.tail[b]])

    keys = [sort_key(b) for b in attractive]
    tied_sort_keys = len(keys) - len(set(keys))
    # Among equal keys the later admitted edge first (a stable sort keeps the
    # order it is given among equals).
    ordered = sorted(reversed(attractive), key=sort_key, reverse=True)
    admitted = {b: rank for rank, b in enumerate(attractive)}
    passed, dropped = pass_order(net, ordered, admitted)
    for v in {net.head[b] for b in dropped}:
        vfreqs[v] = F(0)
        for b in attractive:
            if net.head[b] == v and b not in dropped:
                vfreqs[v] = F(frequency(time_min[b], time_max[b]) + vfreqs[v])
    for b in passed:
        i, j = net.tail[b], net.head[b]
        eprobs[b] = F(F(frequency(time_min[b], time_max[b]) / vfreqs[j]) * vprobs[j])
        vprobs[i] = F(eprobs[b] + vprobs[i])

    records = []
    for b in ordered:
        if D(eprobs[b]) > RECORD_THRESHOLD:
            link = net.edge_ids[b]
            fid, tid = net.vertex_ids[net.tail[b]], net.vertex_ids[net.head[b]]
            od_flg = 1 if fid == origin else (2 if tid == destination else 0)
            records.append((link, eprobs[b], od_flg, net.length[link], fid, tid, net.geojson[link]))
    return Result(vlabels[d], records, queue.tied_removals, tied_sort_keys)
