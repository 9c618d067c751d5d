"""Search results on interactive maps (folium; pip install "roadmesh[maps]").

    m = roadmesh.maps.explore(records, network, name="peak", origin=o, destination=d)
    roadmesh.maps.explore(night, network, name="night", m=m)
    m.save("map.html")

The saved page is one file that works with no network: Leaflet comes with
the package (static/, its BSD licence beside it) and is written into the
page. Links are coloured and widened by their probability, with a legend,
direction chevrons, the two directions of a two-way street side by side,
a scale bar and the OpenStreetMap credit; a tooltip gives the link id,
probability and time. OpenStreetMap's tiles are an overlay the page offers
and leaves off, since they need the network."""

from roadmesh.maps.colours import probability_colour, probability_width
from roadmesh.maps.explore import explore
from roadmesh.maps.offsets import arrowhead, offset_line, two_way

__all__ = ["arrowhead", "explore", "offset_line", "probability_colour", "probability_width", "two_way"]
