"""vorn-armour encrypt and decrypt on good input: round trips, the block's layout,
reproducible markers, the full output and the stamp."""

import datetime
import os
import re

import cli_support
import vorn_reference as ref
from cli_support import BinaryTest, random_lines, run


def lines_out(lines):
    """What decrypt writes for text lines: each line and a line feed."""
    return b"".join(line + b"\n" for line in lines)


LONG_BYTES = bytes(b for b in range(256) if b not in (10, 13)) * 3

# (what, input, what decrypt writes back). The text lines are the input split at
# CR LF, LF or a lone CR; a break at the very end adds no empty line; decrypt ends
# every line with LF. Where the output is None it is the carried lines that the
# reference implementation makes of the input: a line over 255 bytes comes back as
# several lines, cut between UTF-8 characters when the line is UTF-8.
ROUND_TRIPS = [
    ("LF breaks", b"one\ntwo\n", b"one\ntwo\n"),
    ("no break at the end", b"one\ntwo", b"one\ntwo\n"),
    ("CR LF breaks", b"one\r\ntwo\r\n", b"one\ntwo\n"),
    ("lone CR breaks", b"one\rtwo\r", b"one\ntwo\n"),
    ("CR LF is one break, LF CR two", b"a\r\n\rb\n\rc\r\n", b"a\n\nb\n\nc\n"),
    ("empty input has no lines", b"", b""),
    ("a lone break is one empty line", b"\n", b"\n"),
    ("empty lines first, inside and last", b"\n\na\n\n\n", b"\n\na\n\n\n"),
    # Every byte but the two line breaks, in text lines.
    ("control characters", bytes(c for c in range(32) if c not in (10, 13)) + b"\x7f\n", None),
    ("bytes 128 to 255", bytes(range(128, 256)) + b"\n", None),
    # Longer than one payload line: carried as several, decoded back whole.
    ("255 and 256 bytes", b"a" * 255 + b"\n" + b"b" * 256,
     b"a" * 255 + b"\n" + b"b" * 255 + b"\nb\n"),
    ("ASCII line of 300 bytes", b"x" * 300 + b"\n", b"x" * 255 + b"\n" + b"x" * 45 + b"\n"),
    # 2-byte characters: cut at 254 bytes, not inside the 128th character.
    ("UTF-8 line of 600 bytes", "\u00e9" * 300, ("\u00e9" * 127 + "\n") * 2 + "\u00e9" * 46 + "\n"),
    ("UTF-8 line of 4-byte characters", "\U0001f600" * 100,
     "\U0001f600" * 63 + "\n" + "\U0001f600" * 37 + "\n"),
    ("non-UTF-8 line of 300 bytes", b"\xe9" * 300, b"\xe9" * 255 + b"\n" + b"\xe9" * 45 + b"\n"),
    ("non-UTF-8 line of 762 bytes", LONG_BYTES, None),
    ("random byte lines", b"\n".join(random_lines(7, 400, 700)) + b"\n", None),
    # A few MB of CR LF lines: breaks land across read boundaries.
    ("CR LF lines over several reads", b"".join(b"line %d\r\n" % i for i in range(300000)), None),
]


class RoundTrip(BinaryTest):
    def check(self, rows, key):
        for what, text, expected in rows:
            if isinstance(text, str):
                text = text.encode("utf-8")
            if isinstance(expected, str):
                expected = expected.encode("utf-8")
            if expected is None:
                lines = ref.split_text(text)
                expected = lines_out(p for line in lines for p in ref.carried_lines(line))
            with self.subTest(what, key=key[:8]):
                result = self.decrypt(self.encrypt(text, key=key), key=key)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stderr, b"")
                self.assertEqual(result.stdout, expected)

    def test_round_trips(self):
        # A short key, a key with a large code sum (near the top of the 16-bit range).
        for key in (b"secret", b"\xff" * 256):
            self.check(ROUND_TRIPS, key)

    def test_round_trips_with_the_empty_key(self):
        # Pass value 0: every character is carried as its own code. The character 3
        # then equals the raw end word, so these rows leave it out.
        rows = [r for r in ROUND_TRIPS if not isinstance(r[1], bytes) or b"\x03" not in r[1]]
        rows += [
            ("control characters but 3", bytes(c for c in range(32) if c not in (3, 10, 13)), None),
            ("random byte lines without 3", b"\n".join(random_lines(8, 200, 600, b"\x03")), None),
        ]
        self.check(rows, b"")


