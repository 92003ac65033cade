"""vorn-armour against the independent reference implementation of the format: blocks
made by either side read back on the other, byte for byte."""

import random

import cli_support
import vorn_reference as ref
from cli_support import BinaryTest, random_lines

STAMP = b"12/31/99 - 11:59:59 PM"
CONTROL = bytes(c for c in range(32) if c not in (10, 13)) + b"\x7f"


def same_sum(key):
    """Another key with the same code sum modulo 65536."""
    if not key:
        return b"\xff" * 257 + b"\x01"  # 65536: the sum wraps to that of the empty key
    if len(key) >= 2 and key[0] < 255 and key[1] > 0:
        return bytes([key[0] + 1, key[1] - 1]) + key[2:]
    return key + b"\x00"


# (what, text lines, key). Text lines hold no CR or LF: they are what the tool's input
# splits into.
CASES = [
    ("plain lines", [b"Hello", b"world"], b"secret"),
    ("no lines", [], b"secret"),
    ("empty lines", [b"", b"a", b"", b""], b"secret"),
    ("control characters", [CONTROL, b"a\x00b"], b"secret"),
    ("bytes 128 to 255", [bytes(range(128, 256))], b"secret"),
    ("UTF-8 text", ["Gr\u00fc\u00dfe, \u65e5\u672c, \U0001f600".encode()], b"Schl\xc3\xbcssel"),
    ("lines over 255 bytes",
     [b"x" * 300, ("\u00e9" * 300).encode(), b"\xe9" * 600, b"y" * 510], b"secret"),
    ("the empty key", [CONTROL.replace(b"\x03", b""), bytes(range(128, 256)), b"z" * 256], b""),
    ("a key summing past 65535", [CONTROL, bytes(range(128, 256))], b"\xff" * 300),
    ("random byte lines", random_lines(11, 300, 700), b"k\xe9y"),
]


# Lines over a segment (1 MiB) without a break: the first segment's cut moves back 2
# bytes to the start of a 4-byte character; the second line is no UTF-8 at all, so its
# cut stays at the limit and its pieces at 255 bytes.
LONG_LINES = [
    b"a" * (ref.SEGMENT - 2) + "\U0001f600".encode() * 1000 + "\u20ac".encode() * 50,
    b"\x80" * (ref.SEGMENT + 300),
]


def carried(lines):
    """What decrypt --full writes for a block made from `lines` with STAMP."""
    out = [ref.LABEL, ref.stamp_field(STAMP)]
    out += [piece for line in lines for piece in ref.carried_lines(line)]
    return b"".join(line + b"\n" for line in out + [b""])


