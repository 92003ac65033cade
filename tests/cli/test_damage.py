"""vorn-armour decrypt on blocks that mail has damaged: what is repaired exactly, what
comes back with marks (--salvage), what is refused. Blocks come from the reference
implementation and from the tool itself."""

import os

import cli_support
import vorn_reference as ref
from cli_support import BinaryTest, run

STAMP = b"24/05/2024 - 10:00:00"
TEXT = [b"Dear Ann,", b"", b"the key is under the mat <not> the pot & so on.",
        b"Caf\xc3\xa9 at 10:00", b"Bob"] + [b"Line %d of the letter." % i for i in range(30)]
DAMAGED = b"The encrypted message is damaged and cannot be read.\n"
MARK = "\ufffd".encode()


def lines_of(block, eol):
    return block.split(eol)[:-1]


def join(lines, eol):
    return b"".join(line + eol for line in lines)


def quoted(prefix):
    bare = prefix.rstrip(b" ")
    return lambda lines: [(prefix if line else bare) + line for line in lines]


def each_code_line(change):
    return lambda lines: [lines[0]] + [change(i, l) for i, l in enumerate(lines[1:-1])] + \
        [lines[-1]]


def in_line(index, change):
    return lambda lines: lines[:index] + [change(lines[index])] + lines[index + 1:]


def matches_with_marks(got, expected):
    """The number of marks when `got` is `expected` with single bytes marked, else None."""
    got_lines, expected_lines = got.split(b"\n"), expected.split(b"\n")
    if len(got_lines) != len(expected_lines):
        return None
    marks = 0
    for g, e in zip(got_lines, expected_lines):
        i = j = 0
        while i < len(g) and j < len(e):
            if g[i:i + 3] == MARK:
                marks, i, j = marks + 1, i + 3, j + 1
            elif g[i] != e[j]:
                return None
            else:
                i, j = i + 1, j + 1
        if i != len(g) or j != len(e):
            return None
    return marks


# (what, change of the block's lines, outcome): "exact" (exit 0, the text, what was
# repaired on standard error), "marked" (exact, or exit 1 and nothing written unless
# --salvage, which writes the text with at most two marks and exits 3), "refused".
ROWS = [
    ("as written", lambda l: l, "exact"),
    ("a blank after every code line", each_code_line(lambda i, l: l + b" "), "exact"),
    ("a tab after every other code line",
     each_code_line(lambda i, l: l + b"\t" if i % 2 else l), "exact"),
    ("blanks around header and trailer",
     lambda l: [b"  " + l[0] + b" "] + l[1:-1] + [b" " + l[-1] + b"\t"], "exact"),
    ("lines of blanks after the header and between code lines",
     lambda l: [l[0], b"   "] + l[1:3] + [b"\t"] + l[3:], "exact"),
    ("quoted with '> '", quoted(b"> "), "exact"),
    ("quoted with '>> '", quoted(b">> "), "exact"),
    ("quoted with '> > '", quoted(b"> > "), "exact"),
    ("quoted with '>'", quoted(b">"), "exact"),
    ("indented", quoted(b"\t"), "exact"),
    ("quoted and padded", lambda l: [x + b"  " for x in quoted(b"> ")(l)], "exact"),
    ("HTML-escaped", lambda l: [x.replace(b"&", b"&amp;").replace(b"<", b"&lt;")
                                .replace(b">", b"&gt;").replace(b'"', b"&quot;") for x in l],
     "exact"),
    ("no-break spaces in UTF-8", lambda l: [x.replace(b" ", b"\xc2\xa0") for x in l], "exact"),
    ("no-break spaces in Latin-1", lambda l: [x.replace(b" ", b"\xa0") for x in l], "exact"),
    ("space-stuffed", each_code_line(lambda i, l: b" " + l), "exact"),
    ("a cut-off draft above the block", lambda l: l[:6] + l, "exact"),
    ("a character inserted", in_line(4, lambda x: x[:25] + b"#" + x[25:]), "marked"),
    ("a character deleted", in_line(4, lambda x: x[:25] + x[26:]), "marked"),
    ("a character inserted, quoted", lambda l: quoted(b"> ")(
        in_line(7, lambda x: x[:9] + b"w" + x[9:])(l)), "marked"),
    ("ten characters deleted", in_line(4, lambda x: x[:25] + x[35:]), "refused"),
]

