#!/usr/bin/env python3
"""Start-up cost of pelkor-mcp: the time of `-V` and the resident memory of the
idle server, with the number of shared objects it maps, beside

- the floor: the least C++ program in the same roles (plancher.cpp);
- the program as it was when it was linked with the document libraries: the
  same pelkor-mcp with its documents module preloaded, which maps, relocates
  and initialises those libraries at start as the linked program did.

The `-V` runs are interleaved, round after round, so that the load of a shared
machine weighs on all of them alike; medians of wall time and of the child's
CPU time. The memory is read from /proc once the server has answered its
client's "initialize".

usage: demarrage.py <pelkor-mcp> <documents module> <floor> [rounds]"""
import os
import statistics
import subprocess
import sys
import time

INITIALISER = (b'{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":'
               b'"2025-06-18","capabilities":{},"clientInfo":{"name":"banc","version":"1"}}}\n')


def version(argv, env):
    """Runs `argv -V` once: wall and CPU seconds."""
    debut = time.perf_counter()
    pid = os.posix_spawn(argv[0], argv + ["-V"], env,
                         file_actions=[(os.POSIX_SPAWN_OPEN, 1, os.devnull, os.O_WRONLY, 0)])
    _, statut, usage = os.wait4(pid, 0)
    mur = time.perf_counter() - debut
    if os.waitstatus_to_exitcode(statut) != 0:
        sys.exit(f"échec : {argv} -V")
    return mur, usage.ru_utime + usage.ru_stime


def au_repos(argv, env):
    """Starts the server, lets it answer one request: resident KiB, of which
    anonymous, and the number of shared objects mapped."""
    serveur = subprocess.Popen(argv, env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    serveur.stdin.write(INITIALISER)
    serveur.stdin.flush()
    if not serveur.stdout.readline():
        sys.exit(f"pas de réponse : {argv}")
    champs = {}
    with open(f"/proc/{serveur.pid}/status") as f:
        for ligne in f:
            nom, _, valeur = ligne.partition(":")
            champs[nom] = valeur.split()[0] if valeur.split() else ""
    with open(f"/proc/{serveur.pid}/maps") as f:
        objets = {l.split()[-1] for l in f if ".so" in l.split()[-1]}
    serveur.stdin.close()
    serveur.wait()
    return int(champs["VmRSS"]), int(champs["RssAnon"]), len(objets)


def main():
    mcp, module, plancher = sys.argv[1:4]
    tours = int(sys.argv[4]) if len(sys.argv) > 4 else 200
    env = dict(os.environ)
    env.pop("LD_PRELOAD", None)
    variantes = {
        "pelkor-mcp": ([mcp], env),
        "pelkor-mcp + documents": ([mcp], dict(env, LD_PRELOAD=module)),
        "plancher": ([plancher], env),
    }
    mesures = {nom: [] for nom in variantes}
    for tour in range(tours + 10):
        for nom, (argv, e) in variantes.items():
            m = version(argv, e)
            if tour >= 10:  # the first rounds warm the caches
                mesures[nom].append(m)
    repos = {nom: au_repos(argv, e) for nom, (argv, e) in variantes.items()}

    print(f"-V: median of {tours} interleaved rounds; idle: once the server has answered "
          '"initialize"')
    print(f"  {'':24} {'-V ms':>7} {'CPU ms':>7} {'RSS MiB':>8} {'anon MiB':>9} {'.so':>4}")
    resume = {}
    for nom, m in mesures.items():
        mur = statistics.median(x[0] for x in m) * 1000
        cpu = statistics.median(x[1] for x in m) * 1000
        rss, anon, objets = repos[nom]
        resume[nom] = (mur, cpu, rss)
        print(f"  {nom:24} {mur:7.2f} {cpu:7.2f} {rss / 1024:8.2f} {anon / 1024:9.2f} {objets:4}")
    plancher_ = resume["plancher"]
    for nom in ("pelkor-mcp", "pelkor-mcp + documents"):
        mur, cpu, rss = resume[nom]
        print(f"  {nom} / plancher: -V ×{mur / plancher_[0]:.2f}, CPU ×{cpu / plancher_[1]:.2f},"
              f" RSS ×{rss / plancher_[2]:.2f}")
    avant, apres = resume["pelkor-mcp + documents"], resume["pelkor-mcp"]
    print(f"  with the document libraries / without: -V ×{avant[0] / apres[0]:.2f},"
          f" CPU ×{avant[1] / apres[1]:.2f}, RSS ×{avant[2] / apres[2]:.2f}")


if __name__ == "__main__":
    main()
