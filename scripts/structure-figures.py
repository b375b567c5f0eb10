#!/usr/bin/env python3
"""The engine's structure in a few figures: mutable globals, upward hooks,
headers used across folders, the largest files and functions.
usage: python3 scripts/structure-figures.py [ROOT]   (needs Universal Ctags: apt-get install universal-ctags)"""
import os, re, subprocess, sys, collections

root = sys.argv[1] if len(sys.argv) > 1 else "."
eng = os.path.join(root, "engine")

def ctags(kinds, fields=""):
    out = subprocess.run(["ctags", "-R", "--languages=C++", f"--kinds-C++={kinds}",
                          "--fields=+nKsZ" + fields, "-f", "-", eng],
                         capture_output=True, text=True).stdout
    for line in out.splitlines():
        if line.startswith("!"):
            continue
        parts = line.split("\t")
        name, path = parts[0], parts[1]
        ext = dict(p.split(":", 1) for p in parts[3:] if ":" in p)
        pattern = parts[2]
        yield name, os.path.relpath(path, root), pattern, ext

# 1. mutable state at namespace scope
aliases, globals_, locals_ = [], [], []
for name, path, pat, ext in ctags("v"):
    text = pat.strip("/^$;\"")
    scope = ext.get("scope", "")
    if scope.startswith(("class:", "struct:", "function:")):
        continue
    if re.search(r"\b(const|constexpr)\b", text.split("=")[0]):
        continue
    if re.search(r"inline\s+[^=]*&\s*\w+\s*=", text):
        aliases.append((path, name))
    elif "__anon" in scope or text.lstrip().startswith("static "):
        locals_.append((path, name))
    else:
        globals_.append((path, name))
externs = []
for dp, _, files in os.walk(eng):
    for f in files:
        if f.endswith(".h"):
            p = os.path.join(dp, f)
            for i, l in enumerate(open(p, encoding="utf-8", errors="replace"), 1):
                if re.match(r"\s*extern\s+(?!\"C\")(?!const\b)", l) and "(" not in l.split("=")[0]:
                    externs.append((os.path.relpath(p, root), i))
print(f"reference aliases onto state (inline T& X = ...): {len(aliases)}")
print(f"extern variables declared in headers (not const): {len(externs)}")
print(f"mutable variables at namespace scope that other files can reach (not const, not static, not in an anonymous namespace): {len(globals_)}")
byfolder = collections.Counter(p.split("/")[1] for p, _ in globals_ + aliases)
print("  by folder (those + aliases):", ", ".join(f"{k} {v}" for k, v in sorted(byfolder.items())))
print(f"mutable variables private to their file (static or in an anonymous namespace): {len(locals_)}")

# 2. upward mechanisms: function-pointer / std::function fields and host classes in headers
hooks = []
for dp, _, files in os.walk(eng):
    for f in files:
        if f.endswith(".h"):
            p = os.path.join(dp, f)
            for i, l in enumerate(open(p, encoding="utf-8", errors="replace"), 1):
                if re.search(r"\(\*\s*\w*\)\s*\(|std::function<", l) and not l.strip().startswith("//"):
                    hooks.append(f"{os.path.relpath(p, root)}:{i}")
                if re.match(r"\s*class\s+T\w*Host\b(?!;)", l):
                    hooks.append(f"{os.path.relpath(p, root)}:{i} (host class)")
print(f"function-pointer/std::function declarations and host classes in headers: {len(hooks)}")
for h in hooks:
    print("   ", h)

# 3. headers included from another folder (engine, app, launcher, bench, tools; not tests)
inc = collections.defaultdict(set)
for top in ("engine", "app", "launcher", "bench", "tools"):
    for dp, _, files in os.walk(os.path.join(root, top)):
        for f in files:
            if not f.endswith((".cpp", ".h")):
                continue
            p = os.path.join(dp, f)
            folder = os.path.relpath(dp, root)
            for l in open(p, encoding="utf-8", errors="replace"):
                m = re.match(r'\s*#include\s+"(engine/\w+/\w+\.h)"', l)
                if m:
                    inc[m.group(1)].add(folder)
headers = [os.path.relpath(os.path.join(dp, f), root) for dp, _, fs in os.walk(eng) for f in fs if f.endswith(".h")]
cross = [h for h in headers if any(fo != os.path.dirname(h) for fo in inc.get(h, ()))]
local = [h for h in headers if h.endswith("_local.h")]
print(f"headers: {len(headers)}, included from another folder: {len(cross)}, private (_local.h): {len(local)}")
cross_lines = sum(sum(1 for _ in open(os.path.join(root, h), encoding="utf-8", errors="replace")) for h in cross)
print(f"lines of headers included from another folder: {cross_lines}")

# 4. largest files and functions
sizes = []
for dp, _, files in os.walk(eng):
    for f in files:
        if f.endswith((".cpp", ".h")):
            p = os.path.join(dp, f)
            sizes.append((sum(1 for _ in open(p, encoding="utf-8", errors="replace")), os.path.relpath(p, root)))
sizes.sort(reverse=True)
print("largest files:", ", ".join(f"{p} {n}" for n, p in sizes[:5]))
funcs = []
for name, path, pat, ext in ctags("f", "e"):
    if "line" in ext and "end" in ext:
        funcs.append((int(ext["end"]) - int(ext["line"]) + 1, f"{path}:{name}"))
funcs.sort(reverse=True)
print("largest functions:", ", ".join(f"{p} {n}" for n, p in funcs[:6]))
