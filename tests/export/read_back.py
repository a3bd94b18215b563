"""Reads an exported CSV file and JSON file with Python's own csv and json modules.

Prints what they hold as ASCII-only JSON: {"csv": [[field, ...], ...], "json": ...}, where each
JSON object is given as a list of [key, value] pairs so that member order can be checked too.
A byte-order mark makes the CSV header differ and the JSON reader fail.
"""
import csv
import json
import sys

with open(sys.argv[1], encoding="utf-8", newline="") as csv_file:
    records = list(csv.reader(csv_file, strict=True))
with open(sys.argv[2], encoding="utf-8") as json_file:
    document = json.load(json_file, object_pairs_hook=lambda pairs: [list(p) for p in pairs])
json.dump({"csv": records, "json": document}, sys.stdout, ensure_ascii=True)
