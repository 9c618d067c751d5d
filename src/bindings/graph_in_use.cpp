/*
 * Counts running searches by graph address, so that a mutator can be refused while the count is
 * above zero.
 */
#include "graph_in_use.h"

#include <unordered_map>

#include "roadmesh/errors.h"

namespace roadmesh::bindings {

namespace {

// Only graphs being read have an entry.
std::unordered_map<const Graph*, int>& reading() {
    // Never freed, so a GraphInUse that ends during process exit still finds the map.
    static auto* counts = new std::unordered_map<const Graph*, int>();
    return *counts;
}

}  // namespace

int searches_reading(const Graph& g) {
    const auto found = reading().find(&g);
    return found == reading().end() ? 0 : found->second;
}

void refuse_if_in_use(const Graph& g) {
    if (!reading().empty() && searches_reading(g) > 0) throw Error(graph_in_use_text);
}

GraphInUse::GraphInUse(const Graph& g) : g_(g) { ++reading()[&g_]; }

GraphInUse::~GraphInUse() {
    const auto found = reading().find(&g_);
    // Erasing at zero lets refuse_if_in_use skip the lookup when nothing runs.
    if (--found->second == 0) reading().erase(found);
}

}  // namespace roadmesh::bindings
