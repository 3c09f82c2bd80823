#!/usr/bin/env python3
"""Writes the decompressed contents of the bzip2 files it is given, in order,
to standard output: the radical dictionary's input where bzcat is missing."""
import bz2
import shutil
import sys

for name in sys.argv[1:]:
    with bz2.open(name, "rb") as f:
        shutil.copyfileobj(f, sys.stdout.buffer)
