#!/usr/bin/env python3
"""Compares the document modes of pelkor-mcp with their peers, whole processes
in one run: median wall time, median CPU time, output size and peak memory.

The commands are run in turn, round after round, so that the load of a shared
machine weighs on all of them alike.

A second pelkor-mcp build, when given, is measured beside the first on the
PDFs.

usage: comparer.py <pelkor-mcp> <fixtures-documents> <folder> [rounds] [other pelkor-mcp]"""
import filecmp
import os
import shutil
import statistics
import subprocess
import sys
import time


def executer(commande):
    """Runs one shell command; returns wall seconds, CPU seconds and peak KiB."""
    debut = time.perf_counter()
    pid = os.posix_spawn("/bin/sh", ["sh", "-c", "exec " + commande], os.environ)
    _, statut, usage = os.wait4(pid, 0)
    mur = time.perf_counter() - debut
    if os.waitstatus_to_exitcode(statut) != 0:
        sys.exit(f"échec : {commande}")
    return mur, usage.ru_utime + usage.ru_stime, usage.ru_maxrss


def comparer(titre, commandes, sorties, tours):
    mesures = {nom: [] for nom in commandes}
    for _ in range(tours + 1):
        for nom, commande in commandes.items():
            mesures[nom].append(executer(commande))
    print(titre)
    reference = None
    for nom, m in mesures.items():
        m = m[1:]  # the first round warms the caches
        mur = statistics.median(x[0] for x in m)
        cpu = statistics.median(x[1] for x in m)
        pic = max(x[2] for x in m) / 1024
        reference = reference or (mur, cpu)
        taille = f"{os.path.getsize(sorties[nom]) / 1024:7.0f} Kio" if nom in sorties else ""
        print(f"  {nom:22} {mur * 1000:7.0f} ms ×{mur / reference[0]:5.2f}"
              f"   CPU {cpu * 1000:6.0f} ms ×{cpu / reference[1]:5.2f}   pic {pic:5.0f} Mio {taille}")


def main():
    mcp, fixtures, dossier = sys.argv[1:4]
    tours = int(sys.argv[4]) if len(sys.argv) > 4 else 7
    autre = sys.argv[5] if len(sys.argv) > 5 else None
    os.makedirs(dossier, exist_ok=True)
    if not os.path.exists(os.path.join(dossier, "pages-en-flux.pdf")):
        subprocess.run([fixtures, dossier], check=True)
    # Debian's ImageMagick, not a wrapper of the same name earlier in PATH.
    convert = "/usr/bin/convert" if os.path.exists("/usr/bin/convert") else "convert"
    for outil in (convert, "vipsthumbnail", "pdftotext"):
        if shutil.which(outil) is None:
            sys.exit(f"{outil} manque : scripts/install-deps bench")
    d = lambda n: os.path.join(dossier, n)

    for source in ("photo.jpg", "photo.png"):
        entree = d(source)
        comparer(
            f"image-reduite, {source} 6000×4000 ({os.path.getsize(entree) / 2**20:.1f} Mio) → 1568×1045",
            {
                "pelkor-mcp": f"{mcp} image-reduite < {entree} > {d('pelkor.jpg')}",
                "ImageMagick": f"{convert} - -resize 1568x1568 -quality 80 jpg:- < {entree} > {d('im.jpg')}",
                "ImageMagick 4:4:4": f"{convert} - -resize 1568x1568 -quality 80 -sampling-factor 1x1 "
                                     f"jpg:- < {entree} > {d('im444.jpg')}",
                "vipsthumbnail": f"vipsthumbnail stdin --size 1568 -o {d('vips.jpg')}[Q=80] < {entree}",
            },
            {"pelkor-mcp": d("pelkor.jpg"), "ImageMagick": d("im.jpg"),
             "ImageMagick 4:4:4": d("im444.jpg"), "vipsthumbnail": d("vips.jpg")},
            tours)

    for source, titre, rounds in (
        ("doc.pdf", "100 pages de texte", tours * 3),
        ("index.pdf", "index de 3000 pages à 50 liens", tours),
        ("pages-en-flux.pdf", "4500 pages à 45 liens, leurs objets en flux de 600", tours),
    ):
        entree = d(source)
        commandes = {"pelkor-mcp": f"{mcp} pdf-texte < {entree} > {d('pelkor.txt')}"}
        if autre:
            commandes["autre pelkor-mcp"] = f"{autre} pdf-texte < {entree} > {d('autre.txt')}"
        commandes["pdftotext"] = f"pdftotext - - < {entree} > {d('pdftotext.txt')}"
        comparer(
            f"pdf-texte, {titre} ({os.path.getsize(entree) / 2**20:.1f} Mio)", commandes,
            {"pelkor-mcp": d("pelkor.txt"), "autre pelkor-mcp": d("autre.txt"),
             "pdftotext": d("pdftotext.txt")},
            rounds)
        if not filecmp.cmp(d("pelkor.txt"), d("pdftotext.txt"), shallow=False):
            print("  le texte diffère de celui de pdftotext")

if __name__ == "__main__":
    main()
