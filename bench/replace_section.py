#!/usr/bin/env python3
"""Replaces the text between "<!-- NAME:begin -->" and "<!-- NAME:end -->" in a document
with the contents of a file; a document without the markers is left as it is.

    bench/replace_section.py DOC TABLES NAME
"""
import sys

doc_path, tables_path, name = sys.argv[1:4]
doc = open(doc_path, encoding="utf-8").read()
begin, end = f"<!-- {name}:begin -->", f"<!-- {name}:end -->"
if begin in doc and end in doc:
    head, rest = doc.split(begin, 1)
    _, tail = rest.split(end, 1)
    tables = open(tables_path, encoding="utf-8").read()
    open(doc_path, "w", encoding="utf-8").write(head + begin + "\n" + tables + end + tail)
    print(f"{doc_path}: the {name} section replaced")
