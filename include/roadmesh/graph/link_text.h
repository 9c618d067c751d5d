// The geometry text of a link record, and the arena in which link tables
// keep the texts of all their records.
//
// A record holds one word for its text: the address of a length-prefixed
// entry, either in the arena of the tables that hold the record (borrowed:
// the tables write and free it) or in a block of the text's own (owned: a
// text assigned to a record directly, or to one held by no tables). Tables
// fill millions of records, so they write every text into their arena and
// no link has a heap block of its own.
//
// A text copied or moved out of the tables owns what it takes, so a record
// taken out outlives them; the tables move their own records' entries as
// they are (TextArena::move_entry).
//
// The arena grows by chunks and never moves an entry while the tables
// hold it, so that pointers to records and views of texts stay valid as
// the tables grow; only compact() moves entries, and the tables that call
// it say that their records changed.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "roadmesh/graph/length_prefix.h"

namespace roadmesh {

class LinkText {
public:
    LinkText() noexcept = default;
    // A text of its own, as a record written as one value takes it.
    LinkText(std::string_view text) { *this = text; }
    LinkText(const char* text) : LinkText(std::string_view(text)) {}
    LinkText(const std::string& text) : LinkText(std::string_view(text)) {}
    LinkText(const LinkText& other) { *this = other.view(); }
    LinkText(LinkText&& other) { take(other); }
    // A copy owns its text: it may outlive the tables of the original.
    LinkText& operator=(const LinkText& other) {
        if (this != &other) *this = other.view();
        return *this;
    }
    LinkText& operator=(LinkText&& other) {
        if (this != &other) take(other);
        return *this;
    }
    // text may be a view of this one's own: the entry is written first.
    LinkText& operator=(std::string_view text) {
        std::uintptr_t made = 0;
        if (!text.empty()) {
            char* block = new char[entry_bytes(text.size())];
            write_entry(block, text);
            made = reinterpret_cast<std::uintptr_t>(block) | OWNED;
        }
        release();
        bits_ = made;
        return *this;
    }
    LinkText& operator=(const std::string& text) { return *this = std::string_view(text); }
    LinkText& operator=(const char* text) { return *this = std::string_view(text); }
    ~LinkText() { release(); }

    std::string_view view() const noexcept {
        if (bits_ == 0) return {};
        return read_length_prefixed(reinterpret_cast<const char*>(bits_ & ~OWNED));
    }
    operator std::string_view() const noexcept { return view(); }
    std::size_t size() const noexcept { return view().size(); }
    bool empty() const noexcept { return bits_ == 0; }

    // Compared as text with anything that reads as text, taken as it is so
    // that no comparison has two ways to convert.
    template <class T, class = std::enable_if_t<std::is_convertible_v<const T&, std::string_view>>>
    friend bool operator==(const LinkText& a, const T& b) {
        return a.view() == std::string_view(b);
    }
    template <class T, class = std::enable_if_t<std::is_convertible_v<const T&, std::string_view> &&
                                                !std::is_same_v<T, LinkText>>>
    friend bool operator==(const T& a, const LinkText& b) {
        return std::string_view(a) == b.view();
    }
    template <class T>
    friend auto operator!=(const LinkText& a, const T& b) -> decltype(a == b) {
        return !(a == b);
    }
    template <class T, class = std::enable_if_t<!std::is_same_v<T, LinkText>>>
    friend auto operator!=(const T& a, const LinkText& b) -> decltype(a == b) {
        return !(a == b);
    }

private:
    friend class TextArena;
    static constexpr std::uintptr_t OWNED = 1;  // entries start at even addresses

    // Length prefix and characters, padded to an even size.
    static std::size_t entry_bytes(std::size_t size) noexcept {
        return (length_prefix_bytes(size) + size + 1) & ~std::size_t{1};
    }
    static void write_entry(char* entry, std::string_view text) noexcept {
        std::memcpy(write_length_prefix(entry, text.size()), text.data(), text.size());
    }
    bool borrowed() const noexcept { return bits_ != 0 && (bits_ & OWNED) == 0; }
    // An owned text changes hands; a borrowed one is copied, as whoever
    // takes it may outlive the tables.
    void take(LinkText& other) {
        if (other.borrowed()) {
            *this = other.view();
        } else {
            release();
            bits_ = std::exchange(other.bits_, 0);
        }
    }
    void release() noexcept {
        if (bits_ & OWNED) delete[] reinterpret_cast<char*>(bits_ & ~OWNED);
        bits_ = 0;
    }

