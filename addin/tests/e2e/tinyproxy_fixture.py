#!/usr/bin/env python3
"""A real proxy around the end-to-end tests: tinyproxy on 127.0.0.1 with
Basic authentication (user "user", password "s3cret").

  tinyproxy_fixture.py start DIR   write DIR/tinyproxy.conf, start tinyproxy on
                                   a free port, write DIR/ports.txt and DIR/pid
  tinyproxy_fixture.py stop DIR    stop the tinyproxy started for DIR
"""
import os
import shutil
import socket
import subprocess
import sys
import time

from gateway_fixture import stop


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def listening(port):
    with socket.socket() as probe:
        return probe.connect_ex(("127.0.0.1", port)) == 0


def start(folder):
    stop(folder)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    port = free_port()
    config = os.path.join(folder, "tinyproxy.conf")
    with open(config, "w") as out:
        out.write("Port %d\nListen 127.0.0.1\nTimeout 30\nMaxClients 20\nAllow 127.0.0.1\n"
                  "LogLevel Critical\nBasicAuth user s3cret\nDisableViaHeader Yes\n" % port)
    process = subprocess.Popen(["tinyproxy", "-d", "-c", config], stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, start_new_session=True)
    with open(os.path.join(folder, "pid"), "w") as out:
        out.write(str(process.pid))
    deadline = time.time() + 10
    while not listening(port):
        if process.poll() is not None or time.time() > deadline:
            stop(folder)
            sys.exit("tinyproxy did not start")
        time.sleep(0.05)
    with open(os.path.join(folder, "ports.txt"), "w") as out:
        out.write("tinyproxy=%d\n" % port)


if __name__ == "__main__":
    {"start": start, "stop": stop}[sys.argv[1]](sys.argv[2])
