/*
 * Lays the link tables out as arrays indexed by edge and caches them on the graph, so that
 * searches with the same tables share one copy.
 */
#include "roadmesh/searches/edge_links.h"

#include "roadmesh/searches/free_flow.h"

namespace roadmesh {

std::shared_ptr<const EdgeLinks> edge_links(const Graph& g, const LinkTables& tables) {
    GraphForms& forms = g.forms;
    // Held through the build, so a second caller waits and then finds the finished arrays.
    std::lock_guard<std::mutex> lock(forms.mutex);
    if (forms.links && forms.links_version == g.version && forms.links_stamp == tables.stamp())
        return std::static_pointer_cast<const EdgeLinks>(forms.links);
    auto made = std::make_shared<EdgeLinks>();
    const std::size_t edges = static_cast<std::size_t>(g.edge_count);
    made->link.resize(edges);
    made->record.resize(edges);
    made->free_flow.resize(edges);
    for (std::size_t k = 0; k < edges; ++k) {
        const LinkRecord& r = tables.at(g.edge_id(static_cast<int>(k)));
        made->link[k] = EdgeLink{r.h5key, r.length, r.ffspeed};
        // A pointer into the tables, not a copy: the record must outlive its use here.
        made->record[k] = &r;
        made->free_flow[k] = static_cast<float>(free_flow_seconds(r));
    }
    // Stored only once complete, so a lookup that throws leaves the earlier cache entry and its
    // stamps matching.
    forms.links = made;
    forms.links_version = g.version;
    forms.links_stamp = tables.stamp();
    return made;
}

}  // namespace roadmesh
