"""The importer that holds links as numpy arrays gives, byte for byte, what
the importer that held each link as a Python object gave: link codes,
ends, lengths, speeds, counts, points, the turn pairs, the network
folder's columns, the profile file and the rows of the link and node
tables, on the Helsinki extract and on synthetic cities of about 50,000
and 332,000 links (bench/region_extract.py, the second the benchmark's
city). The expected digests (osm_digests.py) were computed with that
earlier importer before it was replaced."""

import os
import sys

import numpy as np
import osm_fixtures as fx
import pytest
from osm_digests import extract_digest

from roadmesh.osm import read_extract
from roadmesh.osm.link_arrays import LinkList, NodeMap

BENCH = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))), "bench")

EXPECTED = {'helsinki': {'every': {'codes': '2c3947e5b0ccff2f',
                        'count': '93da6237a3dd5ee7',
                        'counts': 'dd37ed191ac87361',
                        'ends': 'a31f0f38dfc1f3c7',
                        'ffspeed': '609dcfc4026220a1',
                        'length': 'c34033962e66be52',
                        'links': 1584,
                        'node_map': '9582077ffd174267',
                        'nodes': 941,
                        'pairs': 'd87d0035560df677',
                        'points': 'b505125183f4269c',
                        'positions': '27e277c7e02868ec',
                        'text': '5d39886d650d716f'},
              'folder': {'description': '31e27137019df915',
                         'links': {'basic_length': 'a300f1d0f0251f8e',
                                   'columns': 'linkcode,h5key,basic_length,ffspeed,count,meshcode,fnodecode,tnodecode,wayid,highway,name,fvertex,tvertex,geojson,geom',
                                   'count': '6359b21e28c84f43',
                                   'ffspeed': 'd9acdcbbe9050464',
                                   'fnodecode': 'cb694594b75de945',
                                   'fvertex': '582edb62b161c5e2',
                                   'geo': 'e5a378aadbc20303',
                                   'geojson': '9d469e1b16d1f156',
                                   'geom': '72fa1f55422d1151',
                                   'h5key': '9d12b09fd58b56c7',
                                   'highway': 'e05a38955a926342',
                                   'linkcode': '896fc8b3a71a98d8',
                                   'meshcode': 'c1b44f29ca54777a',
                                   'name': '28efff1ec0723e3a',
                                   'rows': 1042,
                                   'tnodecode': 'dc38754226aba5ae',
                                   'tvertex': '9c3def0bdc48f479',
                                   'wayid': '3b7960c39f622f98'},
                         'nodes': {'columns': 'vertex_id,nodecode,geom',
                                   'geo': '2c2bdb429627c72e',
                                   'geom': '8919f97dcb234862',
                                   'nodecode': '2b7e9c314c37adee',
                                   'rows': 627,
                                   'vertex_id': 'a26aebd66e589a30'},
                         'profiles': 'bc9ad5dafb161998',
                         'turns': 'e7dd9ec11a548f63'},
              'imported': {'codes': '351b24df04bd5b9f',
                           'count': '6359b21e28c84f43',
                           'counts': 'a116b8bcd62ab3d0',
                           'ends': 'f89c30b3450e8bf5',
                           'ffspeed': 'd9acdcbbe9050464',
                           'length': 'a300f1d0f0251f8e',
                           'link_rows': 'a25d584fc97de795',
                           'link_rows_count': 1042,
                           'links': 1042,
                           'node_map': '52f21a1aecbc381e',
                           'node_rows': '4163c99a65d4c363',
                           'node_rows_count': 627,
                           'nodes': 627,
                           'pairs': 'c96e3eb92a20b269',
                           'points': '4c9735083f6e8814',
                           'positions': '93425bce4f6a28a2',
                           'text': '0f593c7f5d48e671'}},
 'synthetic': {'every': {'codes': '4e9bb7c4c73f10ca',
                         'count': '03ad60c02ae9ce7d',
                         'counts': '63878b7e94a19d2c',
                         'ends': '6e1743fae25d7ad1',
                         'ffspeed': 'f8be59ccd135dcfe',
                         'length': 'd4bcc78ef4c11f5d',
                         'links': 48984,
                         'node_map': '3d8470131e9e30ac',
                         'nodes': 13777,
                         'pairs': '1921306f8c9aaca4',
                         'points': '8af81a181cb286b3',
                         'positions': '27e277c7e02868ec',
                         'text': 'c9b1c6931d13e294'},
               'folder': {'description': 'dc728ab23ca10b89',
                          'links': {'basic_length': 'd4bcc78ef4c11f5d',
                                    'columns': 'linkcode,h5key,basic_length,ffspeed,count,meshcode,fnodecode,tnodecode,wayid,highway,name,fvertex,tvertex,geojson,geom',
                                    'count': '03ad60c02ae9ce7d',
                                    'ffspeed': 'f8be59ccd135dcfe',
                                    'fnodecode': '0c3b8ec72244b0f9',
                                    'fvertex': '4c9af782ba89743c',
                                    'geo': 'f65ef4e3c7046a02',
                                    'geojson': '1ace2a90177711d6',
                                    'geom': '67cab9bb21b8f3d1',
                                    'h5key': 'e8e8abc57d525f70',
                                    'highway': 'c79fef8928e0769d',
                                    'linkcode': '5098005c19bd2a51',
                                    'meshcode': '549adc8f2ebfc958',
                                    'name': 'e2b6d23fe812499a',
                                    'rows': 48984,
                                    'tnodecode': 'b90d008685adb676',
                                    'tvertex': '6c0cc19443f1c417',
                                    'wayid': '57d8bb9487c546f6'},
                          'nodes': {'columns': 'vertex_id,nodecode,geom',
                                    'geo': '13e73d8908633bd3',
                                    'geom': '625d7422bb78a29f',
                                    'nodecode': '020751529c719e0e',
                                    'rows': 13777,
                                    'vertex_id': '3aed52a3332ab34a'},
                          'profiles': 'f021143ff3c06b9b',
                          'turns': 'd0341116d3fd7b4d'},
               'imported': {'codes': '4e9bb7c4c73f10ca',
                            'count': '03ad60c02ae9ce7d',
                            'counts': '63878b7e94a19d2c',
                            'ends': '6e1743fae25d7ad1',
                            'ffspeed': 'f8be59ccd135dcfe',
                            'length': 'd4bcc78ef4c11f5d',
                            'link_rows': '69aabfbf6533c960',
                            'link_rows_count': 48984,
                            'links': 48984,
                            'node_map': '3d8470131e9e30ac',
                            'node_rows': '60565e5e4865c7d8',
                            'node_rows_count': 13777,
                            'nodes': 13777,
                            'pairs': '1921306f8c9aaca4',
                            'points': '8af81a181cb286b3',
                            'positions': '90e6f2986b33d8b3',
                            'text': 'c9b1c6931d13e294'}},
 'city': {'every': {'codes': 'd8fdd981b41ae861',
            'count': 'be4389ffb853e7a3',
            'counts': '86191e12e0cc6ea6',
            'ends': 'cf645ca9a17cabf2',
            'ffspeed': '89f52db21ef3377a',
            'length': '8f3cdd34da7e89f2',
            'links': 331482,
            'node_map': '423c8a0f62b62edc',
            'nodes': 92416,
            'pairs': 'f87504d6da631c37',
            'points': 'b2e12b932451d0d9',
            'positions': '27e277c7e02868ec',
            'text': 'b7f62ed5a456c01c'},
  'folder': {'description': '939e148feb8f9a3d',
             'links': {'basic_length': '8f3cdd34da7e89f2',
                       'columns': 'linkcode,h5key,basic_length,ffspeed,count,meshcode,fnodecode,tnodecode,wayid,highway,name,fvertex,tvertex,geojson,geom',
                       'count': 'be4389ffb853e7a3',
                       'ffspeed': '89f52db21ef3377a',
                       'fnodecode': 'a33b06cec91470d0',
                       'fvertex': 'b774b4c3a7b78d13',
                       'geo': '4882dcade39c496e',
                       'geojson': 'b15fa1b4fe6f6118',
                       'geom': 'a4d159c30af2e16d',
                       'h5key': '64e3efaca63199ac',
                       'highway': 'faca8ac222ddf2af',
                       'linkcode': '279e7c422a8e28d1',
                       'meshcode': '79949c10827748a9',
                       'name': '00f16df55b8aed1a',
                       'rows': 331482,
                       'tnodecode': 'a0fb3cc5e99bdee6',
                       'tvertex': '5065b470a7b6296c',
                       'wayid': 'fd6cb3ea281a16cb'},
             'nodes': {'columns': 'vertex_id,nodecode,geom',
                       'geo': 'bdc27c7c215d3eaf',
                       'geom': '9a93e05b729885cc',
                       'nodecode': '5b823eb95ddac27f',
                       'rows': 92416,
                       'vertex_id': 'cec208efc0bfbfcd'},
             'profiles': '0205f51b1da334a3',
             'turns': '89208fdb422ed0e6'},
  'imported': {'codes': 'd8fdd981b41ae861',
               'count': 'be4389ffb853e7a3',
               'counts': '86191e12e0cc6ea6',
               'ends': 'cf645ca9a17cabf2',
               'ffspeed': '89f52db21ef3377a',
               'length': '8f3cdd34da7e89f2',
               'link_rows': '539374577a68cc68',
               'link_rows_count': 331482,
               'links': 331482,
               'node_map': '423c8a0f62b62edc',
               'node_rows': '28c4c6932a20d82d',
               'node_rows_count': 92416,
               'nodes': 92416,
               'pairs': 'f87504d6da631c37',
               'points': 'b2e12b932451d0d9',
               'positions': '9bd0a3c529a44799',
               'text': 'b7f62ed5a456c01c'}}}


