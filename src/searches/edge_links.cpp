#include "roadmesh/searches/edge_links.h"

#include "roadmesh/searches/dijkstra_rev.h"
#include "roadmesh/searches/free_flow.h"

namespace roadmesh {

std::shared_ptr<const std::vector<float>> EdgeLinks::bounds_to(Graph& g, int destination) const {
    {
        std::lock_guard<std::mutex> lock(bounds_mutex_);
        if (bounds_ && bounds_destination_ == destination) return bounds_;
    }
    // Searched outside the lock: a thread after another destination waits
    // for no one.
    Dijkstra_rev reverse(&g);
    reverse.run_from_index(destination, free_flow.data());
    const float* labels = reverse.get_vlabels();
    auto bounds = std::make_shared<const std::vector<float>>(labels, labels + reverse.vertices_seen());
    std::lock_guard<std::mutex> lock(bounds_mutex_);
    bounds_ = bounds;
    bounds_destination_ = destination;
    return bounds;
}

std::shared_ptr<const EdgeLinks> edge_links(const Graph& g, const LinkTables& tables) {
    GraphForms& forms = g.forms;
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
        made->record[k] = &r;
        made->free_flow[k] = static_cast<float>(free_flow_seconds(r));
    }
    forms.links = made;
    forms.links_version = g.version;
    forms.links_stamp = tables.stamp();
    return made;
}

}  // namespace roadmesh
