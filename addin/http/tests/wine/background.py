"""Servers of a test fixture in a detached background process.

serve_detached(folder, start_servers) forks a session leader that calls
start_servers() (which starts threads and returns (name, port) pairs), writes
FOLDER/ports.txt (name=port lines) and FOLDER/pid, and waits for SIGTERM; the
caller returns once the servers listen. stop(folder) ends that process.
Call block_sigterm() before any thread exists, so sigwait in the child gets it.
"""
import os
import signal
import sys
import time


def block_sigterm():
    signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGTERM})


def serve_detached(folder, start_servers, what="servers"):
    read_end, write_end = os.pipe()
    if os.fork() == 0:
        os.close(read_end)
        os.setsid()
        ports = start_servers()
        with open(os.path.join(folder, "ports.txt"), "w") as out:
            out.writelines("%s=%d\n" % port for port in ports)
        with open(os.path.join(folder, "pid"), "w") as out:
            out.write(str(os.getpid()))
        os.write(write_end, b"ready")
        os.close(write_end)
        devnull = os.open(os.devnull, os.O_RDWR)
        for fd in (0, 1, 2):
            os.dup2(devnull, fd)
        signal.sigwait({signal.SIGTERM})
        os._exit(0)
    os.close(write_end)
    if os.read(read_end, 5) != b"ready":
        sys.exit(what + " did not start")


def stop(folder):
    try:
        with open(os.path.join(folder, "pid")) as source:
            pid = int(source.read())
        os.kill(pid, signal.SIGTERM)
        for _ in range(100):
            time.sleep(0.05)
            os.kill(pid, 0)
    except (FileNotFoundError, ProcessLookupError):
        pass
