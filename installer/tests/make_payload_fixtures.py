#!/usr/bin/env python3
"""Writes small stand-in payloads for the installer's test builds: each file
names its key, so a mix-up is obvious, and carries every byte value, so a
text-mode or truncating copy shows."""
import os
import sys


def main(folder, keys):
    os.makedirs(folder, exist_ok=True)
    for index, key in enumerate(keys):
        body = ('test fixture %s, not a real payload\r\n' % key).encode('ascii')
        body += bytes(range(256)) + bytes([index]) * (97 * (index + 1))
        path = os.path.join(folder, key.replace('/', '-') + '.bin')
        if not os.path.exists(path) or open(path, 'rb').read() != body:
            with open(path, 'wb') as f:
                f.write(body)


if __name__ == '__main__':
    main(sys.argv[1], sys.argv[2:])
