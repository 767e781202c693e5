"""The module's surface: Palette as a value, and the names it shows."""
import ast
import pathlib

import numpy as np

import bmpio


def test_palette_is_a_value():
    three = np.array([[[255, 0, 0], [0, 0, 0], [0, 0, 255]]], np.uint8)
    p = bmpio.palette(three)
    assert list(p) == [(0, 0, 0), (255, 0, 0), (0, 0, 255)]   # chart order
    assert all(type(v) is int for colour in p for v in colour)
    assert len(p) == 3
    assert p == bmpio.palette(three) and hash(p) == hash(bmpio.palette(three))
    assert len({p, bmpio.palette(three.copy())}) == 1
    assert p != bmpio.palette(three[:, :2]) and p != list(p)
    assert repr(p) == ("<bmpio.Palette: exact, 3 colours, 4-bit chart: "
                       "(0, 0, 0), (255, 0, 0), (0, 0, 255)>")
    # More than 256 colours: a computed palette, unequal to the exact one of
    # its own 256 colours.
    many = np.random.default_rng(1).integers(0, 256, (1, 400, 3), dtype=np.uint8)
    computed = bmpio.palette(many)
    assert not computed.exact and len(computed) == 256
    assert repr(computed).startswith("<bmpio.Palette: computed, 256 colours, 8-bit chart: (")
    assert repr(computed).endswith(", ...>")
    assert computed != bmpio.palette(computed.colours[None])


def test_the_module_shows_its_api_only():
    assert sorted(dir(bmpio)) == sorted(bmpio.__all__)
    for name in bmpio.__all__:
        assert hasattr(bmpio, name), name
    for name in ("np", "os", "json", "numpy"):
        assert not hasattr(bmpio, name), name
    # The stub declares every public name.
    stub = pathlib.Path(bmpio.__file__).with_suffix(".pyi")
    declared = set()
    for node in ast.parse(stub.read_text(encoding="utf-8")).body:
        if isinstance(node, (ast.FunctionDef, ast.ClassDef)):
            declared.add(node.name)
        elif isinstance(node, ast.AnnAssign):
            declared.add(node.target.id)
    assert set(bmpio.__all__) <= declared
