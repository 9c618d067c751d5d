"""The map's fixed parts as folium elements: the legend (a Leaflet control
of the map's own, no plug-in) and the OpenStreetMap credit, which stays
whichever layers are shown."""

from __future__ import annotations

import html
from typing import Any

from roadmesh.maps.colours import LABEL, MAX_WIDTH, MIN_WIDTH, css_gradient, probability_colour

CREDIT = "© OpenStreetMap contributors"
ORIGIN_COLOUR = "#1a9850"
DESTINATION_COLOUR = "#d73027"
STREET_COLOUR = "#b4b4b4"

_STYLE = """
.leaflet-container { background: #fff; }
.roadmesh-legend { background: rgba(255, 255, 255, 0.92); padding: 6px 9px; border-radius: 5px;
  box-shadow: 0 0 8px rgba(0, 0, 0, 0.25); font: 12px/1.35 sans-serif; color: #222; max-width: 240px; }
.roadmesh-legend .title { font-weight: bold; margin-bottom: 3px; }
.roadmesh-legend .bar { height: 10px; border-radius: 2px; }
.roadmesh-legend .ticks { display: flex; justify-content: space-between; font-size: 11px; }
.roadmesh-legend .row { display: flex; align-items: center; gap: 6px; margin-top: 3px; }
.roadmesh-legend .dot { width: 11px; height: 11px; border-radius: 50%; border: 1px solid #000; }
.roadmesh-legend svg { flex: none; }
"""


def probability_section() -> str:
    """The legend's probability scale: colours, widths, direction and sides."""
    lo, hi = probability_colour(0.0), probability_colour(1.0)
    return (f'<div class="title">{html.escape(LABEL)}</div>'
            f'<div class="bar" style="background: {css_gradient()}"></div>'
            '<div class="ticks"><span>0</span><span>0.25</span><span>0.5</span><span>0.75</span><span>1</span></div>'
            '<div class="row"><svg width="46" height="12">'
            f'<line x1="2" y1="6" x2="20" y2="6" stroke="{lo}" stroke-width="{MIN_WIDTH}"/>'
            f'<line x1="26" y1="6" x2="44" y2="6" stroke="{hi}" stroke-width="{MAX_WIDTH}"/></svg>'
            '<span>wider: likelier</span></div>'
            '<div class="row"><svg width="46" height="12"><polyline points="2,6 44,6" stroke="#555" fill="none" '
            'stroke-width="2"/><polyline points="19,1 25,6 19,11" stroke="#555" fill="none" stroke-width="2"/></svg>'
            '<span>direction of travel; a two-way street has one line per direction, each on its right</span></div>')


def markers_section() -> str:
    return (f'<div class="row"><span class="dot" style="background: {ORIGIN_COLOUR}"></span><span>origin</span>'
            f'<span class="dot" style="background: {DESTINATION_COLOUR}"></span><span>destination</span></div>')


def isochrone_section(budgets: list[tuple[str, str]]) -> str:
    """(colour, label) per budget."""
    rows = "".join(f'<div class="row"><svg width="22" height="12"><line x1="2" y1="6" x2="20" y2="6" '
                   f'stroke="{colour}" stroke-width="4"/></svg><span>{html.escape(label)}</span></div>'
                   for colour, label in budgets)
    return f'<div class="title" style="margin-top: 5px">reached within</div>{rows}'


def legend() -> Any:
    """A folium element: a legend control at the bottom right whose
    sections (HTML) are those in its `sections` list when the page is made."""
    from branca.element import MacroElement
    from jinja2 import Template

    class Legend(MacroElement):
        _template = Template("""
            {% macro header(this, kwargs) %}<style>""" + _STYLE + """</style>{% endmacro %}
            {% macro script(this, kwargs) %}
            var {{ this.get_name() }} = L.control({position: "bottomright"});
            {{ this.get_name() }}.onAdd = function (map) {
                var div = L.DomUtil.create("div", "roadmesh-legend");
                div.innerHTML = {{ this.sections.values()|join("")|tojson }};
                L.DomEvent.disableClickPropagation(div);
                return div;
            };
            {{ this.get_name() }}.addTo({{ this._parent.get_name() }});
            {% endmacro %}
        """)

        def __init__(self) -> None:
            super().__init__()  # type: ignore[no-untyped-call]
            self._name = "RoadmeshLegend"
            self.sections: dict[str, str] = {}

    return Legend()


def credit() -> Any:
    """A folium element that puts the OpenStreetMap credit in the map's
    attribution, for the streets' data with or without a tile layer."""
    from branca.element import MacroElement
    from jinja2 import Template

    class Credit(MacroElement):
        _template = Template("""
            {% macro script(this, kwargs) %}
            {{ this._parent.get_name() }}.attributionControl.addAttribution({{ this.text|tojson }});
            {% endmacro %}
        """)

        def __init__(self) -> None:
            super().__init__()  # type: ignore[no-untyped-call]
            self._name = "RoadmeshCredit"
            self.text = CREDIT

    return Credit()