KEYS = [b"swordfish", b"", b"\xff" * 300]


class MailDamage(BinaryTest):
    def decrypt(self, block, key, salvage=False):
        args = ["decrypt", "--key-file", self.keys.path(key)] + (["--salvage"] if salvage else [])
        return run(args, block)

    def blocks(self, key, eol):
        yield "reference", ref.encrypt(TEXT, key, STAMP, seed=7, eol=eol)
        made = self.encrypt(join(TEXT, b"\n"), key=key, stamp=STAMP, seed=7,
                            extra=["--crlf"] if eol == b"\r\n" else [])
        yield "tool", made

    def test_every_row_has_its_outcome(self):
        text = join(TEXT, b"\n")
        for key in KEYS:
            for eol in (b"\r\n", b"\n"):
                for maker, block in self.blocks(key, eol):
                    for what, change, outcome in ROWS:
                        data = join(change(lines_of(block, eol)), eol)
                        with self.subTest(what, maker=maker, key=len(key), eol=eol):
                            self.check(data, key, outcome, text)

    def check(self, data, key, outcome, text):
        result = self.decrypt(data, key)
        if outcome == "exact" or (outcome == "marked" and result.returncode == 0):
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertEqual(result.stdout, text)
            if result.stderr:
                self.assertTrue(result.stderr.startswith(b"repaired: "), result.stderr)
            return
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stdout, b"")
        if outcome == "refused":
            self.assertEqual(result.stderr, DAMAGED)
            return
        self.assertTrue(result.stderr.startswith(b"The encrypted message is damaged: "),
                        result.stderr)
        salvaged = self.decrypt(data, key, salvage=True)
        self.assertEqual(salvaged.returncode, 3, salvaged.stderr)
        marks = matches_with_marks(salvaged.stdout, text)
        self.assertIsNotNone(marks, salvaged.stdout)
        self.assertIn(marks, (1, 2))

    def test_a_wrong_key_stays_a_wrong_key(self):
        block = ref.encrypt(TEXT, b"swordfish", STAMP, seed=7, eol=b"\n")
        for what, change, _ in ROWS[:8]:
            with self.subTest(what):
                result = self.decrypt(join(change(lines_of(block, b"\n")), b"\n"), b"other")
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stderr, b" Access denied!\n\n Wrong decryption key entered.\n")

    def test_piped_block_is_kept_in_a_temporary_file_for_its_second_reading(self):
        # A pipe cannot be read twice, so its copy goes to a temporary file rather than
        # into memory. With no temporary folder an intact block still decrypts, and a
        # damaged one says why it could not be read again.
        block = self.encrypt(join(TEXT, b"\n"))
        padded = b"".join(line + b"  \n" for line in block.split(b"\n")[:-1])
        args = ["decrypt", "--key-file", self.keys.path(b"secret")]
        no_folder = dict(os.environ, TMPDIR="/nonexistent-vorn-folder")
        intact = run(args, block, env=no_folder)
        self.assertEqual((intact.returncode, intact.stdout), (0, join(TEXT, b"\n")))
        damaged = run(args, padded, env=no_folder)
        self.assertEqual((damaged.returncode, damaged.stdout), (1, b""))
        self.assertIn(b"could not be read again", damaged.stderr)
        repaired = run(args, padded)
        self.assertEqual((repaired.returncode, repaired.stdout), (0, join(TEXT, b"\n")))


if __name__ == "__main__":
    cli_support.main()
