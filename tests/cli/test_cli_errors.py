"""vorn-armour when things go wrong or come from elsewhere: the outcomes of a failed
decryption, usage errors, failed reads and writes, and where the key comes from."""

import fcntl
import os
import resource
import select
import signal
import subprocess
import termios
import time

import cli_support
import vorn_reference as ref
from cli_support import BinaryTest, run

NO_BLOCK = b"No encrypted message found.\n\nAborting process...\n"
INCOMPLETE = b"Encrypted message is not complete\n\nor damadged. Please try again.\n"
WRONG_KEY = b" Access denied!\n\n Wrong decryption key entered.\n"
RAN_OUT = b"Read beyond end of file\n"


def block_of_words(words):
    """A block carrying exactly `words`, made by the reference implementation."""
    return b"".join(line + b"\n" for line in ref.block_lines(ref.words_to_bytes(words), lambda: 0))


class Outcomes(BinaryTest):
    def test_failed_decryptions(self):
        block = self.encrypt(b"text\n")
        body = block[: block.rindex(b"--end.")]
        words = ref.payload_words(b"secret", b"stamp", [b"text"])
        # (what, input, key, message). Exit status 1, nothing on standard output.
        cases = [
            ("no header line", b"just a mail\n--end.\n", b"secret", NO_BLOCK),
            ("no input at all", b"", b"secret", NO_BLOCK),
            ("no trailer line", body, b"secret", INCOMPLETE),
            ("trailer only above the header", b"--end.\n" + body, b"secret", INCOMPLETE),
            ("incomplete comes before a wrong key", body, b"wrong", INCOMPLETE),
            ("wrong key", block, b"wrong", WRONG_KEY),
            ("wrong key, the empty key", block, b"", WRONG_KEY),
            ("header directly followed by trailer", b"VORN start--\n--end.\n", b"secret", RAN_OUT),
            ("one word: no key check word", block_of_words(words[:1]), b"secret", RAN_OUT),
            # The key fits, then the payload ends before the label or stamp is whole.
            ("ends inside the label", block_of_words(words[:6]), b"secret", RAN_OUT),
            ("ends inside the stamp field", block_of_words(words[:20]), b"secret", RAN_OUT),
            ("wrong key on a short payload", block_of_words(words[:6]), b"wrong", WRONG_KEY),
        ]
        for what, data, key, message in cases:
            for full in (False, True):
                with self.subTest(what, full=full):
                    result = self.decrypt(data, key=key, full=full)
                    self.assertEqual((result.returncode, result.stderr), (1, message))
                    self.assertEqual(result.stdout, b"")

    def test_block_found_in_a_mail(self):
        block = self.encrypt(b"hello\n\nworld\n")
        code = block.split(b"\n")[1:-2]
        joined = b"".join(code)
        odd_pieces = b"\n".join(joined[i : i + 7] for i in range(0, len(joined), 7))
        # (what, input): all decrypt to the text lines.
        cases = [
            ("text around the block", b"Dear Ann,\n\n" + block + b"\nRegards\n"),
            ("CR LF line ends", block.replace(b"\n", b"\r\n")),
            ("header in another letter case", block.replace(b"VORN start--", b"vorn START--")),
            ("empty lines between code lines", block.replace(b"\n", b"\n\n")),
            ("code lines joined", b"VORN start--\n" + b"".join(code) + b"\n--end.\n"),
            ("code lines cut at odd places", b"VORN start--\n" + odd_pieces + b"\n--end.\n"),
            ("trailer case variant before the real one",
             block.replace(b"--end.", b"--END.\n--end.")),
            ("only the first of two blocks", block + self.encrypt(b"other\n")),
            ("no line break after the trailer", block[:-1]),
        ]
        for what, data in cases:
            with self.subTest(what):
                result = self.decrypt(data)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stdout, b"hello\n\nworld\n")


