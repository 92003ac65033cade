"""What vorn-armour takes in before it writes anything: the key typed at the prompt
(stopped, interrupted or ended there), a key file that is too long or never ends, text
that the key cannot carry, and the stamp."""

import os
import resource
import select
import signal
import subprocess
import sys
import termios
import time

import cli_support
import vorn_reference as ref
from cli_support import BinaryTest, run

# A session of its own with the pseudo-terminal as its controlling terminal, as a
# login shell has: the leader starts the program as a foreground job in a process
# group of its own, reports the job's process id, and exits as the job did (128 plus
# the signal when a signal ended it). A job run this way is stopped by Ctrl+Z like any
# job a shell starts.
LEADER = r"""
import fcntl, os, signal, sys, termios
tty, report, program = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3:]
os.setsid()
fcntl.ioctl(tty, termios.TIOCSCTTY, 0)
pid = os.fork()
if pid == 0:
    os.setpgid(0, 0)
    signal.signal(signal.SIGTTOU, signal.SIG_IGN)
    os.tcsetpgrp(tty, os.getpid())
    signal.signal(signal.SIGTTOU, signal.SIG_DFL)
    os.close(tty)
    os.close(report)
    os.execv(program[0], program)
os.write(report, b"%d\n" % pid)
os.close(report)
_, status = os.waitpid(pid, 0)
sys.exit(128 + os.WTERMSIG(status) if os.WIFSIGNALED(status) else os.WEXITSTATUS(status))
"""

CTRL_C, CTRL_D, CTRL_Z = b"\x03", b"\x04", b"\x1a"


