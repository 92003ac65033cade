"""Checks the reference implementation against pairs known to be right (a line end, a
letter, a byte of UTF-8), so that agreeing with it means something."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vorn_reference as ref  # noqa: E402


class PairCode(unittest.TestCase):
    def test_known_pairs(self):
        # (byte, value character, marker characters of its band)
        examples = ((13, "q", "!", "/"), (233, "S", "l", "z"), (72, "H", "?", "M"))
        for byte, value, first, last in examples:
            for choice in range(15):
                with self.subTest(byte=byte, choice=choice):
                    pair = ref.encode_pair(byte, choice)
                    self.assertEqual(chr(pair[0]), value)
                    self.assertTrue(ord(first) <= pair[1] <= ord(last))
        self.assertEqual(ref.decode_pair(ord("q"), ord("#")), 13)
        self.assertEqual(ref.decode_pair(ord("S"), ord("p")), 233)

    def test_every_byte_with_every_marker(self):
        for byte in range(256):
            for choice in range(15):
                value, marker = ref.encode_pair(byte, choice)
                self.assertTrue(32 <= value <= 126 and 33 <= marker <= 122)
                self.assertEqual(ref.decode_pair(value, marker), byte)

    def test_marker_outside_every_band_keeps_the_value(self):
        for marker in (32, 123, 126, 200):
            self.assertEqual(ref.decode_pair(ord("A"), marker), ord("A"))


class PayloadAndBlock(unittest.TestCase):
    def test_empty_text_with_the_empty_key(self):
        words = ref.payload_words(b"", b"31.12.99 - 23:59:59", [])
        self.assertEqual(len(words), 34)
        self.assertEqual(words[:2], [3, 16])
        self.assertEqual(words[13], 255)
        self.assertEqual(words[-1], 3)
        lines = ref.block_lines(ref.words_to_bytes(words), lambda: 0)
        self.assertEqual([len(line) for line in lines], [12, 60, 60, 16, 6])

    def test_sizes(self):
        # L + 23 + k + C words for k lines of C characters.
        words = ref.payload_words(b"secret", b"stamp", [b"abc", b"", b"x" * 300])
        self.assertEqual(len(words), 11 + 23 + 4 + 303)
        p = ref.pass_value(b"secret")
        self.assertEqual(words[:2], [p + 3, p + 16])

    def test_a_byte_count_that_is_a_multiple_of_30(self):
        payload = ref.words_to_bytes(ref.payload_words(b"k", b"s", [b"abcdefghij"]))
        self.assertEqual(len(payload), 90)
        lines = ref.block_lines(payload, lambda: 7)
        self.assertEqual(lines[-2:], [b"", ref.TRAILER])
        self.assertEqual(ref.read_block(lines), (ref.OK, payload))

    def test_wrong_key_stops_after_two_words(self):
        payload = ref.words_to_bytes(ref.payload_words(b"right", b"s", [b"text"]))
        self.assertEqual(ref.read_payload(payload[:4], b"wrong"), (ref.WRONG_KEY, []))
        self.assertEqual(ref.read_payload(payload[:4], b"thgir")[0], ref.RAN_OUT)


if __name__ == "__main__":
    unittest.main()
