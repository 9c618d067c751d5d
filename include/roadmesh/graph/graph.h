// Directed road graph in one compact, index-based store: vertices and edges
// are numbered densely in insertion order, their identifiers sit in one
// character arena each, every edge's tail and head are vertex indices, and
// the identifier maps are open addressing over those indices. Searches keep
// their labels in plain arrays by the same indices and borrow the graph's
// flat edge lists (adjacency.h).
#pragma once

#include <memory>
#include <algorithm>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "roadmesh/cache_hint.h"
#include "roadmesh/errors.h"
#include "roadmesh/graph/keyed_lookup.h"
#include "roadmesh/graph/length_prefix.h"

namespace roadmesh {

// Identifier of each index in one character arena: each identifier is
// stored as its length (seven bits a byte, low bits first) followed by its
// characters, and an index keeps only the 32-bit place where it starts. A
// new identifier for an index is appended; the old characters stay unused.
// The arena of one graph holds at most 4 GiB of identifiers.
class IdArena {
public:
    std::string_view at(int i) const { return read_length_prefixed(chars_.data() + start_[static_cast<std::size_t>(i)]); }
    int size() const { return static_cast<int>(start_.size()); }
    // Characters held, length bytes included: what the same identifiers
    // take in another arena.
    std::size_t bytes() const { return chars_.size(); }
    // What one identifier adds to bytes().
    static std::size_t bytes_for(std::string_view id) { return length_prefix_bytes(id.size()) + id.size(); }
    // Room for ids identifiers in all and more_bytes more characters (as
    // bytes() counts them), grown by at least half so that many small
    // additions stay linear. No more than the arena can hold is reserved:
    // what goes past that is refused when it is added.
    void reserve(std::size_t ids, std::size_t more_bytes = 0) {
        start_.reserve(ids);
        const std::size_t need = std::min<std::size_t>(chars_.size() + more_bytes, UINT32_MAX);
        if (need > chars_.capacity()) chars_.reserve(std::max(need, chars_.capacity() + chars_.capacity() / 2));
    }

    void push(std::string_view id) {
        if (start_.size() == start_.capacity()) start_.reserve(start_.empty() ? 16 : 2 * start_.size());
        start_.push_back(append(id));
    }
    void set(int i, std::string_view id) { start_[static_cast<std::size_t>(i)] = append(id); }
    // Cache hints for a lookup to come: where index i's identifier starts,
    // then (once that is fetched) its characters.
    void prefetch_start(int i) const { prefetch_line(&start_[static_cast<std::size_t>(i)]); }
    void prefetch_chars(int i) const { prefetch_line(chars_.data() + start_[static_cast<std::size_t>(i)]); }
    void pop() { start_.pop_back(); }

private:
    std::vector<char> chars_;
    std::vector<std::uint32_t> start_;

    // Makes room first, so that a failed allocation or a full arena changes
    // nothing; returns where the identifier starts.
    std::uint32_t append(std::string_view id) {
        if (!id.empty() && id.data() >= chars_.data() && id.data() < chars_.data() + chars_.size())
            return append(std::string(id));  // a view into this arena would move with it
        const std::uint64_t need = chars_.size() + bytes_for(id);
        if (need > UINT32_MAX) throw Error("identifiers of one graph exceed 4 GiB");
        if (chars_.capacity() < need)
            chars_.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(std::max<std::uint64_t>(2 * chars_.capacity(), need), UINT32_MAX)));
        const std::uint32_t start = static_cast<std::uint32_t>(chars_.size());
        char prefix[10];
        chars_.insert(chars_.end(), prefix, write_length_prefix(prefix, id.size()));
        chars_.insert(chars_.end(), id.begin(), id.end());
        return start;
    }
};

// Identifier to index: open addressing with linear probing over 32-bit
// slots (0: empty), each holding index + 1 in its low bits and, in the bits
// the indices leave free, a tag of the key's hash. A key is compared with
// the identifier the arena holds for the slot's index only when the tags
// agree, so a lookup of a new key seldom reads the arena at all; the map
// costs four bytes a slot and keeps no copy of the keys. The table may have
// any length, so that one reserved for a known count takes twice that many
// slots, not the next power of two above it: a key's first slot scales its
// hash to the length, and a probe run wraps at the end.
class IdMap {
public:
    std::size_t size() const { return count_; }

    static std::size_t hash_of(std::string_view key) { return std::hash<std::string_view>()(key); }

