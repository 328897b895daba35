// The official MCP TypeScript client against pelkor-mcp over stdio, with the
// stand-in application behind it: what a real assistant sees.
//   node client.mjs <pelkor-mcp> <appli-ia>
import assert from "node:assert/strict";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";

import { demarrerAppli, jeton } from "./outils.mjs";

const [pelkorMcp, appliIa] = process.argv.slice(2);

const catalogue = [
  "pelkor_etat", "pelkor_lister", "pelkor_chercher", "pelkor_lire", "pelkor_telecharger",
  "pelkor_envoyer", "pelkor_creer_dossier", "pelkor_renommer", "pelkor_deplacer",
  "pelkor_mettre_a_la_corbeille", "pelkor_partager", "pelkor_tache",
];

async function connecter(xdg) {
  const transport = new StdioClientTransport({
    command: pelkorMcp,
    env: { XDG_DATA_HOME: xdg, PELKOR_JETON: jeton, PATH: process.env.PATH ?? "" },
  });
  let version;
  transport.setProtocolVersion = (v) => (version = v);
  const client = new Client({ name: "essai-interop", version: "1.0.0" });
  await client.connect(transport);
  return { client, version: () => version };
}

const script = `
pelkor_partager ligne {"ok":false,"code":"REFUS_ABONNE","texte":"L'abonné a refusé."}
lent delai 1500 ligne {"ok":true,"resultat":{"erreur":false,"contenu":[{"genre":"texte","texte":"enfin"}]}}
`;
const appli = await demarrerAppli(appliIa, script);
const sansAppli = mkdtempSync(join(tmpdir(), "pelkor-interop-"));
try {
  const { client, version } = await connecter(appli.xdg);

  // Initialisation: the newest version this client knows, and the relay's identity.
  assert.equal(version(), "2025-11-25");
  const serveur = client.getServerVersion();
  assert.equal(serveur.name, "pelkor-cloud");
  assert.equal(serveur.title, "Pelkor Rodor");
  assert.equal(serveur.version, "0.6.8");
  assert.match(client.getInstructions(), /ouverte sur son ordinateur, qui déchiffre/);
  assert.doesNotMatch(client.getInstructions(), /Mac/);
  assert.deepEqual(client.getServerCapabilities(), { tools: {} });

  // The twelve tools, as the client parses them.
  const { tools } = await client.listTools();
  assert.deepEqual(tools.map((t) => t.name), catalogue);
  for (const t of tools) {
    assert.equal(typeof t.title, "string");
    assert.equal(t.inputSchema.type, "object");
    assert.equal(typeof t.annotations.title, "string");
    for (const h of ["readOnlyHint", "destructiveHint", "idempotentHint", "openWorldHint"])
      assert.equal(typeof t.annotations[h], "boolean");
  }
  assert.equal(tools.find((t) => t.name === "pelkor_telecharger").title, "Copier vers cet ordinateur");
  assert.deepEqual(tools.find((t) => t.name === "pelkor_lire")._meta, {
    "anthropic/maxResultSizeChars": 120000,
  });

  // A call: the stand-in's example result as content and structured content.
  const etat = await client.callTool({ name: "pelkor_etat", arguments: {} });
  assert.equal(etat.isError, false);
  assert.equal(etat.content[0].type, "text");
  assert.equal(typeof etat.structuredContent, "object");
  assert.deepEqual(JSON.parse(etat.content[0].text), etat.structuredContent);

  // A refusal of the application.
  const refus = await client.callTool({ name: "pelkor_partager", arguments: { chemin: "a" } });
  assert.equal(refus.isError, true);
  assert.deepEqual(refus.structuredContent, {
    erreur: { code: "REFUS_ABONNE", texte: "L'abonné a refusé." },
  });
  assert.equal(refus.content[0].text, "REFUS_ABONNE : L'abonné a refusé.");

  // A ping is answered while a call waits for the application.
  const ordre = [];
  const lent = client.callTool({ name: "lent", arguments: {} }).then((r) => (ordre.push("appel"), r));
  await client.ping();
  ordre.push("ping");
  assert.equal((await lent).content[0].text, "enfin");
  assert.deepEqual(ordre, ["ping", "appel"]);
  await client.close();

  // No application at all: a tool error, not a protocol error.
  const seul = await connecter(sansAppli);
  const ferme = await seul.client.callTool({ name: "pelkor_etat", arguments: {} });
  assert.equal(ferme.isError, true);
  assert.equal(ferme.structuredContent.erreur.code, "APPLI_FERMEE");
  assert.equal((await seul.client.listTools()).tools.length, 12);
  await seul.client.close();
  console.log("interopérabilité : tout est conforme");
} finally {
  appli.arreter();
  rmSync(sansAppli, { recursive: true, force: true });
}
