# Sphinx configuration of the Python module's API reference: autodoc over the
# module bmpio as built (the build puts build/python first on PYTHONPATH;
# cmake/docs.cmake runs this with -W, so any warning fails the build).
import bmpio

project = "bmpio"
author = "bmpio maintainers"
copyright = "the bmpio maintainers, MIT license"
release = bmpio.__version__
version = release

extensions = ["sphinx.ext.autodoc", "sphinx.ext.napoleon"]
napoleon_google_docstring = True
napoleon_numpy_docstring = False
autodoc_member_order = "bysource"
autodoc_default_options = {"members": True, "show-inheritance": True}

master_doc = "index"
exclude_patterns = ["_build"]
html_theme = "alabaster"
html_static_path = []