    // The index of key, or -1; h is hash_of(key).
    int find(std::string_view key, const IdArena& ids) const { return find(key, hash_of(key), ids); }
    int find(std::string_view key, std::size_t h, const IdArena& ids) const {
        if (slots_.empty()) return -1;
        const std::uint32_t tag = tag_of(h);
        for (std::size_t i = home(h);; i = next(i)) {
            const std::uint32_t s = slots_[i];
            if (s == 0) return -1;
            if (holds(s, tag, key, ids)) return index_in(s);
        }
    }

    // Points key, which the arena holds for index, at index: a new entry,
    // or the existing entry of an equal key.
    void put(std::string_view key, int index, const IdArena& ids) {
        bool found = false;
        set(slot_for(key, hash_of(key), ids, found), index, ids);
    }

    // Brings what a lookup of the key with hash h will read into the cache,
    // in three steps, each reading what the one before fetched: 0 the key's
    // first slot, 1 where the arena holds the identifiers of the slots up to
    // the first empty one whose tags agree (a few at most), 2 their
    // characters. A loader that takes a batch of keys through each step in
    // turn waits for memory once per step instead of once per read.
    void prefetch(std::size_t h, const IdArena& ids, int step) const {
        if (slots_.empty()) return;
        if (step == 0) return prefetch_line(&slots_[home(h)]);
        const std::uint32_t tag = tag_of(h);
        for (std::size_t i = home(h), n = 0; n < 4 && slots_[i] != 0; i = next(i), ++n) {
            if (tag_in(slots_[i]) != tag) continue;
            if (step == 1)
                ids.prefetch_start(index_in(slots_[i]));
            else
                ids.prefetch_chars(index_in(slots_[i]));
        }
    }

    // Where key (of hash h) stands (found) or would go, in one probe, with
    // the key's tag. Makes room for one more key first, so that the place
    // stays valid until the map next changes; set() then points it at an
    // index.
    struct Place {
        std::size_t slot;
        std::uint32_t tag;
    };
    Place slot_for(std::string_view key, std::size_t h, const IdArena& ids, bool& found) {
        room_for_one_more(ids);
        const std::uint32_t tag = tag_of(h);
        for (std::size_t i = home(h);; i = next(i)) {
            const std::uint32_t s = slots_[i];
            found = s != 0 && holds(s, tag, key, ids);
            if (s == 0 || found) return Place{i, tag};
        }
    }
    // The arena holds the key slot_for() looked up for index by now. An
    // index wider than the slots leave room for lays the table out again
    // first, and finds the key's place anew.
    void set(Place place, int index, const IdArena& ids) {
        if (!fits(index)) {
            rehash(slots_.size(), index, ids);
            const std::string_view key = ids.at(index);
            bool found = false;
            place = slot_for(key, hash_of(key), ids, found);
        }
        count_ += slots_[place.slot] == 0;
        slots_[place.slot] = slot_value(index, place.tag);
    }
    // The index a slot_for() that found its key points at.
    int index_at(Place place) const { return index_in(slots_[place.slot]); }

    // Removes key; later keys of its probe run move back into the gap.
    void erase(std::string_view key, const IdArena& ids) {
        if (slots_.empty()) return;
        const std::size_t h = hash_of(key);
        const std::uint32_t tag = tag_of(h);
        std::size_t gap = home(h);
        for (;; gap = next(gap)) {
            if (slots_[gap] == 0) return;
            if (holds(slots_[gap], tag, key, ids)) break;
        }
        slots_[gap] = 0;
        for (std::size_t j = next(gap); slots_[j] != 0; j = next(j)) {
            const std::size_t first = home(hash_of(ids.at(index_in(slots_[j]))));
            // The entry stays when its first slot lies cyclically in (gap, j].
            const bool stays = gap <= j ? (gap < first && first <= j) : (gap < first || first <= j);
            if (stays) continue;
            slots_[gap] = slots_[j];
            slots_[j] = 0;
            gap = j;
        }
        --count_;
    }

    // Room for keys in all: a table that grows for them takes exactly two
    // slots a key, unless that is less than half again its length (then
    // that), so that reserves that each ask a little more stay linear.
    void reserve(std::size_t keys, const IdArena& ids) {
        if (keys * 2 > slots_.size())
            rehash(std::max({min_slots, 2 * keys, slots_.size() + slots_.size() / 2}),
                   static_cast<int>(std::min<std::size_t>(keys, INT32_MAX)), ids);
    }
    // The length of the table.
    std::size_t slot_count() const { return slots_.size(); }

private:
    static constexpr std::size_t min_slots = 16;
    std::vector<std::uint32_t> slots_;  // at most half full
    std::size_t count_ = 0;
    int index_bits_ = 32;  // low bits of a slot that hold index + 1; the rest hold the tag

