#!/usr/bin/env python3
"""Writes known.vexabackup with Python's own PBKDF2 and AES-GCM, so that the
program's reader and writer are checked against a file they did not make."""
import base64
import hashlib
import json
from pathlib import Path

from cryptography.hazmat.primitives.ciphers.aead import AESGCM

PASSWORD = "Şifre-ğüç-2024"
SALT = bytes(range(16))
NONCE = bytes(range(100, 112))
DATA = {
    "sources": [{"id": "a1", "name": "Türkçe kanallar", "uri": "http://example.test/get.php"}],
    "watchlist": ["x", "y"],
    "autoNext": True,
    "ratio": 1.5,
}


def compact(value):
    return json.dumps(value, separators=(",", ":"), ensure_ascii=False).encode("utf-8")


key = hashlib.pbkdf2_hmac("sha256", PASSWORD.encode("utf-8"), SALT, 200_000, 32)
sealed = AESGCM(key).encrypt(NONCE, compact({"version": 1, "data": DATA}), None)
ciphertext, tag = sealed[:-16], sealed[-16:]
envelope = {
    "format": "vexa-backup",
    "version": 1,
    "salt": base64.b64encode(SALT).decode(),
    "nonce": base64.b64encode(NONCE).decode(),
    "ciphertext": base64.b64encode(ciphertext).decode(),
    "mac": base64.b64encode(tag).decode(),
}
Path(__file__).with_name("known.vexabackup").write_bytes(compact(envelope))
Path(__file__).with_name("known-data.json").write_bytes(compact(DATA))