class ReferenceToTool(BinaryTest):
    def test_reference_blocks_decrypt(self):
        for what, lines, key in CASES:
            for eol in (b"\n", b"\r\n"):
                block = ref.encrypt(lines, key, STAMP, seed=5, eol=eol)
                for opener in (key, same_sum(key)):
                    with self.subTest(what, eol=eol, opener=opener[:8]):
                        result = self.decrypt(block, key=opener, full=True)
                        self.assertEqual(result.returncode, 0, result.stderr)
                        self.assertEqual(result.stdout, carried(lines))

    def test_reference_blocks_rewrapped(self):
        # Code lines broken at every width, as a mail program or word wrap does.
        lines = [b"wrapped", CONTROL, bytes(range(128, 256))]
        code = b"".join(ref.encrypt(lines, b"key", STAMP, seed=9, eol=b"\n").split(b"\n")[1:-2])
        for width in (1, 7, 59, 61, 120, 300):
            pieces = [code[i : i + width] for i in range(0, len(code), width)]
            with self.subTest(width=width):
                block = b"> VORN start--\nVORN start--\n" + b"\n".join(pieces) + b"\n--end.\nbye\n"
                result = self.decrypt(block, key=b"key", full=True)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stdout, carried(lines))

    def test_lines_over_a_segment(self):
        block = ref.encrypt(LONG_LINES, b"key", STAMP, seed=6, eol=b"\n")
        result = self.decrypt(block, key=b"key", full=True)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, carried(LONG_LINES))

    def test_long_payload_lines_stay_whole(self):
        # A stream from a writer that does not split long lines.
        p = ref.pass_value(b"key")
        long_line = bytes(range(14, 256)) * 3
        words = [p + 3, p + 16] + [c + p for c in ref.LABEL] + [p + 255]
        words += [c + p for c in ref.stamp_field(STAMP)] + [c + p for c in long_line] + [13, 3]
        lines = ref.block_lines(ref.words_to_bytes(words), lambda: 14)
        block = b"".join(line + b"\n" for line in lines)
        result = self.decrypt(block, key=b"key")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, long_line + b"\n")

    def test_damaged_blocks_never_give_a_wrong_text(self):
        # Seeded damage to a reference block: the tool gives the text exactly or says
        # what went wrong; never another text with exit status 0. A run of whole words
        # lost (a multiple of four code characters, a whole code line among them) keeps
        # every word in shape and cannot be seen, so lines are cut only elsewhere, and
        # only once, so that two cuts cannot add up to whole words.
        messages = {
            b"No encrypted message found.\n\nAborting process...\n",
            b"Encrypted message is not complete\n\nor damadged. Please try again.\n",
            b" Access denied!\n\n Wrong decryption key entered.\n",
            b"Read beyond end of file\n",
            b"The encrypted message is damaged and cannot be read.\n",
        }
        rng = random.Random(2024)
        lines = [b"first line", b"", b"third \xe9"]
        text = b"".join(line + b"\n" for line in lines)
        original = ref.encrypt(lines, b"key", STAMP, seed=3, eol=b"\n").split(b"\n")[:-1]
        for trial in range(150):
            damaged = list(original)
            cut_once = False
            for _ in range(rng.randrange(1, 4)):
                at = rng.randrange(len(damaged))
                kind = rng.randrange(1 if cut_once else 0, 4)
                cut_once = cut_once or kind == 1
                if kind == 0:
                    damaged.insert(at, b"")
                elif kind == 1:
                    removed = rng.randrange(len(damaged[at]) + 1)
                    removed -= removed % 4 == 0
                    damaged[at] = damaged[at][: len(damaged[at]) - max(removed, 0)]
                elif kind == 2:
                    damaged[at] = damaged[at].swapcase()
                else:
                    cut = rng.randrange(len(damaged[at]) + 1)
                    damaged[at : at + 1] = [damaged[at][:cut], damaged[at][cut:]]
            data = b"\n".join(damaged) + b"\n"
            with self.subTest(trial=trial):
                result = self.decrypt(data, key=b"key")
                if result.returncode == 0:
                    self.assertEqual(result.stdout, text)
                else:
                    self.assertEqual(result.returncode, 1)
                    self.assertEqual(result.stdout, b"")
                    if not result.stderr.startswith(b"The encrypted message is damaged:"):
                        self.assertIn(result.stderr, messages)


class ToolToReference(BinaryTest):
    def test_tool_blocks_decode_in_the_reference(self):
        for what, lines, key in CASES:
            text = b"".join(line + b"\n" for line in lines)
            for seed, extra in ((4, []), (4, ["--crlf"]), (None, [])):
                with self.subTest(what, seed=seed, extra=extra):
                    block = self.encrypt(text, key=key, stamp=STAMP, seed=seed, extra=extra)
                    for opener in (key, same_sum(key)):
                        outcome, decoded = ref.decrypt(block, opener)
                        self.assertEqual(outcome, ref.OK)
                        self.assertEqual(b"".join(line + b"\n" for line in decoded), carried(lines))
                    self.assertEqual(ref.decrypt(block, key + b"x")[0], ref.WRONG_KEY)

    def test_lines_over_a_segment(self):
        text = b"\n".join(LONG_LINES)  # the last line without a break
        block = self.encrypt(text, key=b"key", stamp=STAMP, seed=2)
        outcome, decoded = ref.decrypt(block, b"key")
        self.assertEqual(outcome, ref.OK)
        self.assertEqual(b"".join(line + b"\n" for line in decoded), carried(LONG_LINES))
        pieces = [len(p) for p in decoded[2:-1]]
        self.assertEqual(pieces[4112], ref.SEGMENT - 2 - 4112 * 255)


if __name__ == "__main__":
    cli_support.main()