    // Bits enough for index + 1 up to twice the larger of index and the
    // identifiers the arena holds, so that a map filled one key at a time
    // widens them once per doubling at most.
    static int index_bits_for(std::size_t largest_index) {
        const std::uint64_t most = 2 * static_cast<std::uint64_t>(largest_index) + 2;
        int bits = 1;
        while (bits < 32 && (std::uint64_t{1} << bits) <= most) ++bits;
        return bits;
    }
    bool fits(int index) const {
        return index_bits_ == 32 || static_cast<std::uint64_t>(index) + 1 < (std::uint64_t{1} << index_bits_);
    }
    std::uint32_t index_mask() const {
        return index_bits_ == 32 ? ~std::uint32_t{0} : (std::uint32_t{1} << index_bits_) - 1;
    }
    // The tag takes the hash's low bits; the first slot its high ones.
    std::uint32_t tag_of(std::size_t h) const {
        return index_bits_ == 32 ? 0 : static_cast<std::uint32_t>(h) & (~std::uint32_t{0} >> index_bits_);
    }
    std::uint32_t tag_in(std::uint32_t s) const { return index_bits_ == 32 ? 0 : s >> index_bits_; }
    int index_in(std::uint32_t s) const { return static_cast<int>((s & index_mask()) - 1); }
    std::uint32_t slot_value(int index, std::uint32_t tag) const {
        const std::uint32_t low = static_cast<std::uint32_t>(index) + 1;
        return index_bits_ == 32 ? low : low | (tag << index_bits_);
    }
    bool holds(std::uint32_t s, std::uint32_t tag, std::string_view key, const IdArena& ids) const {
        return tag_in(s) == tag && ids.at(index_in(s)) == key;
    }

    // Where a key of hash h starts its probe run: the hash's high bits
    // scaled to the table's length, as hash * length / 2^64.
    std::size_t home(std::size_t h) const {
        const unsigned __int128 scaled = static_cast<unsigned __int128>(static_cast<std::uint64_t>(h)) * slots_.size();
        return static_cast<std::size_t>(scaled >> 64);
    }
    std::size_t next(std::size_t i) const { return i + 1 == slots_.size() ? 0 : i + 1; }

    // A table filled one key at a time doubles when it is half full.
    void room_for_one_more(const IdArena& ids) {
        if ((count_ + 1) * 2 > slots_.size())
            rehash(std::max({min_slots, 2 * (count_ + 1), 2 * slots_.size()}), 0, ids);
    }
    // Lays the table out again at this length, with index bits enough for
    // index, for every identifier the arena holds and for the table's
    // keys.
    void rehash(std::size_t capacity, int index, const IdArena& ids) {
        std::vector<std::uint32_t> old(capacity, 0);
        old.swap(slots_);
        const std::uint32_t old_mask = index_mask();
        index_bits_ = index_bits_for(std::max<std::size_t>(
            {static_cast<std::size_t>(std::max(index, 0)), static_cast<std::size_t>(ids.size()), capacity / 2}));
        // The identifiers are read in slot order, at random in the arena:
        // where each starts is fetched 16 slots ahead, its characters 8.
        const std::size_t n = old.size();
        auto index_of_old = [old_mask](std::uint32_t s) { return static_cast<int>((s & old_mask) - 1); };
        for (std::size_t j = 0; j < n; ++j) {
            if (j + 16 < n && old[j + 16] != 0) ids.prefetch_start(index_of_old(old[j + 16]));
            if (j + 8 < n && old[j + 8] != 0) ids.prefetch_chars(index_of_old(old[j + 8]));
            const std::uint32_t s = old[j];
            if (s == 0) continue;
            const int index_j = index_of_old(s);
            const std::size_t h = hash_of(ids.at(index_j));
            std::size_t i = home(h);
            while (slots_[i] != 0) i = next(i);
            slots_[i] = slot_value(index_j, tag_of(h));
        }
    }
};

