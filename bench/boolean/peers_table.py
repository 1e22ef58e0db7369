#!/usr/bin/env python3
"""Tables of a compare_peers.sh run: median time, result size, closedness and volume
of every tool on every case and operation, each result mesh judged by the peers'
checker (check_mesh.py), volumes against the peers' reference volumes.

Usage: python3 peers_table.py PEERS_DIR WORK_DIR > results.md
(reads WORK_DIR/results.txt, WORK_DIR/meshes/cases.json and the meshes in WORK_DIR/out)
"""
import json
import os
import re
import sys


def parse_fields(text):
    return dict(re.findall(r"(\w+)=(\S+)", text))


def read_runs(work):
    """One record per tool, threads, case and op, from the tools' own lines."""
    runs = []
    with open(os.path.join(work, "results.txt")) as fh:
        for line in fh:
            tool, _, rest = line.strip().partition(" ")
            if tool == "plexa":
                words = rest.split()
                if len(words) >= 3 and words[2] == "not_run":
                    runs.append({"tool": "ours", "threads": "-", "case": words[0], "op": words[1],
                                 "ms": None, "failed": True, "volume": None, "size": "-",
                                 "closed": "not run: " + " ".join(words[3:])})
                    continue
                if len(words) < 3 or words[2].startswith("reference"):
                    continue
                f = parse_fields(rest)
                case, op = words[0], words[1]
                runs.append({"tool": "ours", "threads": f["threads"], "case": case, "op": op,
                             "ms": float(f["ms"]), "failed": "FAILED" in rest,
                             "mesh": os.path.join(work, "out", "plexa-%s-%s-t%s.off" % (case, op, f["threads"]))})
            elif tool == "cgal":
                r = json.loads(rest)
                case = os.path.basename(r["A"])[:-len("_A.off")]
                runs.append({"tool": "CGAL corefine Epick", "threads": "1", "case": case, "op": r["op"],
                             "ms": r["median_ms"], "failed": not r["success"],
                             "mesh": os.path.join(work, r["result"])})
            elif tool == "manifold":
                words = rest.split()
                f = parse_fields(rest)
                runs.append({"tool": "manifold", "threads": "1", "case": words[0], "op": words[1],
                             "ms": float(f["ms"]), "failed": f.get("status") not in ("0", "NoError"),
                             "tris": int(f["tris"]), "volume": float(f["volume"]), "status": f.get("status")})
    return runs


def closed_text(check):
    if check["faces"] == 0:
        return "empty"
    if check["closed"] and check["oriented"]:
        return "yes"
    if check["closed"]:
        return "closed, not oriented"
    text = "no (%d open, %d non-manifold edges" % (check["boundary_edges"], check["nonmanifold_edges"])
    if check.get("closed_welded"):
        text += "; closed once equal points are welded"
    return text + ")"


def main():
    peers, work = sys.argv[1], sys.argv[2]
    sys.path.insert(0, peers)
    import check_mesh  # the peers' checker, the same for every tool

    reference = json.load(open(os.path.join(peers, "data", "reference_volumes.json")))
    inputs = {c["case"]: c for c in json.load(open(os.path.join(work, "meshes", "cases.json")))}
    runs = read_runs(work)
    for r in runs:
        if r["ms"] is None:
            r["error"] = None
            continue
        if "mesh" in r:
            if os.path.exists(r["mesh"]):
                check = check_mesh.analyse(r["mesh"])
                r["volume"] = check["volume"]
                r["size"] = "%d (%d)" % (check["faces"], check["triangles"])
                r["closed"] = closed_text(check)
            else:
                r["volume"], r["size"], r["closed"] = None, "-", "no result"
        else:  # manifold reports its own figures and keeps no mesh
            r["size"] = "(%d)" % r["tris"]
            if r["failed"]:
                r["closed"] = "status %s" % r["status"]
            else:
                r["closed"] = "empty" if r["tris"] == 0 else "yes (by construction)"
        want = reference[r["case"]][r["op"]]["reference"]
        if r["volume"] is None:
            r["error"] = None
        else:
            r["error"] = abs(r["volume"] - want) / want if want else abs(r["volume"])
    cgal = {(r["case"], r["op"]): r["ms"] for r in runs if r["tool"].startswith("CGAL")}

    print("# Boolean: ours beside CGAL corefinement and manifold, one run\n")
    print("Median wall ms of the operation alone (ours: both calls of the pair, A by B and B by A). "
          "'ratio' = median / CGAL corefine Epick's median on the same case and op, in this run. "
          "closed? and volume come from check_mesh.py on the written result (manifold: its own report; "
          "its volume has 6 decimals). Volume error is relative to the reference "
          "(boxes analytic, spheres exact), absolute where the reference is 0.\n")
    print("| mesh | faces each | tool | threads | op | median ms | ratio | result faces (tris) | closed? | volume | vol. error |")
    print("|---|---:|---|---|---|---:|---:|---:|---|---:|---:|")
    order = {"ours": 0, "CGAL corefine Epick": 1, "manifold": 2}
    cases = list(dict.fromkeys(r["case"] for r in runs))
    for case in cases:
        a = inputs[case]["A"]
        faces = str(a["faces"]) if a["faces"] == a["triangles"] else "%d (%d tris)" % (a["faces"], a["triangles"])
        for op in ("union", "intersection"):
            rows = [r for r in runs if r["case"] == case and r["op"] == op]
            rows.sort(key=lambda r: (order[r["tool"]], r["threads"] != "1"))
            for r in rows:
                base = cgal.get((case, op))
                ms = "-" if r["ms"] is None else "%.3g" % r["ms"]
                ratio = "%.2f" % (r["ms"] / base) if base and r["ms"] is not None else "-"
                volume = "-" if r["volume"] is None else "%.9f" % r["volume"]
                error = "-" if r["error"] is None else "%.1e" % r["error"]
                failed = " FAILED" if r["failed"] and r["ms"] is not None else ""
                print("| %s | %s | %s | %s | %s | %s | %s | %s | %s%s | %s | %s |" % (
                    case, faces, r["tool"], r["threads"], op, ms, ratio, r["size"], r["closed"],
                    failed, volume, error))

    print("\n## Sphere pairs: median ms of union / intersection\n")
    spheres = [c for c in cases if not c.startswith("box_")]
    print("| tool | threads | " + " | ".join(spheres) + " |")
    print("|---|---|" + "---:|" * len(spheres))
    tools = sorted({(r["tool"], r["threads"]) for r in runs if r["ms"] is not None},
                   key=lambda t: (order[t[0]], t[1] != "1"))
    for tool, threads in tools:
        cells = []
        for case in spheres:
            ms = {r["op"]: r["ms"] for r in runs
                  if (r["tool"], r["threads"], r["case"]) == (tool, threads, case) and r["ms"] is not None}
            cells.append("%.3g / %.3g" % (ms["union"], ms["intersection"]) if len(ms) == 2 else "-")
        print("| %s | %s | %s |" % (tool, threads, " | ".join(cells)))


if __name__ == "__main__":
    main()
