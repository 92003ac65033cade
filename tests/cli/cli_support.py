"""Runs the real vorn-armour binary for the command-line tests.

The test scripts take the binary's path as their first argument; the rest of the
command line goes to unittest (for example a test class name)."""

import os
import random
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "reference"))

BINARY = None


def run(args, stdin=b"", env=None, stdout=subprocess.PIPE, **kwargs):
    """Runs the binary without a controlling terminal, so a test never waits for a
    key typed on the terminal that started it."""
    return subprocess.run(
        [BINARY, *args],
        input=stdin if not isinstance(stdin, int) else None,
        stdin=stdin if isinstance(stdin, int) else None,
        stdout=stdout,
        stderr=subprocess.PIPE,
        env=env,
        start_new_session=True,
        timeout=120,
        check=False,
        **kwargs,
    )


def random_lines(seed, count, max_length, exclude=b""):
    """Lines of random bytes without line breaks (and without `exclude`)."""
    rng = random.Random(seed)
    alphabet = bytes(b for b in range(256) if b not in b"\r\n" + exclude)
    return [
        bytes(rng.choice(alphabet) for _ in range(rng.randrange(max_length)))
        for _ in range(count)
    ]


class KeyFiles:
    """Key files in a temporary folder, one per key."""

    def __init__(self):
        self._dir = tempfile.TemporaryDirectory(prefix="vorn-cli-")
        self._count = 0

    @property
    def folder(self):
        return self._dir.name

    def path(self, content):
        self._count += 1
        name = os.path.join(self._dir.name, "key%d" % self._count)
        with open(name, "wb") as f:
            f.write(content)
        return name

    def close(self):
        self._dir.cleanup()


class BinaryTest(unittest.TestCase):
    """A test case with key files and shortcuts for the two commands."""

    @classmethod
    def setUpClass(cls):
        cls.keys = KeyFiles()

    @classmethod
    def tearDownClass(cls):
        cls.keys.close()

    def encrypt(self, text, key=b"secret", stamp=b"31.12.99 - 23:59:59", seed=1, extra=()):
        args = ["encrypt", "--key-file", self.keys.path(key), *extra]
        if stamp is not None:
            args += ["--stamp", os.fsdecode(stamp)]
        if seed is not None:
            args += ["--seed", str(seed)]
        result = run(args, text)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr, b"")
        return result.stdout

    def decrypt(self, block, key=b"secret", full=False):
        args = ["decrypt", "--key-file", self.keys.path(key)] + (["--full"] if full else [])
        return run(args, block)


def main():
    global BINARY
    if len(sys.argv) < 2:
        sys.exit("usage: %s PATH-TO-vorn-armour [unittest arguments]" % sys.argv[0])
    BINARY = os.path.abspath(sys.argv[1])
    unittest.main(argv=[sys.argv[0], *sys.argv[2:]])