// Identifiers numbered 0, 1, 2, ... in the order they were first added,
// each held once, with lookups both ways: an arena and a map over it.
class IdTable {
public:
    int size() const { return ids_.size(); }
    std::string_view at(int i) const { return ids_.at(i); }
    // Characters held (IdArena::bytes).
    std::size_t bytes() const { return ids_.bytes(); }

    // The number of key, or -1; h is IdMap::hash_of(key).
    int find(std::string_view key) const { return map_.find(key, ids_); }
    int find(std::string_view key, std::size_t h) const { return map_.find(key, h, ids_); }

    // The number of key, which is size() when it is new, and whether it was
    // added. A failed allocation adds nothing.
    std::pair<int, bool> insert(std::string_view key) { return insert(key, IdMap::hash_of(key)); }
    std::pair<int, bool> insert(std::string_view key, std::size_t h) {
        bool found = false;
        const IdMap::Place place = map_.slot_for(key, h, ids_, found);
        if (found) return {map_.index_at(place), false};
        const int n = ids_.size();
        ids_.push(key);
        map_.set(place, n, ids_);
        return {n, true};
    }

    // Step 0, 1 or 2 of IdMap::prefetch for a lookup of the key of hash h.
    void prefetch(std::size_t h, int step) const { map_.prefetch(h, ids_, step); }
    // Room for keys identifiers in all and more_bytes more characters.
    void reserve(std::size_t keys, std::size_t more_bytes = 0) {
        ids_.reserve(keys, more_bytes);
        map_.reserve(keys, ids_);
    }

private:
    IdArena ids_;
    IdMap map_;
};

namespace GraphException {

class NotAccessible : public Unreachable {
public:
    NotAccessible() : Unreachable("GRAPH_ERROR: OD pair not accessible") {}
};

class GraphNotSet : public Error {
public:
    GraphNotSet() : Error("GRAPH_ERROR: Graph not yet set") {}
};

}  // namespace GraphException

class LinkTables;  // link_tables.h

// The flat forms of a graph's lists that searches borrow (adjacency.h),
// each with the graph version it was built at.
struct GraphForms {
    std::mutex mutex;
    std::shared_ptr<const void> out, in, ends, counts;
    std::uint64_t out_version = 0, in_version = 0, ends_version = 0, counts_version = 0;
    // Link attributes by edge index (edge_links.h), for the link tables of
    // links_stamp.
    std::shared_ptr<const void> links;
    std::uint64_t links_version = 0, links_stamp = 0;
    // Forbidden turns by edge index (turn_restrictions_path.h), for the
    // file contents of turns_stamp.
    std::shared_ptr<const void> turns;
    std::uint64_t turns_version = 0, turns_stamp = 0;
};

class Graph {
public:
    // The capacities are hints: the tables grow past them, and no more than
    // reserve_bound entries are reserved up front, so a large hint for an
    // empty graph costs nothing.
    static constexpr int reserve_bound = 1 << 16;
    int edge_count = 0;
    int vertex_count = 0;
    IdArena vertex_ids, edge_ids;
    IdMap vertex_index;          // vertex identifier to index
    IdMap edge_index;            // edge identifier to the newest edge with it
    std::vector<int> tails, heads;                  // by edge index
    // The edge lists of a vertex are its edges in index order until they are
    // replaced (from Python); replaced lists live here, by vertex.
    std::unordered_map<int, std::vector<int>> replaced_out, replaced_in;
    // Changes with every vertex or edge added and every edge list changed,
    // so the flat forms are rebuilt only when they would differ.
    std::uint64_t version = 1;
    mutable GraphForms forms;
    void lists_changed() { ++version; }
    // The links a Drmhelper read to build this graph, by edge index, and the
    // stamp of that helper (drmhelper.h); none for any other graph, or for a
    // copy made by pickling.
    std::shared_ptr<const LinkTables> built_links;
    std::uint64_t built_by = 0;

    Graph(int vertex_capacity, int edge_capacity) {
        if (vertex_capacity < 0)
            throw InvalidInput("vertex_capacity must not be negative, got " + std::to_string(vertex_capacity));
        if (edge_capacity < 0)
            throw InvalidInput("edge_capacity must not be negative, got " + std::to_string(edge_capacity));
        reserve(std::min(vertex_capacity, reserve_bound), std::min(edge_capacity, reserve_bound));
    }
    Graph(const Graph&) = delete;
    Graph& operator=(const Graph&) = delete;

