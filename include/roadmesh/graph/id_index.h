// Identifier to index map of a graph: open addressing with linear probing,
// keys copied into one character arena. No allocation per key, and lookups
// by string_view need no std::string.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "roadmesh/graph/cache_hint.h"
#include "roadmesh/graph/keyed_lookup.h"

namespace roadmesh {

class IdIndex {
public:
    struct Slot {
        std::uint64_t offset;  // of the key in the arena
        std::uint32_t length;
        std::uint32_t tag;  // high bits of the key's hash, never 0; 0 marks an empty slot
        int second;         // the index
    };

    // Room for keys keys, and for key_bytes more characters of new keys.
    void reserve(std::size_t keys, std::size_t key_bytes = 0) {
        if (keys * 2 > slots_.size()) rehash(capacity_for(keys));
        // Grown by at least half, so that many small merges stay linear.
        const std::size_t need = arena_.size() + key_bytes;
        if (need > arena_.capacity()) arena_.reserve(std::max(need, arena_.capacity() + arena_.capacity() / 2));
    }
    std::size_t size() const { return count_; }
    // Characters of all the keys held.
    std::size_t key_bytes() const { return arena_.size(); }

    Slot* end() { return nullptr; }
    const Slot* end() const { return nullptr; }

    const Slot* find(std::string_view key) const { return lookup(key, hash_of(key)); }
    Slot* find(std::string_view key) { return const_cast<Slot*>(lookup(key, hash_of(key))); }
    std::size_t count(std::string_view key) const { return find(key) != nullptr ? 1 : 0; }

    int at(std::string_view key) const {
        const Slot* s = find(key);
        if (s == nullptr) throw key_not_found(key);
        return s->second;
    }

    // Adds key with value unless present; the slot of the key and whether it
    // was added. A failed allocation leaves the map as it was.
    std::pair<Slot*, bool> try_emplace(std::string_view key, int value) {
        return try_emplace(key, hash_of(key), value);
    }
    // The same with the key's hash_of, computed earlier for prefetch().
    std::pair<Slot*, bool> try_emplace(std::string_view key, std::uint64_t h, int value) {
        if (Slot* s = const_cast<Slot*>(lookup(key, h))) return {s, false};
        return {insert_new(key, h, value), true};
    }

    static std::uint64_t hash_of(std::string_view key) { return std::hash<std::string_view>()(key); }
    // Asks for the first slot a key of hash h probes to be brought into the
    // cache: a loop over many keys that does this some keys ahead waits for
    // memory for several keys at once instead of for one after another.
    void prefetch(std::uint64_t h) const {
        if (!slots_.empty()) prefetch_line(&slots_[h & (slots_.size() - 1)]);
    }

    // Removes key; false when it was absent. Later keys of its probe run
    // move back into the gap, so every lookup still finds its key.
    bool erase(std::string_view key) {
        const Slot* found = find(key);
        if (found == nullptr) return false;
        const std::size_t mask = slots_.size() - 1;
        std::size_t gap = static_cast<std::size_t>(found - slots_.data());
        slots_[gap].tag = 0;
        for (std::size_t j = (gap + 1) & mask; slots_[j].tag != 0; j = (j + 1) & mask) {
            const std::size_t home = hash_of(key_of(slots_[j])) & mask;
            // The entry stays when its home lies cyclically in (gap, j].
            const bool stays = gap <= j ? (gap < home && home <= j) : (gap < home || home <= j);
            if (stays) continue;
            slots_[gap] = slots_[j];
            slots_[j].tag = 0;
            gap = j;
        }
        --count_;
        return true;
    }

    // The value of key, added as 0 when absent.
    int& operator[](std::string_view key) { return try_emplace(key, 0).first->second; }

    // f(key, value) for every key, in no particular order.
    template <class F>
    void for_each(F f) const {
        for (const Slot& s : slots_)
            if (s.tag != 0) f(key_of(s), s.second);
    }

    std::string_view key_of(const Slot& s) const { return std::string_view(arena_.data() + s.offset, s.length); }

private:
    std::vector<Slot> slots_;  // a power of two long, at most half full
    std::vector<char> arena_;
    std::size_t count_ = 0;

    static std::uint32_t tag_of(std::uint64_t h) { return static_cast<std::uint32_t>(h >> 32) | 1u; }
    static std::size_t capacity_for(std::size_t keys) {
        std::size_t n = 16;
        while (n < keys * 2) n *= 2;
        return n;
    }

    const Slot* lookup(std::string_view key, std::uint64_t h) const {
        if (slots_.empty()) return nullptr;
        const std::size_t mask = slots_.size() - 1;
        const std::uint32_t tag = tag_of(h);
        for (std::size_t i = h & mask;; i = (i + 1) & mask) {
            const Slot& s = slots_[i];
            if (s.tag == 0) return nullptr;
            if (s.tag == tag && s.length == key.size() &&
                std::memcmp(arena_.data() + s.offset, key.data(), key.size()) == 0)
                return &s;
        }
    }

    Slot* insert_new(std::string_view key, std::uint64_t h, int value) {
        if ((count_ + 1) * 2 > slots_.size()) rehash(capacity_for(count_ + 1));
        if (key.size() > UINT32_MAX) throw Error("identifier too long");
        const std::uint64_t offset = arena_.size();
        arena_.insert(arena_.end(), key.begin(), key.end());
        Slot* s = place(h);
        *s = Slot{offset, static_cast<std::uint32_t>(key.size()), tag_of(h), value};
        ++count_;
        return s;
    }

    Slot* place(std::uint64_t h) {
        const std::size_t mask = slots_.size() - 1;
        std::size_t i = h & mask;
        while (slots_[i].tag != 0) i = (i + 1) & mask;
        return &slots_[i];
    }

    void rehash(std::size_t capacity) {
        std::vector<Slot> old(capacity, Slot{0, 0, 0, 0});
        old.swap(slots_);
        for (const Slot& s : old)
            if (s.tag != 0) *place(hash_of(key_of(s))) = s;
    }
};

}  // namespace roadmesh
