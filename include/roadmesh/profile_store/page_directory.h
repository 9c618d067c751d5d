// Where the pages of a profile store sit in memory, by page number. A
// dataset may declare far more rows than it stores (a chunked dataset whose
// chunks were never written declares 2^40 rows in a file of a few hundred
// bytes), so the directory is a tree of fixed fan-out whose nodes are made
// only when a page under them is kept: memory follows the pages read, not
// the size declared. A directory of up to 4096 pages is a single flat array.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

namespace roadmesh {

class PageDirectory {
public:
    explicit PageDirectory(unsigned long long page_count = 0) { reset(page_count); }
    PageDirectory(const PageDirectory&) = delete;
    PageDirectory& operator=(const PageDirectory&) = delete;

    // Makes it a directory for pages 0 to page_count - 1, holding none. Not
    // while another thread looks a page up.
    void reset(unsigned long long page_count);

    // The rows kept for a page below page_count, or null. Takes no lock and
    // may run while another thread keeps a page.
    const float* find(unsigned long long page) const noexcept {
        const std::atomic<void*>* level = root_.get();
        for (int d = depth_; d > 0; --d) {
            const void* below = level[slot_at(page, d)].load(std::memory_order_acquire);
            if (below == nullptr) return nullptr;
            level = static_cast<const Node*>(below)->slot;
        }
        return static_cast<const float*>(level[slot_at(page, 0)].load(std::memory_order_acquire));
    }

    // Records where a page's rows are (not owned). One thread at a time.
    void keep(unsigned long long page, const float* rows);

private:
    static constexpr int bits = 12;
    static constexpr unsigned long long fan_out = 1ull << bits;

    struct Node {
        std::atomic<void*> slot[fan_out];
        Node() {
            for (auto& s : slot) s.store(nullptr, std::memory_order_relaxed);
        }
    };

    int depth_ = 0;  // levels of nodes below the root
    std::unique_ptr<std::atomic<void*>[]> root_;
    std::vector<std::unique_ptr<Node>> nodes_;

    // The root's slots are the page's top bits, unmasked: there are at most
    // fan_out of them.
    int slot_at(unsigned long long page, int level) const {
        const unsigned long long part = page >> (bits * level);
        return static_cast<int>(level == depth_ ? part : part & (fan_out - 1));
    }
};

}  // namespace roadmesh