    // Room for this many vertices and edges in all, and for so many more
    // characters of their identifiers (IdArena::bytes_for each), so that a
    // builder that knows roughly how many will come skips the tables'
    // doublings; one that knows exactly gets tables that fit.
    void reserve(int vertices, int edges, std::size_t vertex_bytes = 0, std::size_t edge_bytes = 0) {
        const std::size_t nv = static_cast<std::size_t>(std::max(vertices, 0));
        const std::size_t ne = static_cast<std::size_t>(std::max(edges, 0));
        vertex_ids.reserve(nv, vertex_bytes);
        edge_ids.reserve(ne, edge_bytes);
        vertex_index.reserve(nv, vertex_ids);
        edge_index.reserve(ne, edge_ids);
        tails.reserve(ne);
        heads.reserve(ne);
    }

    // The index of the vertex, added when new.
    int add_vertex(std::string_view id) { return add_vertex(id, IdMap::hash_of(id)); }
    int add_vertex(std::string_view id, std::size_t h) {
        const int found = vertex_index.find(id, h, vertex_ids);
        if (found >= 0) return found;
        vertex_ids.push(id);
        try {
            vertex_index.put(id, vertex_count, vertex_ids);
        } catch (...) {
            vertex_ids.pop();
            throw;
        }
        lists_changed();
        return vertex_count++;
    }

    // Adds an edge between two vertices of this graph; a repeated identifier
    // makes a second edge, and the index map then names the newer one.
    int add_edge(std::string_view id, int tail, int head) { return add_edge(id, IdMap::hash_of(id), tail, head); }

    // The same, with the identifier's hash (IdMap::hash_of) computed already.
    int add_edge(std::string_view id, std::size_t h, int tail, int head) {
        if (!has_vertex(tail) || !has_vertex(head))
            throw InvalidInput("add_edge: both end vertices must be vertices of this graph");
        bool found = false;
        return append_edge(id, tail, head, edge_index.slot_for(id, h, edge_ids, found));
    }

    // A new tail vertex is numbered before a new head vertex.
    int add_edge(std::string_view id, std::string_view tail_id, std::string_view head_id) {
        const int tail = add_vertex(tail_id);
        const int head = add_vertex(head_id);
        return add_edge(id, tail, head);
    }

    // An edge's identifier and its end vertices' identifiers, each with its
    // hash, computed once for both the cache hints and the lookups.
    struct EdgeKeys {
        EdgeKeys(std::string_view id, std::string_view tail, std::string_view head)
            : id(id), tail(tail), head(head), id_hash(IdMap::hash_of(id)), tail_hash(IdMap::hash_of(tail)),
              head_hash(IdMap::hash_of(head)) {}
        std::string_view id, tail, head;
        std::size_t id_hash, tail_hash, head_hash;
    };

    // As the add_edge above, unless an edge already has the identifier:
    // then -1, and nothing is added. One lookup of the identifier serves
    // both the test and the insertion.
    int add_edge_if_new(const EdgeKeys& k) {
        bool found = false;
        const IdMap::Place place = edge_index.slot_for(k.id, k.id_hash, edge_ids, found);
        if (found) return -1;
        // Vertices have a map of their own: the place stays the edge's.
        const int tail = add_vertex(k.tail, k.tail_hash);
        const int head = add_vertex(k.head, k.head_hash);
        return append_edge(k.id, tail, head, place);
    }
    // Step 0, 1 or 2 of IdMap::prefetch for the lookups add_edge_if_new(k)
    // will make.
    void prefetch(const EdgeKeys& k, int step) const {
        edge_index.prefetch(k.id_hash, edge_ids, step);
        vertex_index.prefetch(k.tail_hash, vertex_ids, step);
        vertex_index.prefetch(k.head_hash, vertex_ids, step);
    }

    unsigned long long get_vertex_number() const {
        return static_cast<unsigned long long>(static_cast<long long>(vertex_count));
    }
    unsigned long long get_edge_number() const {
        return static_cast<unsigned long long>(static_cast<long long>(edge_count));
    }

    bool has_vertex(int v) const { return v >= 0 && v < vertex_count; }
    bool has_edge(int e) const { return e >= 0 && e < edge_count; }
    std::string_view vertex_id(int v) const { return vertex_ids.at(v); }
    std::string_view edge_id(int e) const { return edge_ids.at(e); }
    std::string vertex_name(int v) const { return std::string(vertex_ids.at(v)); }
    std::string edge_name(int e) const { return std::string(edge_ids.at(e)); }