# Synthetic extracts (bench/region_extract.py): file name, links, towns.
SYNTHETIC = {"synthetic": ("synth50k.osm.pbf", 50_000, 2), "city": ("city332k.osm.pbf", 332_000, 1)}


def _synthetic(tmp_path, name):
    sys.path.insert(0, BENCH)
    try:
        from region_extract import write_region
    finally:
        sys.path.remove(BENCH)
    file_name, links, towns = SYNTHETIC[name]
    path = str(tmp_path / file_name)   # the name the profile file and network.json record
    write_region(path, links, towns, 1)
    return path


@pytest.mark.parametrize("name", sorted(EXPECTED))
def test_import_gives_what_the_earlier_importer_gave(tmp_path, name):
    extract = fx.helsinki() if name == "helsinki" else _synthetic(tmp_path, name)
    found = extract_digest(extract, str(tmp_path))
    for section in EXPECTED[name]:
        assert found[section] == EXPECTED[name][section], section


def test_links_and_nodes_read_as_the_objects_they_stand_for():
    network = read_extract(fx.helsinki())
    links, nodes = network.links, network.nodes
    assert isinstance(links, LinkList) and isinstance(nodes, NodeMap)
    every = list(links)
    assert [links[i] for i in (0, -1, len(links) // 2)] == [every[0], every[-1], every[len(every) // 2]]
    assert links[3:7] == every[3:7]
    with pytest.raises(IndexError):
        links[len(links)]
    ends = {}
    for link in every:
        ends.setdefault(link.fnode, link.points[0])
        ends.setdefault(link.tnode, link.points[-1])
    assert list(nodes) == list(ends) and list(nodes.items()) == list(ends.items())
    assert all(nodes[n] == p for n, p in ends.items())
    missing = max(ends) + 1
    assert missing not in nodes and "x" not in nodes
    with pytest.raises(KeyError):
        nodes[missing]
    assert np.array_equal(links.arrays.fnode, [link.fnode for link in every])


@pytest.mark.parametrize("case", ["random", "sparse", "tie", "empty"])
def test_largest_component_is_the_one_tarjan_finds_first(case):
    from roadmesh.osm.components import largest_component_mask, strong_components

    rng = np.random.default_rng(7)
    if case == "tie":             # two cycles of three vertices: the first completed wins
        n, tails, heads = 7, np.array([0, 1, 2, 4, 5, 6, 3]), np.array([1, 2, 0, 5, 6, 4, 0])
    elif case == "empty":
        n, tails, heads = 3, np.zeros(0, np.int64), np.zeros(0, np.int64)
    else:
        n = 2000
        m = 5000 if case == "random" else 2100
        tails, heads = rng.integers(0, n, m), rng.integers(0, n, m)
    label = strong_components(n, tails, heads)
    expected = label == np.argmax(np.bincount(label))
    assert np.array_equal(largest_component_mask(n, tails, heads), expected)
