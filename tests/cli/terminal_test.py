#!/usr/bin/env python3
"""velkor-cli on a terminal: every command that needs a PIN asks for it, pin change asks its three
questions in order, rm, reset and provision ask before they change anything, and an answer of "n"
changes nothing. The program runs on a pseudo-terminal of its own (its controlling terminal), and
the answers are typed once their questions have appeared.

    terminal_test.py VELKOR_CLI VELKOR_SIM
"""
import json
import os
import pty
import select
import subprocess
import sys
import tempfile
import time

CLI, SIM = sys.argv[1], sys.argv[2]
USER_PIN, DEVELOPER_PIN = "27182818", "314159265358979323846264"
# Every wait for the program has a bound.
PATIENCE_SECONDS = 60


def fail(message):
    print(f"FAIL (terminal): {message}", file=sys.stderr)
    sys.exit(1)


def read_some(fd, deadline):
    """Bytes from the terminal, b"" once the program has closed it."""
    left = deadline - time.monotonic()
    if left <= 0:
        return None
    ready, _, _ = select.select([fd], [], [], left)
    if not ready:
        return None
    try:
        return os.read(fd, 4096)
    except OSError:  # EIO: the other side is closed
        return b""


def converse(args, exchanges, env):
    """Runs velkor-cli ARGS on a terminal; for each (question, answer) waits for the question and
    types the answer. Returns the exit status and everything the terminal showed."""
    pid, fd = pty.fork()
    if pid == 0:
        os.execve(CLI, [CLI] + args, env)
    shown = b""
    deadline = time.monotonic() + PATIENCE_SECONDS
    answered = 0  # what the terminal showed up to the last answer
    for question, answer in exchanges:
        while question.encode() not in shown[answered:]:
            chunk = read_some(fd, deadline)
            if not chunk:
                os.kill(pid, 9)
                os.waitpid(pid, 0)
                fail(f"{' '.join(args)}: no question {question!r}; the terminal showed {shown!r}")
            shown += chunk
        answered = len(shown)
        os.write(fd, (answer + "\n").encode())
    while True:
        chunk = read_some(fd, deadline)
        if chunk is None:
            os.kill(pid, 9)
            fail(f"{' '.join(args)} did not end; the terminal showed {shown!r}")
        if not chunk:
            break
        shown += chunk
    os.close(fd)
    _, status = os.waitpid(pid, 0)
    return os.waitstatus_to_exitcode(status), shown.decode(errors="replace")


def questions_in_order(shown, questions):
    """The questions appear in this order, each once."""
    at = -1
    for question in questions:
        found = shown.find(question, at + 1)
        if found < 0 or shown.count(question) != 1:
            return False
        at = found
    return True


def main():
    work = tempfile.mkdtemp(prefix="velkor-terminal-test-")
    env = {
        "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
        "HOME": work,
        "VELKOR_SIM_DIR": os.path.join(work, "sim"),
        "TERM": "dumb",
    }
    os.makedirs(env["VELKOR_SIM_DIR"])
    os.chdir(work)

    def sim(*args):
        subprocess.run([SIM, *args], env=env, check=True, stdout=subprocess.DEVNULL)

    def cli_json(*args, pins=None):
        """velkor-cli --json without a terminal, PINs from the environment."""
        run_env = dict(env, **(pins or {}))
        done = subprocess.run([CLI, "--json", *args], env=run_env, stdin=subprocess.DEVNULL,
                              capture_output=True, text=True, start_new_session=True)
        return done.returncode, json.loads(done.stdout or "null")

    def files_on_lock():
        status, listing = cli_json("file", "ls", pins={"VELKOR_USER_PIN": USER_PIN})
        if status != 0:
            fail(f"file ls: {listing}")
        return [entry["name"] for entry in listing["files"]]

    sim("new", "t1", "--pid", "0x5555")
    with open("seed", "w") as seed:
        seed.write("a seed of the product\n")

    # Every command that needs a PIN asks for the one it needs.
    for args, question in [
        (["file", "new", "keep.bin", "32"], "developer PIN: "),
        (["file", "ls"], "user PIN: "),
        (["pid", "set", "--seed-file", "seed"], "developer PIN: "),
        (["pin", "verify", "developer"], "developer PIN: "),
    ]:
        answer = DEVELOPER_PIN if question.startswith("developer") else USER_PIN
        status, shown = converse(args, [(question, answer)], env)
        if status != 0:
            fail(f"{' '.join(args)} after {question!r} exited {status}: {shown}")
        if answer in shown:
            fail(f"{' '.join(args)} echoed the PIN: {shown}")
    if files_on_lock() != ["keep.bin"]:
        fail(f"file new on the terminal made {files_on_lock()}")

    # pin change: the current PIN, the new one, the new one again, in that order.
    questions = ["current user PIN: ", "new user PIN: ", "new user PIN again: "]
    status, shown = converse(["pin", "change", "user", "--retries", "5"],
                             list(zip(questions, [USER_PIN, "NEWUSER1", "NEWUSER1"])), env)
    if status != 0 or not questions_in_order(shown, questions):
        fail(f"pin change exited {status}, or asked otherwise: {shown!r}")
    if "NEWUSER1" in shown:
        fail(f"pin change echoed the new PIN: {shown!r}")
    if cli_json("pin", "verify", "user", pins={"VELKOR_USER_PIN": "NEWUSER1"})[0] != 0:
        fail("the PIN typed on the terminal is not the new user PIN")
    # Two new PINs that differ change nothing.
    status, shown = converse(["pin", "change", "user"],
                             list(zip(questions, ["NEWUSER1", "NEWUSER2", "NEWUSER3"])), env)
    if status != 2 or cli_json("pin", "verify", "user", pins={"VELKOR_USER_PIN": "NEWUSER1"})[0] != 0:
        fail(f"differing new PINs: exit {status}, or the PIN changed: {shown!r}")
    USER = {"VELKOR_USER_PIN": "NEWUSER1"}

    # rm, reset and provision ask; "n" changes nothing, and says so.
    with open("manifest.json", "w") as manifest:
        json.dump({"files": [{"name": "new.bin", "size": 16}]}, manifest)
    developer_pin = ("developer PIN: ", DEVELOPER_PIN)
    for args, exchanges in [
        (["file", "rm", "keep.bin"], [developer_pin, ("delete keep.bin from lock ", "n")]),
        (["reset"], [("every file goes, both PINs back to the factory's. Go on? [y/N] ", "n")]),
        (["provision", "manifest.json"], [developer_pin, ("provision 1 lock from manifest.json? [y/N] ", "n")]),
    ]:
        status, shown = converse(args, exchanges, env)
        if status != 2 or "nothing was done" not in shown:
            fail(f"{' '.join(args)} answered n: exit {status}: {shown!r}")
        status, listing = cli_json("file", "ls", pins=USER)
        if status != 0 or [entry["name"] for entry in listing["files"]] != ["keep.bin"]:
            fail(f"{' '.join(args)} answered n changed the files or the user PIN: {listing}")

    # "y" goes on.
    status, shown = converse(["file", "rm", "keep.bin"], [developer_pin, ("delete keep.bin from lock ", "y")], env)
    if status != 0 or cli_json("file", "ls", pins=USER)[1]["files"] != []:
        fail(f"file rm answered y: exit {status}: {shown!r}")
    print("cli terminal: passed")


main()