    // Index of an identifier, or -1.
    int find_vertex(std::string_view id) const { return vertex_index.find(id, vertex_ids); }
    int find_edge(std::string_view id) const { return edge_index.find(id, edge_ids); }
    // The same, throwing key_not_found for an unknown identifier.
    int vertex_at(std::string_view id) const {
        const int v = find_vertex(id);
        if (v < 0) throw key_not_found(id);
        return v;
    }
    int edge_at(std::string_view id) const {
        const int e = find_edge(id);
        if (e < 0) throw key_not_found(id);
        return e;
    }
    int checked_vertex(int index) const {
        if (!has_vertex(index)) throw NotFound("vertex index out of range");
        return index;
    }
    int checked_edge(int index) const {
        if (!has_edge(index)) throw NotFound("edge index out of range");
        return index;
    }

    // How many edges were added leaving (outgoing) or entering vertex v,
    // whatever its lists hold now.
    int edges_added(int v, bool outgoing) const;

    // A vertex's current out-list (outgoing) or in-list, as edge indices.
    std::vector<int> edge_list(int v, bool outgoing) const;
    // Replaces it; every edge must be an edge of this graph leaving
    // (entering) v, which the caller has checked.
    void set_edge_list(int v, bool outgoing, std::vector<int> edges) {
        (outgoing ? replaced_out : replaced_in)[v] = std::move(edges);
        lists_changed();
    }

    // The first edge of tail's out-list whose identifier also names an edge
    // of head's in-list: the edge the index names for it; -1 when none.
    int edge_between(int tail, int head) const;

    // Edge i of the result is edge i reversed; vertices are numbered anew in
    // the order head, tail of edge 0, head, tail of edge 1, ...
    std::shared_ptr<Graph> make_reverse() const {
        auto reversed = std::make_shared<Graph>(vertex_count, edge_count);
        for (int e = 0; e < edge_count; ++e)
            reversed->add_edge(edge_id(e), vertex_id(heads[e]), vertex_id(tails[e]));
        return reversed;
    }

    // Gives a vertex a new identifier, which the lookups then find instead of
    // the old one. An identifier that already names another vertex is
    // refused with InvalidInput, before anything changes.
    void rename_vertex(int v, std::string_view id) {
        checked_vertex(v);
        if (id == vertex_id(v)) return;
        if (find_vertex(id) >= 0)
            throw InvalidInput("rename: vertex identifier " + std::string(id) + " is already in use");
        vertex_index.erase(vertex_id(v), vertex_ids);
        vertex_ids.set(v, id);
        vertex_index.put(id, v, vertex_ids);
    }

    // The same for an edge. Another edge that shares the old identifier
    // becomes the one the lookup finds under it (the newest such edge).
    void rename_edge(int e, std::string_view id) {
        checked_edge(e);
        if (id == edge_id(e)) return;
        if (find_edge(id) >= 0)
            throw InvalidInput("rename: edge identifier " + std::string(id) + " is already in use");
        const std::string old(edge_id(e));
        if (find_edge(old) == e) {
            int newest = -1;
            for (int k = edge_count - 1; k >= 0 && newest < 0; --k)
                if (k != e && edge_id(k) == old) newest = k;
            if (newest >= 0)
                edge_index.put(old, newest, edge_ids);
            else
                edge_index.erase(old, edge_ids);
        }
        edge_ids.set(e, id);
        edge_index.put(id, e, edge_ids);
        // What was looked up by identifier (link attributes, turns) is stale.
        ++version;
    }

private:
    // Room first, so that a failed allocation adds nothing.
    int append_edge(std::string_view id, int tail, int head, IdMap::Place place) {
        room_for_one_more(tails);
        room_for_one_more(heads);
        auto out = replaced_out.find(tail);
        auto in = replaced_in.find(head);
        if (out != replaced_out.end()) room_for_one_more(out->second);
        if (in != replaced_in.end()) room_for_one_more(in->second);
        edge_ids.push(id);
        edge_index.set(place, edge_count, edge_ids);
        tails.push_back(tail);
        heads.push_back(head);
        if (out != replaced_out.end()) out->second.push_back(edge_count);
        if (in != replaced_in.end()) in->second.push_back(edge_count);
        lists_changed();
        return edge_count++;
    }

    template <class T>
    static void room_for_one_more(std::vector<T>& v) {
        if (v.size() == v.capacity()) v.reserve(v.empty() ? 4 : 2 * v.size());
    }
};

}  // namespace roadmesh