class UsageErrors(BinaryTest):
    def test_usage_errors(self):
        key = self.keys.path(b"k")
        # (what, arguments, part of the message). Exit status 2 and a hint.
        cases = [
            ("no command", [], b"missing command"),
            ("unknown command", ["frobnicate"], b"unknown command 'frobnicate'"),
            ("option before the command", ["--full", "decrypt"], b"comes before '--full'"),
            ("unknown option", ["encrypt", "--key-file", key, "--bogus"],
             b"unknown option '--bogus'"),
            ("decrypt's option for encrypt", ["encrypt", "--key-file", key, "--full"],
             b"unknown option '--full' for encrypt"),
            ("encrypt's option for decrypt", ["decrypt", "--seed", "1"],
             b"unknown option '--seed' for decrypt"),
            ("seed not a number", ["encrypt", "--seed", "x1"], b"--seed needs a number"),
            ("negative seed", ["encrypt", "--seed", "-1"], b"--seed needs a number"),
            ("seed over 64 bits", ["encrypt", "--seed", "18446744073709551616"], b"too large"),
            ("option value missing", ["encrypt", "--key-file"], b"--key-file needs a value"),
            ("flag with a value", ["encrypt", "--crlf=yes"], b"--crlf takes no value"),
            ("extra argument", ["decrypt", "--key-file", key, "extra"],
             b"unexpected argument 'extra'"),
            ("no key file and no terminal", ["encrypt"], b"no key: give --key-file FILE"),
            ("no key file and no terminal", ["decrypt", "--full"], b"no key: give --key-file FILE"),
        ]
        for what, args, message in cases:
            with self.subTest(what, args=args):
                result = run(args, b"text\n")
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stdout, b"")
                self.assertTrue(result.stderr.startswith(b"vorn-armour: "), result.stderr)
                self.assertIn(message, result.stderr)
                self.assertTrue(result.stderr.endswith(b"Try 'vorn-armour --help'.\n"))

    def test_help(self):
        forms = (["--help"], ["-h"], ["encrypt", "--help"], ["decrypt", "--full", "--help"])
        for args in forms:
            with self.subTest(args=args):
                result = run(args)
                self.assertEqual((result.returncode, result.stderr), (0, b""))
                usage = b"Usage: vorn-armour encrypt [--key-file FILE]"
                self.assertTrue(result.stdout.startswith(usage))
                self.assertIn(b"decrypt [--key-file FILE] [--full]", result.stdout)


class IoFailures(BinaryTest):
    def check(self, result, message):
        self.assertEqual(result.returncode, 2)
        self.assertEqual(result.stderr, b"vorn-armour: " + message + b"\n")

    def test_key_file_failures(self):
        folder = self.keys.folder
        regular = self.keys.path(b"k")
        # (what, key file, message): a file that root cannot read either.
        cases = [
            ("missing", os.path.join(folder, "missing"),
             b"cannot open key file '%s': No such file or directory"),
            ("a folder", folder, b"cannot read key file '%s': Is a directory"),
            ("path through a file", regular + "/key",
             b"cannot open key file '%s': Not a directory"),
        ]
        for what, path, message in cases:
            for command in ("encrypt", "decrypt"):
                with self.subTest(what, command=command):
                    result = run([command, "--key-file", path], b"text\n")
                    self.check(result, message % os.fsencode(path))
                    self.assertEqual(result.stdout, b"")

    def test_write_failures(self):
        key = self.keys.path(b"secret")
        block = self.encrypt(b"x" * 100000)
        with open("/dev/full", "wb") as full:
            for args, data in ((["encrypt"], b"text\n"), (["decrypt"], block)):
                with self.subTest(args[0]):
                    result = run([*args, "--key-file", key], data, stdout=full)
                    self.check(result, b"cannot write standard output: No space left on device")

    def test_output_over_the_file_size_limit(self):
        # A write that stops part of the way: the limit is not a multiple of any buffer.
        key = self.keys.path(b"secret")
        out_path = os.path.join(self.keys.folder, "out")

        def limit():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (100003, 100003))

        with open(out_path, "wb") as out:
            args = ["encrypt", "--key-file", key]
            result = run(args, b"y" * 1000000, stdout=out, preexec_fn=limit)
        self.check(result, b"cannot write standard output: File too large")

    def test_read_failure(self):
        fd = os.open(self.keys.folder, os.O_RDONLY)
        try:
            for command in ("encrypt", "decrypt"):
                with self.subTest(command):
                    result = run([command, "--key-file", self.keys.path(b"k")], fd)
                    self.check(result, b"cannot read standard input: Is a directory")
                    self.assertEqual(result.stdout, b"")
        finally:
            os.close(fd)


