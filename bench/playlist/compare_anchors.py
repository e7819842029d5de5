#!/usr/bin/env python3
"""Our playlist import beside the JavaScript anchor, in one run.

Runs build/dev/bench/playlist/playlist_import and the anchors' node_parse.js
(iptv-playlist-parser) alternately on the same generated playlist and prints
the median import time, whole-process time and peak memory of each, and the
ratios. Run from anywhere inside the project:

    bench/playlist/compare_anchors.py [--runs 5] [--entries 200000]

The anchors are read from ../shared/anchors beside the project (or
VEXA_ANCHORS); the npm packages from PERF_ANCHORS_DIR (default
~/perf-anchors; install them as the anchors' README says). The fixture is
generated once into PERF_ANCHORS_DIR/fixtures.
"""
import argparse
import json
import os
import pathlib
import statistics
import subprocess
import sys
import time

ROOT = pathlib.Path(__file__).resolve().parents[2]


def anchors_dir():
    given = os.environ.get("VEXA_ANCHORS")
    candidates = [pathlib.Path(given)] if given else [
        ROOT.parent / "shared" / "anchors", ROOT.parent.parent / "shared" / "anchors"]
    for candidate in candidates:
        if (candidate / "node_parse.js").is_file():
            return candidate
    sys.exit("anchors not found; set VEXA_ANCHORS")


def timed(command, env=None):
    """Runs under /usr/bin/time -v: (stdout JSON, wall seconds, peak RSS MiB)."""
    started = time.perf_counter()
    done = subprocess.run(["/usr/bin/time", "-v", *command], capture_output=True, text=True,
                          env=env, check=False)
    wall = time.perf_counter() - started
    if done.returncode != 0:
        sys.exit(f"{command[0]} failed:\n{done.stderr}")
    peak = next(int(line.split(":")[1]) for line in done.stderr.splitlines()
                if "Maximum resident set size" in line) / 1024
    return json.loads(done.stdout.strip().splitlines()[-1]), wall, peak


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--entries", type=int, default=200000)
    args = parser.parse_args()

    anchors = anchors_dir()
    npm = pathlib.Path(os.environ.get("PERF_ANCHORS_DIR", pathlib.Path.home() / "perf-anchors"))
    if not (npm / "node_modules" / "iptv-playlist-parser").is_dir():
        sys.exit(f"npm packages missing in {npm}: cp {anchors}/package.json {npm}/ && "
                 f"(cd {npm} && npm install)")
    fixtures = npm / "fixtures"
    playlist = fixtures / f"playlist_{args.entries}.m3u"
    if not playlist.is_file():
        subprocess.run([sys.executable, str(anchors / "gen_fixtures.py"), "--skip-xmltv",
                        "--m3u-entries", str(args.entries), str(fixtures)], check=True,
                       stdout=subprocess.DEVNULL)
    ours = ROOT / "build" / "dev" / "bench" / "playlist" / "playlist_import"
    if not ours.is_file():
        subprocess.run(["cmake", "--build", "--preset", "dev", "--target", "playlist_import"],
                       cwd=ROOT, check=True)

    env = dict(os.environ, PERF_ANCHORS_DIR=str(npm))
    node = ["node", str(anchors / "node_parse.js"), "iptv-playlist-parser", str(playlist)]
    rows = {"ours": [], "anchor": []}
    timed([str(ours), str(playlist)])  # warm the page cache
    for _ in range(args.runs):
        out, wall, peak = timed([str(ours), str(playlist)])
        rows["ours"].append((out["import_ms"], wall * 1000, peak, out["entries"]))
        out, wall, peak = timed(node, env)
        # The same work as ours: read the file, decode it, parse it.
        rows["anchor"].append((out["read_ms"] + out["decode_ms"] + out["parse_ms"], wall * 1000,
                               peak, out["entries"]))

    def median(name, column):
        return statistics.median(row[column] for row in rows[name])

    print(f"{playlist.name}, median of {args.runs} alternating runs")
    print(f"{'':24}{'import ms':>12}{'process ms':>12}{'peak MiB':>10}{'entries':>10}")
    for name, label in (("ours", "ours (playlist_import)"), ("anchor", "iptv-playlist-parser")):
        print(f"{label:24}{median(name, 0):12.0f}{median(name, 1):12.0f}"
              f"{median(name, 2):10.0f}{median(name, 3):10.0f}")
    print(f"speed-up: import {median('anchor', 0) / median('ours', 0):.1f}x, "
          f"process {median('anchor', 1) / median('ours', 1):.1f}x; "
          f"peak memory ratio {median('ours', 2) / median('anchor', 2):.2f}")


if __name__ == "__main__":
    main()