class Job:
    """The program run as a foreground job on a pseudo-terminal."""

    def __init__(self, args):
        self.master, self.slave = os.openpty()
        report_read, report_write = os.pipe()
        self.leader = subprocess.Popen(
            [sys.executable, "-c", LEADER, str(self.slave), str(report_write),
             cli_support.BINARY, *args],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
            pass_fds=(self.slave, report_write))
        os.close(report_write)
        with os.fdopen(report_read, "rb") as report:
            self.pid = int(report.readline())
        self.shown = b""

    def wait_for(self, condition, seconds=20):
        """Reads what the terminal shows until `condition()` holds; False after the
        time is up."""
        deadline = time.monotonic() + seconds
        while not condition():
            if time.monotonic() > deadline:
                return False
            if select.select([self.master], [], [], 0.05)[0]:
                self.shown += os.read(self.master, 1024)
        return True

    def prompts(self):
        return self.shown.count(b"Key: ")

    def echo(self):
        return bool(termios.tcgetattr(self.slave)[3] & termios.ECHO)

    def state(self):
        """The job's process state letter: S sleeping, T stopped, ..."""
        try:
            with open("/proc/%d/stat" % self.pid) as stat:
                return stat.read().rsplit(")", 1)[1].split()[0]
        except FileNotFoundError:
            return "gone"

    def type(self, keys):
        os.write(self.master, keys)

    def finish(self, stdin=b""):
        """(exit status, standard output, standard error) once the job has ended."""
        out, err = self.leader.communicate(stdin, timeout=60)
        self.wait_for(lambda: not select.select([self.master], [], [], 0.2)[0])
        return self.leader.returncode, out, err

    def close(self):
        if self.leader.poll() is None:
            try:
                os.killpg(self.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            self.leader.kill()
            self.leader.communicate()
        os.close(self.master)
        os.close(self.slave)


class TerminalPrompt(BinaryTest):
    def job(self, args):
        job = Job(args)
        self.addCleanup(job.close)
        self.assertTrue(job.wait_for(lambda: job.prompts() == 1), job.shown)
        self.assertFalse(job.echo())
        return job

    def assert_key_never_shown(self, job, *typed):
        for text in typed:
            self.assertNotIn(text, job.shown)

    def test_stopped_and_continued_at_the_prompt_asks_again_with_echo_off(self):
        job = self.job(["encrypt", "--seed", "3", "--stamp", "s"])
        job.type(b"half")
        job.type(CTRL_Z)
        self.assertTrue(job.wait_for(lambda: job.state() == "T"), job.state())
        self.assertTrue(job.echo(), "echo is back on while the job is stopped")
        os.killpg(job.pid, signal.SIGCONT)  # as the shell's fg does
        self.assertTrue(job.wait_for(lambda: job.prompts() == 2), job.shown)
        self.assertFalse(job.echo(), "echo is off again after the job was continued")
        job.type(b"typed key\n")
        code, block, err = job.finish(b"line\n")
        self.assertEqual((code, err), (0, b""))
        self.assert_key_never_shown(job, b"half", b"typed")
        self.assertTrue(job.echo())
        # What was typed before the stop is dropped: the key is the line typed after.
        self.assertEqual(self.decrypt(block, key=b"typed key").stdout, b"line\n")

    def test_ctrl_c_at_the_prompt_ends_the_job_with_echo_on(self):
        job = self.job(["decrypt"])
        job.type(b"half")
        job.type(CTRL_C)
        code, out, err = job.finish(self.encrypt(b"text\n"))
        self.assertEqual((code, out, err), (128 + signal.SIGINT, b"", b""))
        self.assertTrue(job.echo())
        self.assert_key_never_shown(job, b"half")

    def test_end_of_input_and_enter(self):
        # (what, keys typed at the prompt, exit status, message, the key used)
        cases = [
            ("end of input on an empty prompt", CTRL_D, 2, b"vorn-armour: no key entered\n",
             None),
            ("Enter on an empty line is the empty key", b"\n", 0, b"", b""),
            ("end of input after some characters", b"abc" + CTRL_D + CTRL_D, 0, b"", b"abc"),
            ("a key of 1024 bytes", b"k" * 1024 + b"\n", 0, b"", b"k" * 1024),
            ("a key over 1024 bytes", b"k" * 1025 + b"\n", 2,
             b"vorn-armour: the key typed is longer than 1024 bytes\n", None),
        ]
        for what, keys, status, message, key in cases:
            with self.subTest(what):
                job = self.job(["encrypt", "--seed", "3", "--stamp", "s"])
                job.type(keys)
                code, block, err = job.finish(b"line\n")
                self.assertEqual((code, err), (status, message))
                self.assertTrue(job.echo())
                if key is None:
                    self.assertEqual(block, b"")
                else:
                    self.assertEqual(self.decrypt(block, key=key).stdout, b"line\n")

    def test_decrypt_with_no_key_entered_writes_nothing(self):
        job = self.job(["decrypt"])
        job.type(CTRL_D)
        code, out, err = job.finish(self.encrypt(b"text\n", key=b""))
        self.assertEqual((code, out, err), (2, b"", b"vorn-armour: no key entered\n"))


class KeyFileLimit(BinaryTest):
    def refused(self, path):
        return b"vorn-armour: key file '%s' holds a key longer than 1024 bytes\n" % os.fsencode(path)

    def test_keys_up_to_1024_bytes_are_taken(self):
        # (what, key file content, the key it holds)
        cases = [
            ("1024 bytes", b"k" * 1024, b"k" * 1024),
            ("1024 bytes, a line break and more after it",
             b"k" * 1024 + b"\n" + b"x" * 100000, b"k" * 1024),
            ("1024 bytes ended by CR LF", b"k" * 1024 + b"\r\n", b"k" * 1024),
        ]
        for what, content, key in cases:
            with self.subTest(what):
                block = self.encrypt(b"text\n", key=content)
                result = self.decrypt(block, key=key)
                self.assertEqual((result.returncode, result.stdout), (0, b"text\n"))

    def test_longer_keys_are_refused(self):
        # (what, key file content)
        cases = [
            ("1025 bytes", b"k" * 1025),
            ("1025 bytes, then a line break", b"k" * 1025 + b"\n"),
        ]
        for what, content in cases:
            for command in ("encrypt", "decrypt"):
                with self.subTest(what, command=command):
                    path = self.keys.path(content)
                    result = run([command, "--key-file", path], b"text\n")
                    self.assertEqual((result.returncode, result.stdout), (2, b""))
                    self.assertEqual(result.stderr, self.refused(path))

    def test_a_key_file_that_never_ends_is_read_no_further_than_1025_bytes(self):
        # /dev/zero has no end; memory is capped so that reading on shows as a failure
        # instead of taking the machine's memory. AddressSanitizer reserves far more
        # address space than any cap would allow, so a sanitized build runs uncapped.
        with open(cli_support.BINARY, "rb") as binary:
            sanitized = b"__asan_init" in binary.read()

        def cap_memory():
            if not sanitized:
                resource.setrlimit(resource.RLIMIT_AS, (1 << 30, 1 << 30))

        result = run(["encrypt", "--key-file", "/dev/zero"], b"text\n", preexec_fn=cap_memory)
        self.assertEqual((result.returncode, result.stdout), (2, b""))
        self.assertEqual(result.stderr, self.refused("/dev/zero"))

        # A pipe whose writer stays open: more than 1025 bytes are there, and a read past
        # them would wait for ever.
        fifo = os.path.join(self.keys.folder, "fifo")
        os.mkfifo(fifo)
        writer = os.open(fifo, os.O_RDWR)
        try:
            os.write(writer, b"k" * 2000)
            result = subprocess.run([cli_support.BINARY, "decrypt", "--key-file", fifo],
                                    input=b"", capture_output=True, timeout=20,
                                    start_new_session=True)
        finally:
            os.close(writer)
        self.assertEqual((result.returncode, result.stdout), (2, b""))
        self.assertEqual(result.stderr, self.refused(fifo))


def lost_message(line, byte, meaning):
    return (b"vorn-armour: line %d holds the byte 0x%02X, which this key would turn into %s; "
            b"nothing was written. Try another key.\n" % (line, byte, meaning))


TEXT_END = b"the end of the text"
LINE_BREAK = b"a line break"
# A key whose bytes add up to 65535: it turns byte 14 into a line break and byte 4
# into the end of the text.
KEY_65535 = b"\xff" * 257


class TextTheKeyCannotCarry(BinaryTest):
    def test_encrypt_refuses_text_the_key_would_lose(self):
        chunk = 1 << 20  # the tool's reads from a file
        # (what, key, text, line, byte, what the reader would take it for)
        cases = [
            ("empty key, byte 3", b"", b"abc\x03def\nxyz\n", 1, 3, TEXT_END),
            ("the line counts CR LF, LF and a lone CR as one break each", b"",
             b"one\r\ntwo\nthree\rfour\r\n\r\nsix \x03\n", 6, 3, TEXT_END),
            ("a CR LF cut between two reads is one break", b"",
             b"a" * (chunk - 1) + b"\r\nx\n\x03", 3, 3, TEXT_END),
            ("far into a long input", b"",
             b"line\n" * 500000 + b"tail \x03", 500001, 3, TEXT_END),
            ("key of sum 65535, byte 14", KEY_65535, b"ok\nab\x0ecd\x04\n", 2, 14, LINE_BREAK),
            ("key of sum 65535, byte 4", KEY_65535, b"ok\nab\x04cd\x0e\n", 2, 4, TEXT_END),
            ("key of sum 3, byte 0", b"\x03", b"a\x00b", 1, 0, TEXT_END),
            ("key of sum 13, byte 0", b"\x06\x07", b"\n\n\x00", 3, 0, LINE_BREAK),
        ]
        text_file = os.path.join(self.keys.folder, "text")
        for what, key, text, line, byte, meaning in cases:
            with self.subTest(what):
                with open(text_file, "wb") as f:
                    f.write(text)
                with open(text_file, "rb") as stdin:
                    result = run(["encrypt", "--key-file", self.keys.path(key)], stdin.fileno())
                self.assertEqual((result.returncode, result.stdout), (1, b""))
                self.assertEqual(result.stderr, lost_message(line, byte, meaning))

    def test_text_these_keys_can_carry_goes_through_whole(self):
        # Every other byte value, over several reads, in lines short enough to come back
        # as they are. (key, the byte it cannot carry besides CR)
        for key, lost in ((b"", b"\x03"), (b"\x06\x07", b"\x00")):
            with self.subTest(key=key):
                values = [b for b in range(256) if b not in b"\r\n" + lost]
                halves = (bytes(values[:126]), bytes(values[126:]))
                text = b"".join(halves[i % 2] + b"%d\r\n" % i for i in range(40000))
                expected = text.replace(b"\r\n", b"\n")
                block = self.encrypt(text, key=key)
                result = self.decrypt(block, key=key)
                self.assertEqual((result.returncode, len(result.stdout)), (0, len(expected)))
                self.assertTrue(result.stdout == expected, "the text came back changed")

    def test_blocks_from_elsewhere_still_decode_as_the_format_says(self):
        block = ref.encrypt([b"abc\x03def", b"xyz"], b"", b"stamp", seed=1, eol=b"\n")
        result = self.decrypt(block, key=b"")
        self.assertEqual((result.returncode, result.stdout), (0, b"abc\n"))

    def test_where_the_text_is_held_fails(self):
        not_a_folder = self.keys.path(b"a file")

        def small_files():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (100003, 100003))

        env = dict(os.environ, TMPDIR=not_a_folder)
        result = run(["encrypt", "--key-file", self.keys.path(b"")], b"text\n", env=env)
        self.assertEqual((result.returncode, result.stdout), (2, b""))
        self.assertEqual(result.stderr, b"vorn-armour: cannot create a temporary file in %s: "
                         b"Not a directory\n" % os.fsencode(not_a_folder))

        env = dict(os.environ, TMPDIR=self.keys.folder)
        result = run(["encrypt", "--key-file", self.keys.path(b"")], b"y" * 1000000, env=env,
                     preexec_fn=small_files)
        self.assertEqual((result.returncode, result.stdout), (2, b""))
        self.assertEqual(result.stderr, b"vorn-armour: cannot write a temporary file in %s: "
                         b"File too large\n" % os.fsencode(self.keys.folder))

        # A key that cannot lose text needs no temporary file.
        env = dict(os.environ, TMPDIR=not_a_folder)
        result = run(["encrypt", "--key-file", self.keys.path(b"key")], b"text\n", env=env)
        self.assertEqual((result.returncode, result.stderr), (0, b""))


class StampCut(BinaryTest):
    def test_stamp_is_cut_before_a_character_that_does_not_fit(self):
        euro = "€".encode()
        # (what, --stamp, the stamp line the block carries)
        cases = [
            ("a euro sign over byte 19, a stray byte after it", b"1" * 17 + euro + b"\xff",
             b"1" * 17 + b"  "),
            ("UTF-8 throughout", b"1" * 18 + "é".encode(), b"1" * 18 + b" "),
            ("not UTF-8 before the cut: bytes as given", b"\xff" + b"1" * 16 + euro,
             b"\xff" + b"1" * 16 + euro[:2]),
        ]
        for what, stamp, field in cases:
            with self.subTest(what):
                result = self.decrypt(self.encrypt(b"text\n", stamp=stamp), full=True)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stdout.split(b"\n")[1], field)
                self.assertEqual(ref.stamp_field(stamp), field)


if __name__ == "__main__":
    cli_support.main()
