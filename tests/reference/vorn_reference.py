"""A second, independent implementation of the Vorn armour format.

Written apart from the C++ codec, in plain Python, so that blocks made by
the C++ tool can be checked against it and the other way round. Everything here works
on bytes: a key, a text line and a block line are `bytes`.

The format, in short:
  * the pass value is the sum of the key's bytes, modulo 65536;
  * the payload stream is 16-bit little-endian words: lead word, key check word, the
    label, the label end word, a 19-character stamp field, the text lines each ended
    by the raw word 13, and the raw end word 3; every character is offset by the pass
    value;
  * every byte of the stream becomes a value character and a marker character, 30
    pairs to a code line, between "VORN start--" and "--end.".

Choices this implementation shares with the tool (they are part of the format as Vorn
writes and reads it):
  * a text line longer than 255 bytes is carried as several lines of at most 255
    bytes; a line that is valid UTF-8 is cut at the last character boundary that fits,
    any other line at 255 bytes; decoded lines are kept whole;
  * a text line longer than 1 MiB is first cut into segments of 1 MiB, each cut moved
    back by up to 3 bytes to the start of a UTF-8 character, and each segment is
    carried as a line of its own would be;
  * every non-empty line between the header and the trailer is decoded whole from its
    first character; the lone last character of a line of odd length is the value
    character of a pair whose marker is the first character of the next non-empty
    line; one left over at the trailer is dropped. So code lines split or joined
    anywhere decode to the same bytes;
  * a header line not followed by an exact trailer line is an incomplete block;
  * a stamp shorter than 19 bytes is padded with blanks, a longer one cut between
    characters while it is UTF-8 up to the cut, else at 19 bytes.
"""

import random

HEADER = b"VORN start--"
TRAILER = b"--end."
LABEL = b"Provenmarks"
STAMP_LENGTH = 19
MAX_LINE = 255
SEGMENT = 1 << 20
PAIRS_PER_LINE = 30
LINE_END_WORD = 13
END_WORD = 3

# Outcomes of reading a block.
OK = "ok"
NO_BLOCK = "no block"
INCOMPLETE = "incomplete"
WRONG_KEY = "wrong key"
NO_KEY_CHECK = "no key check"  # the stream ended before its key check word
RAN_OUT = "ran out"  # the key fitted, but the stream ended before the text

# (first byte, last byte, shift to the value character, first marker character)
RANGES = [
    (0, 26, 100, 33),
    (27, 31, 50, 48),
    (32, 126, 0, 63),
    (127, 131, -50, 78),
    (132, 226, -100, 93),
    (227, 255, -150, 108),
]
BAND_WIDTH = 15


def pass_value(key):
    return sum(key) % 65536


def is_utf8(data):
    try:
        data.decode("utf-8", errors="strict")
        return True
    except UnicodeDecodeError:
        return False


def utf8_cut(data, limit):
    """Length of the longest prefix of valid UTF-8 `data` that fits in `limit` bytes
    and does not end inside a character."""
    if len(data) <= limit:
        return len(data)
    cut = limit
    # A continuation byte (10xxxxxx) cannot start a character.
    while cut > 0 and (data[cut] & 0xC0) == 0x80:
        cut -= 1
    return cut


def split_text(data):
    """Text lines of `data`: broken at CR LF, LF or a lone CR; a break at the very
    end adds no empty line; empty data has no lines."""
    lines = []
    current = bytearray()
    i = 0
    n = len(data)
    while i < n:
        c = data[i]
        if c == 0x0A or c == 0x0D:
            lines.append(bytes(current))
            current = bytearray()
            if c == 0x0D and i + 1 < n and data[i + 1] == 0x0A:
                i += 1
        else:
            current.append(c)
        i += 1
    if current:
        lines.append(bytes(current))
    return lines


def segments(line):
    """A text line cut into segments of at most SEGMENT bytes, each cut moved back to
    a byte that is not a UTF-8 continuation byte when one is among the 3 before it."""
    out = []
    while len(line) > SEGMENT:
        cut = SEGMENT
        for back in range(4):
            if line[SEGMENT - back] & 0xC0 != 0x80:
                cut = SEGMENT - back
                break
        out.append(line[:cut])
        line = line[cut:]
    out.append(line)
    return out


def carried_lines(line):
    """The payload lines that carry one text line."""
    if len(line) <= MAX_LINE:
        return [line]
    pieces = []
    for rest in segments(line):
        utf8 = is_utf8(rest)
        while len(rest) > MAX_LINE:
            cut = utf8_cut(rest, MAX_LINE) if utf8 else MAX_LINE
            pieces.append(rest[:cut])
            rest = rest[cut:]
        pieces.append(rest)
    return pieces


