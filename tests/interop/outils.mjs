// Shared by the interoperability test and the benchmark: a temporary data
// folder, the stand-in application started in it, and a valid token.
import { spawn } from "node:child_process";
import { mkdtempSync, mkdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createInterface } from "node:readline";

export const jeton = "pkria01_0123456789ab_" + "c".repeat(64);

// Starts `appliIa` on <xdg>/rodor.pelkor.bureau/ia.sock with `script`; resolves
// once it listens. `xdg` is created when not given; the requests received are
// appended to the file `journal`, one a line.
export async function demarrerAppli(appliIa, script, xdg = mkdtempSync(join(tmpdir(), "pelkor-interop-"))) {
  const dossier = join(xdg, "rodor.pelkor.bureau");
  const journal = join(xdg, "journal");
  mkdirSync(dossier, { recursive: true });
  writeFileSync(join(xdg, "script"), script);
  writeFileSync(journal, "");
  const processus = spawn(
    appliIa, ["--dossier", dossier, "--script", join(xdg, "script"), "--journal", journal],
    { stdio: ["ignore", "pipe", "inherit"] });
  const lignes = createInterface({ input: processus.stdout });
  await new Promise((ok, echec) => {
    lignes.once("line", (l) => (l === "pret" ? ok() : echec(new Error(`appli-ia : ${l}`))));
    processus.once("exit", (s) => echec(new Error(`appli-ia ended with ${s}`)));
  });
  return {
    xdg,
    journal,
    processus,
    arreter() {
      processus.kill("SIGTERM");
      rmSync(xdg, { recursive: true, force: true });
    },
  };
}
