"""What the Python tests share: the programs of the build the module was built in,
and running them."""
import os
import subprocess

import pytest

BUILD = os.environ.get("FINWORLD_BUILD_DIR", os.path.join(os.path.dirname(__file__), "..", "..", "build"))


def program(name):
    return os.path.join(BUILD, name)


def run_program(name, *words, check=True):
    done = subprocess.run([program(name)] + list(words), capture_output=True, text=True, timeout=300)
    if check:
        assert done.returncode == 0, done.stderr
    return done


def batch(*words):
    """finworld-batch with these words (--quiet added)."""
    return run_program("finworld-batch", "--quiet", *words)


def set_words(parameters):
    words = []
    for name, value in parameters.items():
        words += ["--set", "%s=%r" % (name, value)]
    return words


@pytest.fixture
def folder(tmp_path):
    return str(tmp_path)
