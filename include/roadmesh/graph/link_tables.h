// Per-link attributes read from the road database, keyed by the link
// identifier (the edge id). Searches read them; loaders fill them. Units:
// lengths in metres, free-flow speeds in km/h.
//
// One record per link rather than one map per attribute, and the records in
// one array behind an identifier index: a loader does one hash insert per
// link, which is most of what reading a large link table costs.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "roadmesh/graph/change_stamp.h"
#include "roadmesh/graph/id_index.h"
#include "roadmesh/graph/keyed_lookup.h"

namespace roadmesh {

struct LinkRecord {
    unsigned long long h5key = 0;  // first row of the link's block in the profile dataset
    float length = 0.0f;           // +infinity for a link blocked from every search
    float ffspeed = 0.0f;
    std::string geojson;  // geometry in longitude and latitude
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
    LinkTables(const LinkTables& other) : index_(other.index_), records_(other.records_) {}
    LinkTables& operator=(const LinkTables& other) { return *this = LinkTables(other); }

    // An unknown link throws LinkNotFound("unordered_map::at: key not found: '<id>'").
    const LinkRecord& at(std::string_view id) const {
        const auto* found = index_.find(id);
        if (found == nullptr) throw LinkNotFound(id);
        return records_[found->second];
    }
    // The record of a link, or null when the tables do not hold it.
    const LinkRecord* find(std::string_view id) const {
        const auto* found = index_.find(id);
        return found != nullptr ? &records_[found->second] : nullptr;
    }
    // Changes whenever a record may have changed.
    std::uint64_t stamp() const { return stamp_; }

    // The record of a link, added empty when the link is new.
    LinkRecord& operator[](std::string_view id) { return record_for(id, IdIndex::hash_of(id)); }
    // The same with the identifier's IdIndex::hash_of, computed earlier (for
    // prefetch, or by the graph's own index, which hashes alike).
    LinkRecord& record_for(std::string_view id, std::uint64_t id_hash) {
        stamp_ = next_change_stamp();
        // Room first, so that a failed allocation changes nothing.
        if (records_.size() == records_.capacity()) records_.reserve(records_.empty() ? 16 : 2 * records_.size());
        const auto added = index_.try_emplace(id, id_hash, static_cast<int>(records_.size()));
        if (added.second) records_.emplace_back();
        return records_[added.first->second];
    }
    // Asks for the first slot record_for(id, id_hash) will probe.
    void prefetch(std::uint64_t id_hash) const { index_.prefetch(id_hash); }

    std::size_t size() const { return records_.size(); }
    bool empty() const { return records_.empty(); }
    void reserve(std::size_t links) {
        index_.reserve(links);
        records_.reserve(links);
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
        index_.reserve(size() + other.size(), other.index_.key_bytes());
        // Grown by at least half, so that many small merges stay linear.
        if (size() + other.size() > records_.capacity())
            records_.reserve(std::max(size() + other.size(), records_.capacity() + records_.capacity() / 2));
        stamp_ = next_change_stamp();
        other.index_.for_each([&](std::string_view id, int i) {
            const auto added = index_.try_emplace(id, static_cast<int>(records_.size()));
            if (added.second)
                records_.push_back(std::move(other.records_[i]));
            else
                records_[added.first->second] = std::move(other.records_[i]);
        });
    }

private:
    IdIndex index_;
    std::vector<LinkRecord> records_;
    std::uint64_t stamp_ = next_change_stamp();
};

}  // namespace roadmesh
