#!/usr/bin/env python3
"""Reads a measurement file as a spreadsheet user would: the first two lines
(title and settings, both starting with ';') are skipped, the rest is CSV.
Prints the rows as JSON so a test can compare them."""
import csv
import itertools
import json
import sys

with open(sys.argv[1], newline="", encoding="utf-8") as f:
    rows = list(csv.reader(itertools.islice(f, 2, None)))
print(json.dumps(rows))
