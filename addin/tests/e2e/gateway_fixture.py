#!/usr/bin/env python3
"""The gateway simulator around the end-to-end tests, on 127.0.0.1.

  gateway_fixture.py start DIR GATEWAY [ARGS...]
                                         make a test CA in DIR, start GATEWAY
                                         (built by scripts/run-gateway.sh when
                                         missing) on free ports, write
                                         DIR/ports.txt and DIR/ca.der; ARGS go
                                         to the gateway (--data FILE...)
  gateway_fixture.py stop DIR            stop the gateway started for DIR (by its pid)

The gateway writes every request it receives to DIR/journal/.
"""
import os
import shutil
import signal
import subprocess
import sys
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))


def start(folder, gateway, extra_args=()):
    stop(folder)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(os.path.join(folder, "journal"))
    log_path = os.path.join(folder, "gateway.log")
    # run-gateway.sh makes the test CA under NOMVEX_CACHE/gateway-tls, builds
    # the gateway when the named binary is missing, and execs it: the pid is
    # the gateway's own.
    environment = dict(os.environ, NOMVEX_CACHE=folder, NOMVEX_GATEWAY=gateway)
    with open(log_path, "w") as log:
        process = subprocess.Popen(
            ["bash", os.path.join(ROOT, "scripts", "run-gateway.sh"),
             "--transport-port", "0", "--account-port", "0",
             "--journal-dir", os.path.join(folder, "journal")] + list(extra_args),
            stdout=log, stderr=subprocess.STDOUT, env=environment, start_new_session=True)
    with open(os.path.join(folder, "pid"), "w") as pid:
        pid.write(str(process.pid))
    ports = {}
    deadline = time.time() + 900  # a first build of the gateway takes minutes
    while time.time() < deadline:
        if process.poll() is not None:
            sys.exit("gateway ended at start:\n" + open(log_path).read())
        for line in open(log_path).read().splitlines():
            for name in ("transport", "account"):
                if line.startswith(name + " "):
                    ports[name] = line.rstrip("/").rsplit(":", 1)[1]
            if line == "ready" and len(ports) == 2:
                tls = os.path.join(folder, "gateway-tls")
                subprocess.run(["openssl", "x509", "-in", os.path.join(tls, "ca.pem"),
                                "-outform", "DER", "-out", os.path.join(folder, "ca.der")],
                               check=True)
                shutil.copy(os.path.join(tls, "ca.pem"), os.path.join(folder, "ca.pem"))
                with open(os.path.join(folder, "ports.txt"), "w") as out:
                    out.write("transport=%s\naccount=%s\n" % (ports["transport"], ports["account"]))
                return
        time.sleep(0.1)
    sys.exit("gateway not ready in time:\n" + open(log_path).read())


def stop(folder):
    pid_file = os.path.join(folder, "pid")
    if not os.path.exists(pid_file):
        return
    pid = int(open(pid_file).read())
    os.remove(pid_file)
    try:
        os.kill(pid, signal.SIGTERM)
    except ProcessLookupError:
        return
    for _ in range(50):
        try:
            os.kill(pid, 0)
        except ProcessLookupError:
            return
        time.sleep(0.1)
    os.kill(pid, signal.SIGKILL)


if __name__ == "__main__":
    if len(sys.argv) >= 4 and sys.argv[1] == "start":
        start(os.path.abspath(sys.argv[2]), os.path.abspath(sys.argv[3]), sys.argv[4:])
    elif len(sys.argv) == 3 and sys.argv[1] == "stop":
        stop(os.path.abspath(sys.argv[2]))
    else:
        sys.exit(__doc__)