class BlockLayout(BinaryTest):
    # (what, text, payload bytes): 2 x (11 label + 23 + lines + characters).
    SIZES = [
        ("empty text: code lines of 60, 60 and 16", b"", 68),
        ("a multiple of 30: an empty last code line", b"abcdefghij\n", 90),
        ("a 300-byte line is two payload lines", b"x" * 300, 68 + 2 * 302),
    ]

    def test_lines_and_sizes(self):
        for what, text, payload in self.SIZES:
            for eol, extra in ((b"\n", []), (b"\r\n", ["--crlf"])):
                with self.subTest(what, eol=eol):
                    block = self.encrypt(text, extra=extra)
                    self.assertTrue(block.endswith(eol))
                    lines = block[: -len(eol)].split(eol)
                    self.assertEqual(lines[0], b"VORN start--")
                    self.assertEqual(lines[-1], b"--end.")
                    code = lines[1:-1]
                    expected = [60] * (payload // 30) + [2 * (payload % 30)]
                    self.assertEqual([len(line) for line in code], expected)
                    for line in code:
                        self.assertTrue(all(32 <= c <= 126 for c in line), line)
                        self.assertNotIn(b"\r", line)


class Seed(BinaryTest):
    TEXT = b"The same text\nwith two lines\n"

    def test_same_seed_same_block(self):
        first = self.encrypt(self.TEXT, seed=42)
        self.assertEqual(first, self.encrypt(self.TEXT, seed=42))
        # The largest seed is accepted.
        top = self.encrypt(self.TEXT, seed=2**64 - 1)
        self.assertEqual(top, self.encrypt(self.TEXT, seed=2**64 - 1))
        # The line ends do not change the marker choice.
        crlf = self.encrypt(self.TEXT, seed=42, extra=["--crlf"])
        self.assertEqual(crlf, first.replace(b"\n", b"\r\n"))

    def test_other_seeds_and_the_clock_give_other_blocks(self):
        blocks = [
            self.encrypt(self.TEXT, seed=1),
            self.encrypt(self.TEXT, seed=2),
            self.encrypt(self.TEXT, seed=None),
            self.encrypt(self.TEXT, seed=None),
        ]
        self.assertEqual(len(set(blocks)), len(blocks))
        for block in blocks:
            self.assertEqual(self.decrypt(block).stdout, self.TEXT)

    def test_seed_forms(self):
        key = self.keys.path(b"secret")
        spaced = run(["encrypt", "--key-file", key, "--stamp", "s", "--seed", "9"], b"x")
        joined = run(["encrypt", "--key-file=" + key, "--stamp=s", "--seed=9"], b"x")
        self.assertEqual(spaced.returncode, 0, spaced.stderr)
        self.assertEqual(spaced.stdout, joined.stdout)


class FullOutput(BinaryTest):
    # (what, stamp given, stamp line): 19 bytes, padded with blanks or cut between
    # characters.
    STAMPS = [
        ("19 bytes", b"31.12.99 - 23:59:59", b"31.12.99 - 23:59:59"),
        ("12-hour time loses its designator", b"12/31/99 - 11:59:59 PM", b"12/31/99 - 11:59:59"),
        ("short stamp padded", b"x", b"x" + b" " * 18),
        ("empty stamp", b"", b" " * 19),
        ("cut before a character", "2026/12/12 - 16:0\u6642".encode(), b"2026/12/12 - 16:0  "),
    ]

    def test_label_stamp_lines_and_final_line(self):
        text = b"first\n\nthird"
        for what, stamp, line in self.STAMPS:
            with self.subTest(what):
                result = self.decrypt(self.encrypt(text, stamp=stamp), full=True)
                self.assertEqual(result.returncode, 0, result.stderr)
                expected = [b"Provenmarks", line, b"first", b"", b"third", b""]
                self.assertEqual(result.stdout, lines_out(expected))

    def test_empty_text(self):
        block = self.encrypt(b"")
        full = self.decrypt(block, full=True).stdout
        self.assertEqual(full, b"Provenmarks\n31.12.99 - 23:59:59\n\n")
        self.assertEqual(self.decrypt(block).stdout, b"")

    def test_default_stamp_is_the_local_date_and_time(self):
        env = dict(os.environ, LC_ALL="en_US.UTF-8", LANG="en_US.UTF-8", TZ="UTC")
        key = self.keys.path(b"k")
        before = datetime.datetime.now(datetime.timezone.utc)
        block = run(["encrypt", "--key-file", key], b"", env=env).stdout
        after = datetime.datetime.now(datetime.timezone.utc)
        days = {"%d/%d/%02d" % (t.month, t.day, t.year % 100) for t in (before, after)}
        stamp = run(["decrypt", "--key-file", key, "--full"], block).stdout.split(b"\n")[1].decode()
        # The locale's short date, " - ", its long time, cut to 19 characters.
        match = re.fullmatch(r"(\d{1,2}/\d{1,2}/\d\d) - \d{1,2}:\d\d:\d\d ?[AP]?M? *", stamp)
        self.assertIsNotNone(match, stamp)
        self.assertIn(match.group(1), days)
        self.assertEqual(len(stamp), 19)


if __name__ == "__main__":
    cli_support.main()