class KeySources(BinaryTest):
    def test_key_file_up_to_its_first_line_break(self):
        block = self.encrypt(b"text\n", key=b"secret")
        # (what, key file content, opens the block)
        cases = [
            ("no line break", b"secret", True),
            ("LF", b"secret\nsecond line\n", True),
            ("CR LF", b"secret\r\n", True),
            ("lone CR", b"secret\rrest", True),
            ("a blank before the break counts", b"secret \n", False),
            ("the same characters in another order", b"terces", True),
            ("other characters with the same code sum", b"rfcret\n", True),
            ("empty file is the empty key", b"", False),
            ("break first is the empty key", b"\nsecret", False),
        ]
        for what, content, opens in cases:
            with self.subTest(what):
                result = self.decrypt(block, key=content)
                self.assertEqual(result.returncode, 0 if opens else 1, result.stderr)
                self.assertEqual(result.stdout, b"text\n" if opens else b"")
        empty = self.encrypt(b"text\n", key=b"")
        self.assertEqual(self.decrypt(empty, key=b"\nsecret").stdout, b"text\n")

    def test_key_of_a_windows_1252_system_given_as_utf8(self):
        # A block made where keys are Windows-1252 bytes opens with the same key typed
        # as UTF-8, as in the window; the retry opens nothing the key would not.
        # (what, key the block was made with, key given, opens the block)
        cases = [
            ("umlaut", "Schlüssel".encode("cp1252"), "Schlüssel".encode("utf-8"), True),
            ("euro sign and quotes, bytes 0x80 to 0x9f",
             "€ “5”".encode("cp1252"), "€ “5”".encode("utf-8"), True),
            ("the UTF-8 key itself", "Schlüssel".encode("utf-8"), "Schlüssel".encode("utf-8"),
             True),
            ("the Windows-1252 bytes themselves", "Schlüssel".encode("cp1252"),
             "Schlüssel".encode("cp1252"), True),
            ("another key", "Schlüssel".encode("cp1252"), "Schlussel".encode("utf-8"), False),
            ("a character Windows-1252 lacks is not dropped",
             "Schlüssel".encode("cp1252"), "SchlüsselΩ".encode("utf-8"), False),
        ]
        for what, made_with, given, opens in cases:
            with self.subTest(what):
                block = self.encrypt(b"older system\n", key=made_with)
                result = self.decrypt(block, key=given)
                self.assertEqual(result.returncode, 0 if opens else 1, result.stderr)
                self.assertEqual(result.stdout, b"older system\n" if opens else b"")

    def run_on_terminal(self, args, typed, stdin):
        """Runs the binary with a pseudo-terminal as its controlling terminal; types
        `typed` once the prompt is there. Returns (result, terminal output, echo was
        off at the prompt, echo is on afterwards)."""
        master, slave = os.openpty()

        def own_terminal():
            os.setsid()
            fcntl.ioctl(slave, termios.TIOCSCTTY, 0)

        try:
            proc = subprocess.Popen([cli_support.BINARY, *args], stdin=subprocess.PIPE,
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                    preexec_fn=own_terminal, pass_fds=(slave,))
            shown = b""
            deadline = time.monotonic() + 30
            while b"Key: " not in shown and time.monotonic() < deadline:
                if select.select([master], [], [], 1)[0]:
                    shown += os.read(master, 1024)
            echo_at_prompt = bool(termios.tcgetattr(slave)[3] & termios.ECHO)
            os.write(master, typed)
            out, err = proc.communicate(stdin, timeout=60)
            while select.select([master], [], [], 0.2)[0]:
                shown += os.read(master, 1024)
            echo_after = bool(termios.tcgetattr(slave)[3] & termios.ECHO)
            return (proc.returncode, out, err), shown, echo_at_prompt, echo_after
        finally:
            os.close(master)
            os.close(slave)

    def test_key_typed_on_the_terminal(self):
        (code, block, err), shown, echo_at_prompt, echo_after = self.run_on_terminal(
            ["encrypt", "--seed", "3", "--stamp", "s"], b"typed key\n", b"line\n")
        self.assertEqual((code, err), (0, b""))
        self.assertEqual(shown, b"Key: \r\n")  # the key is not shown
        self.assertFalse(echo_at_prompt)
        self.assertTrue(echo_after)
        self.assertEqual(self.decrypt(block, key=b"typed key").stdout, b"line\n")

        (code, out, err), shown, _, echo_after = self.run_on_terminal(
            ["decrypt"], b"typed key\n", block)
        self.assertEqual((code, out, err), (0, b"line\n", b""))
        self.assertEqual(shown, b"Key: \r\n")
        self.assertTrue(echo_after)


if __name__ == "__main__":
    cli_support.main()
