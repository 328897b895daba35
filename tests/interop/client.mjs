// The official MCP TypeScript clients against pelkor-mcp over stdio, with the
// stand-in application behind it: what a real assistant sees. Three clients,
// each through a whole session: version 1 of the SDK, and version 2 both in
// its default (2025) mode and in the mode of protocol version 2026-07-28,
// which discovers the server instead of initializing.
//   node client.mjs <pelkor-mcp> <appli-ia>
import assert from "node:assert/strict";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { Client as ClientV1 } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport as TransportV1 } from "@modelcontextprotocol/sdk/client/stdio.js";
import { Client as ClientV2 } from "@modelcontextprotocol/client";
import { StdioClientTransport as TransportV2 } from "@modelcontextprotocol/client/stdio";

import { demarrerAppli, jeton } from "./outils.mjs";

const [pelkorMcp, appliIa] = process.argv.slice(2);

const catalogue = [
  "pelkor_etat", "pelkor_lister", "pelkor_chercher", "pelkor_lire", "pelkor_telecharger",
  "pelkor_envoyer", "pelkor_creer_dossier", "pelkor_renommer", "pelkor_deplacer",
  "pelkor_mettre_a_la_corbeille", "pelkor_partager", "pelkor_tache",
];

const identite = { name: "essai-interop", version: "1.0.0" };

const clients = [
  {
    nom: "SDK 1.x",
    version: "2025-11-25",
    creer: () => new ClientV1(identite),
    transport: (options) => new TransportV1(options),
  },
  {
    nom: "client 2.x, mode 2025",
    version: "2025-11-25",
    creer: () => new ClientV2(identite),
    transport: (options) => new TransportV2(options),
  },
  {
    nom: "client 2.x, mode 2026-07-28",
    version: "2026-07-28",
    creer: () => new ClientV2(identite, { versionNegotiation: { mode: "auto" } }),
    transport: (options) => new TransportV2(options),
  },
];

async function connecter(sorte, xdg) {
  const transport = sorte.transport({
    command: pelkorMcp,
    env: { XDG_DATA_HOME: xdg, PELKOR_JETON: jeton, PATH: process.env.PATH ?? "" },
  });
  let version;
  const noter = transport.setProtocolVersion?.bind(transport);
  transport.setProtocolVersion = (v) => {
    version = v;
    noter?.(v);
  };
  const client = sorte.creer();
  await client.connect(transport);
  return { client, version: () => version };
}

const script = `
pelkor_partager ligne {"ok":false,"code":"REFUS_ABONNE","texte":"L'abonné a refusé."}
pelkor_chercher ligne {"ok":true,"resultat":{"erreur":false,"contenu":[{"genre":"texte","texte":"deux fichiers"}],"structure":["a.pdf","b.pdf"]}}
lent delai 1500 ligne {"ok":true,"resultat":{"erreur":false,"contenu":[{"genre":"texte","texte":"enfin"}]}}
`;

// One whole session, then one without the application.
async function session(sorte, appli, sansAppli) {
  const { client, version } = await connecter(sorte, appli.xdg);
  const moderne = sorte.version === "2026-07-28";

  // Initialisation or discovery: the version, and the relay's identity.
  assert.equal(version(), sorte.version);
  const serveur = client.getServerVersion();
  assert.equal(serveur?.name, "pelkor-cloud");
  assert.equal(serveur.title, "Pelkor Rodor");
  assert.equal(serveur.version, "0.6.8");
  assert.match(serveur.description, /ouverte sur son ordinateur\.$/);
  assert.match(client.getInstructions(), /ouverte sur son ordinateur, qui déchiffre/);
  assert.doesNotMatch(client.getInstructions(), /Mac/);
  assert.deepEqual(client.getServerCapabilities(), { tools: {} });
  if (moderne) {
    assert.equal(client.getProtocolEra(), "modern");
    assert.deepEqual(client.getDiscoverResult().supportedVersions,
      ["2024-11-05", "2025-03-26", "2025-06-18", "2025-11-25", "2026-07-28"]);
  }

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

  // A structure that is no object: structured content where the version takes
  // any JSON value there, else text.
  const liste = await client.callTool({ name: "pelkor_chercher", arguments: { texte: "a" } });
  assert.equal(liste.isError, false);
  if (moderne) {
    assert.deepEqual(liste.structuredContent, ["a.pdf", "b.pdf"]);
    assert.deepEqual(liste.content, [{ type: "text", text: "deux fichiers" }]);
  } else {
    assert.equal(liste.structuredContent, undefined);
    assert.deepEqual(liste.content, [
      { type: "text", text: "deux fichiers" },
      { type: "text", text: '["a.pdf","b.pdf"]' },
    ]);
  }

  // A refusal of the application: a tool error.
  const refus = await client.callTool({ name: "pelkor_partager", arguments: { chemin: "a" } });
  assert.equal(refus.isError, true);
  assert.deepEqual(refus.structuredContent, {
    erreur: { code: "REFUS_ABONNE", texte: "L'abonné a refusé." },
  });
  assert.equal(refus.content[0].text, "REFUS_ABONNE : L'abonné a refusé.");

  // While a call waits for the application, a ping (which the newest version
  // no longer has) and other calls are answered.
  const ordre = [];
  const lent = client.callTool({ name: "lent", arguments: {} }).then((r) => (ordre.push("lent"), r));
  if (moderne) {
    await assert.rejects(client.ping(), /not supported by the negotiated protocol version/);
  } else {
    await client.ping();
    ordre.push("ping");
  }
  const ensemble = await Promise.all(
    catalogue.slice(0, 6).map((name) => client.callTool({ name, arguments: {} })));
  ordre.push("ensemble");
  assert.ok(ensemble.every((r) => r.isError === false));
  assert.equal((await lent).content[0].text, "enfin");
  assert.deepEqual(ordre, moderne ? ["ensemble", "lent"] : ["ping", "ensemble", "lent"]);
  await client.close();

  // No application at all: a tool error, not a protocol error, and the whole catalogue.
  const seul = await connecter(sorte, sansAppli);
  const ferme = await seul.client.callTool({ name: "pelkor_etat", arguments: {} });
  assert.equal(ferme.isError, true);
  assert.equal(ferme.structuredContent.erreur.code, "APPLI_FERMEE");
  assert.equal((await seul.client.listTools()).tools.length, 12);
  await seul.client.close();
}

const appli = await demarrerAppli(appliIa, script);
const sansAppli = mkdtempSync(join(tmpdir(), "pelkor-interop-"));
try {
  for (const sorte of clients) {
    const avant = readFileSync(appli.journal, "utf8").split("\n").filter(Boolean).length;
    await session(sorte, appli, sansAppli);
    // Every request reached the application under the client's own name.
    const demandes = readFileSync(appli.journal, "utf8").split("\n").filter(Boolean).slice(avant);
    assert.equal(demandes.length, 11);
    for (const d of demandes) assert.equal(JSON.parse(d).client, "essai-interop 1.0.0");
    console.log(`${sorte.nom} : session complète conforme`);
  }
  console.log("interopérabilité : tout est conforme");
} finally {
  appli.arreter();
  rmSync(sansAppli, { recursive: true, force: true });
}
