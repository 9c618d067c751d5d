// Per-link attributes read from the road database, keyed by the link
// identifier (the edge id). Searches read them; loaders fill them. Units:
// lengths in metres, free-flow speeds in km/h.
//
// One record per link rather than one map per attribute, and the records in
// one array numbered as the identifiers of an IdTable (the graph's own
// identifier map): a loader does one hash insert per link, which is most of
// what reading a large link table costs. The records' geometry texts are
// kept in one arena of the tables (link_text.h), so that a record is three
// words and no link has a heap block of its own.
#pragma once

#include <algorithm>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "roadmesh/graph/change_stamp.h"
#include "roadmesh/graph/graph.h"
#include "roadmesh/graph/keyed_lookup.h"
#include "roadmesh/graph/link_text.h"

namespace roadmesh {

struct LinkRecord {
    unsigned long long h5key = 0;  // first row of the link's block in the profile dataset
    float length = 0.0f;           // +infinity for a link blocked from every search
    float ffspeed = 0.0f;
    LinkText geojson;  // geometry in longitude and latitude; empty when the source had none
};

// A link the tables lack: the text of every keyed lookup miss, so callers
// that know why a link may be missing can tell it from other misses.
class LinkNotFound : public NotFound {
public:
    explicit LinkNotFound(std::string_view id) : NotFound(key_not_found(id)), link(id) {}
    std::string link;
};

// A builder's own tables hold its links in the order it added their edges,
// so record i is the link of edge index i.
class LinkTables {
public:
    LinkTables() = default;
    LinkTables(LinkTables&&) = default;
    LinkTables& operator=(LinkTables&&) = default;
    // A copy is other content as far as caches go: it takes a stamp of its own.
    // Its texts go into an arena of its own.
    LinkTables(const LinkTables& other) : index_(other.index_) {
        records_.reserve(other.records_.size());
        texts_.reserve(other.texts_.live());
        for (const LinkRecord& r : other.records_) {
            records_.push_back(LinkRecord{r.h5key, r.length, r.ffspeed, LinkText()});
            texts_.assign(records_.back().geojson, r.geojson.view());
        }
    }
    LinkTables& operator=(const LinkTables& other) { return *this = LinkTables(other); }

    // An unknown link throws LinkNotFound("unordered_map::at: key not found: '<id>'").
    const LinkRecord& at(std::string_view id) const {
        const int found = index_.find(id);
        if (found < 0) throw LinkNotFound(id);
        return records_[static_cast<std::size_t>(found)];
    }
    // The record of a link, or null when the tables do not hold it.
    const LinkRecord* find(std::string_view id) const {
        const int found = index_.find(id);
        return found >= 0 ? &records_[static_cast<std::size_t>(found)] : nullptr;
    }
    // Changes whenever a record may have changed.
    std::uint64_t stamp() const { return stamp_; }

    // The record of a link, added empty when the link is new.
    LinkRecord& operator[](std::string_view id) { return record_for(id, IdMap::hash_of(id)); }
    // The same with the identifier's IdMap::hash_of, computed earlier (for
    // prefetch, or by the graph's own index, which hashes alike).
    LinkRecord& record_for(std::string_view id, std::size_t id_hash) {
        stamp_ = next_change_stamp();
        // Room first, so that a failed allocation changes nothing.
        if (records_.size() == records_.capacity()) grow_records(records_.empty() ? 16 : 2 * records_.size());
        const auto added = index_.insert(id, id_hash);
        if (added.second) records_.emplace_back();
        return records_[static_cast<std::size_t>(added.first)];
    }
    // Sets the text of record, one of these tables' own, in their arena.
    // Texts assigned to a record directly are each held apart.
    void set_geojson(LinkRecord& record, std::string_view text) {
        stamp_ = next_change_stamp();
        texts_.assign(record.geojson, text);
        compact_if_mostly_dead();
    }
    // Step 0, 1 or 2 of the cache hints for record_for(id, id_hash)
    // (IdMap::prefetch).
    void prefetch(std::size_t id_hash, int step) const { index_.prefetch(id_hash, step); }

    std::size_t size() const { return records_.size(); }
    bool empty() const { return records_.empty(); }
    void reserve(std::size_t links) {
        index_.reserve(links);
        if (links > records_.capacity()) grow_records(links);
    }

    // Takes every link of other; where both hold a link, other's values win.
    // Into empty tables this only swaps, so a loader that stages what it
    // reads in tables of its own hands them over for nothing. Room is made
    // first, so that a failed allocation changes nothing.
    void merge_from(LinkTables&& other) {
        if (empty()) {
            std::swap(*this, other);
            stamp_ = next_change_stamp();
            return;
        }
        index_.reserve(size() + other.size(), other.index_.bytes());
        texts_.make_room_to_adopt(other.texts_);
        // Grown by at least half, so that many small merges stay linear.
        if (size() + other.size() > records_.capacity())
            grow_records(std::max(size() + other.size(), records_.capacity() + records_.capacity() / 2));
        stamp_ = next_change_stamp();
        for (int i = 0; i < other.index_.size(); ++i) {
            const auto added = index_.insert(other.index_.at(i));
            LinkRecord& from = other.records_[static_cast<std::size_t>(i)];
            if (added.second) {
                records_.emplace_back();
                move_record(records_.back(), from);
            } else {
                LinkRecord& to = records_[static_cast<std::size_t>(added.first)];
                texts_.dropped(to.geojson);
                move_record(to, from);
            }
        }
        // The moved texts still point into other's arena, which this one
        // takes whole.
        texts_.adopt(std::move(other.texts_));
        compact_if_mostly_dead();
    }

private:
    // Records move within the tables, or from other tables whose arena
    // these take, with their text entries as they are.
    static void move_record(LinkRecord& to, LinkRecord& from) noexcept {
        LinkText text;
        TextArena::move_entry(text, from.geojson);
        to = from;  // every other field; no text is left to copy
        TextArena::move_entry(to.geojson, text);
    }
    // Only reserve() can fail, before anything has changed.
    void grow_records(std::size_t capacity) {
        std::vector<LinkRecord> grown;
        grown.reserve(capacity);
        for (LinkRecord& r : records_) {
            grown.emplace_back();
            move_record(grown.back(), r);
        }
        records_.swap(grown);
    }
    // Texts written again leave their old entries behind; once those are
    // most of the arena, the live ones are copied into a fresh one. Only an
    // optimisation: without the memory for it, the arena stays as it is.
    void compact_if_mostly_dead() noexcept {
        if (!texts_.mostly_dead()) return;
        try {
            texts_.compact(records_, [](LinkRecord& r) -> LinkText& { return r.geojson; });
        } catch (const std::bad_alloc&) {
        }
    }

    IdTable index_;  // record i is the link index_.at(i)
    std::vector<LinkRecord> records_;
    TextArena texts_;  // the texts of records_ set through the tables
    std::uint64_t stamp_ = next_change_stamp();
};

}  // namespace roadmesh
