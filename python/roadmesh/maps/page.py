"""A folium map as one page that works with no network: Leaflet's script,
its stylesheet and its images (python/roadmesh/maps/static, from the
package) are written into the file instead of links to a CDN, and the
libraries folium links by default that these maps do not use (jQuery,
Bootstrap, the awesome-markers icons and their fonts) are left out. A
plug-in the caller adds keeps its link, and needs the network."""

from __future__ import annotations

import base64
import functools
import re
from importlib import resources
from typing import Any

# folium's own default links that a roadmesh map never needs.
UNUSED = {"jquery", "bootstrap", "awesome_markers", "bootstrap_css", "awesome_markers_font_css",
          "awesome_markers_css", "awesome_rotate_css"}


def _static(name: str) -> bytes:
    return resources.files("roadmesh.maps").joinpath("static", name).read_bytes()


@functools.lru_cache(maxsize=None)
def leaflet_css() -> str:
    """Leaflet's stylesheet with its images as data: URLs, so that nothing
    is looked for beside the page."""
    def inline(match: re.Match[str]) -> str:
        data = base64.b64encode(_static("images/" + match.group(1))).decode("ascii")
        return f"url(data:image/png;base64,{data})"

    return re.sub(r"url\(images/([\w.-]+\.png)\)", inline, _static("leaflet.css").decode("utf-8"))


@functools.lru_cache(maxsize=None)
def leaflet_js() -> str:
    """Leaflet's script, then the default marker icon from data: URLs (its
    own lookup reads a path out of the stylesheet, which inlined images
    do not have)."""
    icons = {name: "data:image/png;base64," + base64.b64encode(_static(f"images/{file}")).decode("ascii")
             for name, file in (("icon", "marker-icon.png"), ("iconRetina", "marker-icon-2x.png"),
                                ("shadow", "marker-shadow.png"))}
    urls = ",".join(f'{name}:"{url}"' for name, url in icons.items())
    return (_static("leaflet.js").decode("utf-8")
            + f"\nL.Icon.Default.prototype._getIconUrl=function(n){{return ({{{urls}}})[n];}};\n")


def raw(text: str) -> Any:
    """A branca element that writes text as it is (no template: Leaflet's
    source holds braces)."""
    from branca.element import Element

    class Raw(Element):
        def render(self, **kwargs: Any) -> str:
            return text

    return Raw()


def offline_page() -> Any:
    """A branca Figure whose render replaces Leaflet's links with the
    package's copy, inline, and drops the unused default links."""
    from branca.element import CssLink, Figure, JavascriptLink

    class OfflinePage(Figure):
        def render(self, **kwargs: Any) -> str:
            for child in list(self._children.values()):
                child.render(**kwargs)
            header = self.header._children
            for name in list(header):
                child = header[name]
                if not isinstance(child, (JavascriptLink, CssLink)):
                    continue
                if name == "leaflet":
                    header[name] = raw(f"<script>{leaflet_js()}</script>")
                elif name == "leaflet_css":
                    header[name] = raw(f"<style>{leaflet_css()}</style>")
                elif name in UNUSED:
                    del header[name]
            return str(self._template.render(this=self, kwargs=kwargs))

    return OfflinePage(title="roadmesh map")


def make_offline(m: Any) -> None:
    """Moves folium map m onto an offline page (once)."""
    if getattr(m, "_roadmesh_offline", False):
        return
    m.glyphicons_css = ""   # the awesome-markers fonts, from a CDN
    page = offline_page()
    m._parent = None
    page.add_child(m)
    m._roadmesh_offline = True