    std::uintptr_t bits_ = 0;  // 0: no text
};

class TextArena {
public:
    TextArena() = default;
    TextArena(TextArena&& other) noexcept { *this = std::move(other); }
    TextArena& operator=(TextArena&& other) noexcept {
        chunks_ = std::move(other.chunks_);
        other.chunks_.clear();
        next_ = std::exchange(other.next_, nullptr);
        room_ = std::exchange(other.room_, 0);
        used_ = std::exchange(other.used_, 0);
        dead_ = std::exchange(other.dead_, 0);
        return *this;
    }
    TextArena(const TextArena&) = delete;
    TextArena& operator=(const TextArena&) = delete;

    // Gives text a borrowed entry here; what it held before is dropped (an
    // entry here counts as dead until compact()). No text takes no entry.
    void assign(LinkText& text_of, std::string_view text) {
        char* entry = text.empty() ? nullptr : written(text);
        dropped(text_of);
        text_of.release();
        text_of.bits_ = reinterpret_cast<std::uintptr_t>(entry);
    }
    // Hands from's entry, borrowed or owned, to to, within the same tables.
    static void move_entry(LinkText& to, LinkText& from) noexcept {
        to.release();
        to.bits_ = std::exchange(from.bits_, 0);
    }
    // text_of is about to be overwritten: its entry here is dead.
    void dropped(const LinkText& text_of) noexcept {
        if (text_of.borrowed()) dead_ += LinkText::entry_bytes(text_of.size());
    }

    // Bytes of entries still read, and of entries dropped.
    std::size_t live() const noexcept { return used_ - dead_; }
    std::size_t dead() const noexcept { return dead_; }
    // More than half of what the arena holds is dropped text: worth compact().
    bool mostly_dead() const noexcept { return dead_ > (std::size_t{1} << 12) && dead_ > live(); }

    // Room for bytes more of entries without a further allocation.
    void reserve(std::size_t bytes) {
        if (bytes > room_) add_chunk(bytes);
    }
    // Room to adopt(other) with no allocation, grown by at least half, so
    // that many small merges stay linear.
    void make_room_to_adopt(const TextArena& other) {
        const std::size_t need = chunks_.size() + other.chunks_.size();
        if (need > chunks_.capacity()) chunks_.reserve(std::max(need, chunks_.capacity() + chunks_.capacity() / 2));
    }
    // Takes other's entries: the texts borrowed from other are borrowed
    // from this arena now. Nothing fails once make_room_to_adopt(other) has
    // succeeded.
    void adopt(TextArena&& other) {
        make_room_to_adopt(other);
        for (auto& chunk : other.chunks_) chunks_.push_back(std::move(chunk));
        used_ += other.used_;
        dead_ += other.dead_;
        other = TextArena();
    }
    // Writes the live texts of records (each record's text at text_of(r))
    // into one chunk of their size and drops the rest; a failed allocation
    // changes nothing.
    template <class Records, class TextOf>
    void compact(Records& records, TextOf text_of) {
        TextArena fresh;
        fresh.reserve(live());
        for (auto& r : records) {
            LinkText& t = text_of(r);
            if (t.borrowed()) t.bits_ = reinterpret_cast<std::uintptr_t>(fresh.written(t.view()));
        }
        *this = std::move(fresh);
    }

private:
    char* written(std::string_view text) {
        const std::size_t bytes = LinkText::entry_bytes(text.size());
        reserve(bytes);
        char* entry = next_;
        LinkText::write_entry(entry, text);
        next_ += bytes;
        room_ -= bytes;
        used_ += bytes;
        return entry;
    }
    // Chunks grow with the arena, up to a few MiB, so that a large table
    // allocates rarely and a small one little.
    void add_chunk(std::size_t at_least) {
        const std::size_t grown = std::min<std::size_t>(std::max<std::size_t>(used_ / 8, 1 << 12), 1 << 22);
        const std::size_t size = std::max(at_least, grown);
        // Not zeroed: a chunk's pages are touched only as texts fill them.
        std::unique_ptr<char[]> chunk(new char[size]);
        chunks_.push_back(std::move(chunk));
        next_ = chunks_.back().get();
        room_ = size;
    }

    std::vector<std::unique_ptr<char[]>> chunks_;
    char* next_ = nullptr;  // the free end of the last chunk
    std::size_t room_ = 0;  // bytes free there
    std::size_t used_ = 0;  // bytes of entries written, dead ones included
    std::size_t dead_ = 0;
};

}  // namespace roadmesh
