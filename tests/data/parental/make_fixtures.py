#!/usr/bin/env python3
"""Writes the parental fixtures next to this script.

The expected values come from Python's own json, hashlib and base64, so the
tests compare the C++ code with an independent implementation of the same
rules. Run it again only when a vector is added; the outputs are committed.
"""

import base64
import hashlib
import json
import os

HERE = os.path.dirname(os.path.abspath(__file__))


def identity(prefix, parts):
    text = json.dumps(parts, ensure_ascii=False, separators=(",", ":"))
    return prefix + ":" + hashlib.sha256(text.encode("utf-8")).hexdigest()


def keys(entry):
    source_id = entry["sourceId"]
    item = identity("item", [source_id, entry["id"]])
    series_title = entry["seriesTitle"].strip().lower()
    if entry["kind"] == "series" and series_title:
        series = identity("series", [source_id, series_title])
    else:
        series = item
    return {
        "sourceKey": identity("source", [source_id]),
        "categoryKey": identity(
            "category", [source_id, entry["kind"], entry["category"].strip().lower()]
        ),
        "seriesKey": series,
        "itemKey": item,
    }


def entry(name, id, sourceId, category, kind, seriesTitle=""):
    return {
        "name": name,
        "id": id,
        "sourceId": sourceId,
        "sourceName": "Liste",
        "title": "Başlık",
        "category": category,
        "kind": kind,
        "seriesTitle": seriesTitle,
    }


HEX_ID = hashlib.sha256(b"http://example.test/film.mp4").hexdigest()
HEX_SOURCE = hashlib.sha256(b"http://example.test/list.m3u").hexdigest()

ENTRIES = [
    entry("plain film", HEX_ID, HEX_SOURCE, "Belgesel", "movie", "Belgesel Film"),
    entry("local live", HEX_ID, "local", "Haber", "live", "Haber Kanalı"),
    entry("quotes and backslashes", 'id"\\1', 'src "a" \\ b', 'Say "Hi" \\ now', "movie"),
    entry("control characters", HEX_ID, HEX_SOURCE, "A\tB\nC\u0001D\u001fE\bF\fG\rH\u007f", "movie"),
    entry("spaces and capitals", HEX_ID, HEX_SOURCE, "  Yerli FİLMLER \t", "movie"),
    entry("same category trimmed", HEX_ID, HEX_SOURCE, "yerli fi̇lmler", "movie"),
    entry("same category as live", HEX_ID, HEX_SOURCE, "yerli fi̇lmler", "live"),
    entry("series", HEX_ID, HEX_SOURCE, " Çocuk & Aile ", "series", "  Şahane Dizi ÖĞÜ "),
    entry("series with blank title", HEX_ID, HEX_SOURCE, "Dizi", "series", " \t "),
    entry("non-ASCII and separators", "ünïcödé/ıd", "kaynak\u2028ğ", "Film 🎬 \u00a0Gece\u00a0", "movie"),
    entry("non-breaking spaces", HEX_ID, HEX_SOURCE, "\u00a0Spor\u00a0", "live"),
]


def write_key_vectors():
    vectors = [{"entry": e, "keys": keys(e)} for e in ENTRIES]
    with open(os.path.join(HERE, "key_vectors.json"), "w", encoding="utf-8") as out:
        json.dump(vectors, out, ensure_ascii=False, indent=1)
        out.write("\n")


def write_record():
    pin = "246810"
    recovery = "01234567890123456789"
    iterations = 1000
    salt = bytes(range(16))
    recovery_salt = bytes(range(16, 32))

    def verifier(secret, s):
        return base64.b64encode(
            hashlib.pbkdf2_hmac("sha256", secret.encode("utf-8"), s, iterations, 32)
        ).decode("ascii")

    record = {
        "version": 1,
        "iterations": iterations,
        "enabled": True,
        "childMode": False,
        "denied": [],
        "allowed": [],
        "salt": base64.b64encode(salt).decode("ascii"),
        "verifier": verifier(pin, salt),
        "recoverySalt": base64.b64encode(recovery_salt).decode("ascii"),
        "recoveryVerifier": verifier(recovery, recovery_salt),
        "attempts": 0,
        "blockedUntil": 0,
    }
    with open(os.path.join(HERE, "record_v1.json"), "w", encoding="utf-8") as out:
        json.dump(record, out, separators=(",", ":"))
        out.write("\n")


if __name__ == "__main__":
    write_key_vectors()
    write_record()
