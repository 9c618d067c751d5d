/*
 * Maps page numbers to page rows through a tree of atomic pointers. reset sizes it for a page
 * count and drops the old nodes. keep then adds missing nodes down to the page's slot.
 */
#include "roadmesh/profile_store/page_directory.h"

namespace roadmesh {

void PageDirectory::reset(unsigned long long page_count) {
    nodes_.clear();
    depth_ = 0;
    while (page_count > 1ull << (bits * (depth_ + 1))) ++depth_;
    // One root slot covers span pages; rounding up gives a partial last span its own slot.
    const unsigned long long span = 1ull << (bits * depth_);
    const unsigned long long roots = depth_ == 0 ? page_count : (page_count + span - 1) / span;
    root_.reset(new std::atomic<void*>[roots]);
    for (unsigned long long k = 0; k < roots; ++k) root_[k].store(nullptr, std::memory_order_relaxed);
}

// Needs one writer at a time, as nodes_ has no lock; read_page holds page_fill_ for this.
void PageDirectory::keep(unsigned long long page, const float* rows) {
    std::atomic<void*>* level = root_.get();
    for (int d = depth_; d > 0; --d) {
        std::atomic<void*>& slot = level[slot_at(page, d)];
        void* below = slot.load(std::memory_order_relaxed);
        if (below == nullptr) {
            nodes_.push_back(std::make_unique<Node>());
            below = nodes_.back().get();
            // Published whole: a reader that sees the node sees its empty slots.
            slot.store(below, std::memory_order_release);
        }
        level = static_cast<Node*>(below)->slot;
    }
    level[slot_at(page, 0)].store(const_cast<float*>(rows), std::memory_order_release);
}

}  // namespace roadmesh
