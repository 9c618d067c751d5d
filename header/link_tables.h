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

#include "change_stamp.h"
#include "id_index.h"

struct LinkRecord {
    unsigned long long h5key = 0;  // first row of the link's block in the profile dataset
    float length = 0.0f;           // +infinity for a link blocked from every search
    float ffspeed = 0.0f;
    std::string geojson;  // geometry in longitude and latitude
};

class LinkTables {
public:
    // An unknown link throws std::out_of_range("unordered_map::at: key not found").
    const LinkRecord& at(std::string_view id) const { return records_[index_.at(id)]; }
    // The record of a link, or null when the tables do not hold it.
    const LinkRecord* find(std::string_view id) const {
        const auto* found = index_.find(id);
        return found != nullptr ? &records_[found->second] : nullptr;
    }
    // Changes whenever a record may have changed.
    std::uint64_t stamp() const { return stamp_; }

    // The record of a link, added empty when the link is new.
    LinkRecord& operator[](std::string_view id) {
        stamp_ = next_change_stamp();
        // Room first, so that a failed allocation changes nothing.
        if (records_.size() == records_.capacity()) records_.reserve(records_.empty() ? 16 : 2 * records_.size());
        const auto added = index_.try_emplace(id, static_cast<int>(records_.size()));
        if (added.second) records_.emplace_back();
        return records_[added.first->second];
    }

    std::size_t size() const { return records_.size(); }
    bool empty() const { return records_.empty(); }
    void reserve(std::size_t links) {
        index_.reserve(links);
        records_.reserve(links);
    }

    // Takes every link of other; where both hold a link, other's values win.
    void merge_from(LinkTables&& other) {
        stamp_ = next_change_stamp();
        if (empty()) {
            std::swap(*this, other);
            stamp_ = next_change_stamp();
            return;
        }
        other.index_.for_each([&](std::string_view id, int i) { (*this)[id] = std::move(other.records_[i]); });
    }

    // Takes records[i] as the record of link id_of(i), for every i in order;
    // where a link is already held, or named twice, the later record wins.
    // Room is made first, so that a failed allocation changes nothing.
    template <class IdOf>
    void merge_from(std::vector<LinkRecord>&& records, IdOf id_of) {
        const std::size_t n = records.size();
        std::size_t key_bytes = 0;
        for (std::size_t i = 0; i < n; ++i) key_bytes += id_of(i).size();
        index_.reserve(records_.size() + n, key_bytes);
        // Grown by at least half, so that many small merges stay linear.
        if (records_.size() + n > records_.capacity())
            records_.reserve(std::max(records_.size() + n, records_.capacity() + records_.capacity() / 2));
        stamp_ = next_change_stamp();
        // Each key's slot is fetched this many keys before it is used.
        constexpr std::size_t ahead = 16;
        std::uint64_t hashes[ahead];
        for (std::size_t i = 0; i < n && i < ahead; ++i) index_.prefetch(hashes[i] = IdIndex::hash_of(id_of(i)));
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint64_t h = hashes[i % ahead];
            if (i + ahead < n) index_.prefetch(hashes[i % ahead] = IdIndex::hash_of(id_of(i + ahead)));
            const auto added = index_.try_emplace(id_of(i), h, static_cast<int>(records_.size()));
            if (added.second)
                records_.push_back(std::move(records[i]));
            else
                records_[added.first->second] = std::move(records[i]);
        }
    }

private:
    IdIndex index_;
    std::vector<LinkRecord> records_;
    std::uint64_t stamp_ = next_change_stamp();
};