def utf8_char_length(data, pos):
    """Bytes of the well-formed UTF-8 character at `pos`, or 0 when there is none."""
    for n in range(1, 5):
        piece = data[pos : pos + n]
        if len(piece) < n:
            return 0
        try:
            piece.decode("utf-8", errors="strict")
            return n
        except UnicodeDecodeError:
            continue
    return 0


def stamp_field(stamp):
    most = min(len(stamp), STAMP_LENGTH)
    cut = 0
    while cut < most:
        n = utf8_char_length(stamp, cut)
        if n == 0:
            cut = most  # not UTF-8 from here: bytes as given
        elif cut + n > STAMP_LENGTH:
            break  # a character that does not fit whole
        else:
            cut += n
    return stamp[:cut] + b" " * (STAMP_LENGTH - cut)


def payload_words(key, stamp, lines, label=LABEL):
    p = pass_value(key)
    words = [(p + 3) % 65536, (p + 16) % 65536]
    words += [(c + p) % 65536 for c in label]
    words.append((p + 255) % 65536)
    words += [(c + p) % 65536 for c in stamp_field(stamp)]
    for line in lines:
        for piece in carried_lines(line):
            words += [(c + p) % 65536 for c in piece]
            words.append(LINE_END_WORD)
    words.append(END_WORD)
    return words


def words_to_bytes(words):
    out = bytearray()
    for w in words:
        out.append(w & 0xFF)
        out.append(w >> 8)
    return bytes(out)


def encode_pair(byte, choice):
    for first, last, shift, band in RANGES:
        if first <= byte <= last:
            return bytes([(byte + shift) % 256, band + choice])
    raise ValueError(byte)


def decode_pair(value, marker):
    for _, _, shift, band in RANGES:
        if band <= marker < band + BAND_WIDTH:
            return (value - shift) % 256
    return value


def block_lines(payload, choose):
    """The lines of the block for `payload`; `choose()` gives numbers 0 to 14."""
    lines = [HEADER]
    current = bytearray()
    for byte in payload:
        current += encode_pair(byte, choose())
        if len(current) == 2 * PAIRS_PER_LINE:
            lines.append(bytes(current))
            current = bytearray()
    lines.append(bytes(current))
    lines.append(TRAILER)
    return lines


def encrypt(text_lines, key, stamp, seed=None, eol=b"\r\n"):
    rng = random.Random(seed)
    payload = words_to_bytes(payload_words(key, stamp, text_lines))
    return b"".join(line + eol for line in block_lines(payload, lambda: rng.randrange(15)))


def read_block(lines):
    """(outcome, bytes) for the first block among `lines`."""
    start = None
    for i, line in enumerate(lines):
        if line.lower() == HEADER.lower():
            start = i + 1
            break
    if start is None:
        return NO_BLOCK, b""
    if not any(line.lower() == TRAILER.lower() for line in lines):
        return INCOMPLETE, b""
    out = bytearray()
    lone = None
    for line in lines[start:]:
        if line == TRAILER:
            if len(out) % 2:
                out.append(0x20)
            return OK, bytes(out)
        if not line:
            continue
        chars = line if lone is None else bytes([lone]) + line
        lone = None
        for k in range(0, len(chars) - 1, 2):
            out.append(decode_pair(chars[k], chars[k + 1]))
        if len(chars) % 2:
            lone = chars[-1]
    return INCOMPLETE, b""


def read_payload(data, key):
    """(outcome, lines) for a payload stream of an even number of bytes. On OK the
    lines are the label line, the stamp line, the text lines and the final line; on
    RAN_OUT the lines completed before the stream ended."""
    p = pass_value(key)
    words = [data[i] | (data[i + 1] << 8) for i in range(0, len(data) - 1, 2)]

    def char(w):
        return (w - p) % 65536 % 256

    if len(words) < 2:
        return NO_KEY_CHECK, []
    if (words[1] - p) % 65536 != 16:
        return WRONG_KEY, []
    pos = 2
    lines = []
    label = bytearray()
    while True:
        if pos >= len(words):
            return RAN_OUT, lines
        w = words[pos]
        pos += 1
        if (w - p) % 65536 == 255:
            break
        label.append(char(w))
    lines.append(bytes(label))
    if pos + STAMP_LENGTH > len(words):
        return RAN_OUT, lines
    lines.append(bytes(char(w) for w in words[pos : pos + STAMP_LENGTH]))
    pos += STAMP_LENGTH
    current = bytearray()
    while pos < len(words):
        w = words[pos]
        pos += 1
        if w == LINE_END_WORD:
            lines.append(bytes(current))
            current = bytearray()
        elif w == END_WORD:
            break
        else:
            current.append(char(w))
    lines.append(bytes(current))
    return OK, lines


def decrypt(block_text, key):
    """(outcome, lines) for the first block in `block_text` (bytes)."""
    outcome, payload = read_block(split_text(block_text))
    if outcome != OK:
        return outcome, []
    return read_payload(payload, key)
