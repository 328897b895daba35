// The relay written on the official TypeScript SDK's server, as a peer for the
// benchmark: the same request line on ia.sock, the same tool list and results.
// (Node cannot read the socket peer's credentials; this peer skips that check.)
//   node relais-sdk.mjs <catalogue.json>   (the output of `pelkor-mcp outils`)
import { readFileSync } from "node:fs";
import { createConnection } from "node:net";
import { join } from "node:path";

const sdk = (chemin) =>
  import(new URL(`../../tests/interop/node_modules/@modelcontextprotocol/sdk/dist/esm/${chemin}`, import.meta.url));
const { Server } = await sdk("server/index.js");
const { StdioServerTransport } = await sdk("server/stdio.js");
const { ListToolsRequestSchema, CallToolRequestSchema } = await sdk("types.js");

const catalogue = JSON.parse(readFileSync(process.argv[2], "utf8"));
const dossier = join(process.env.XDG_DATA_HOME, "rodor.pelkor.bureau");
const jeton = process.env.PELKOR_JETON?.trim();

function echanger(demande, delai) {
  return new Promise((ok) => {
    const prise = createConnection(join(dossier, "ia.sock"));
    let recu = "";
    const fin = (r) => (prise.destroy(), clearTimeout(minuterie), ok(r));
    const minuterie = setTimeout(() => fin({ erreur: "DELAI" }), delai);
    prise.on("connect", () => prise.write(JSON.stringify(demande) + "\n"));
    prise.on("data", (d) => {
      recu += d;
      const nl = recu.indexOf("\n");
      if (nl >= 0) { try { fin(JSON.parse(recu.slice(0, nl))); } catch { fin({ erreur: "PRISE_ILLISIBLE" }); } }
    });
    prise.on("error", () => fin({ erreur: "APPLI_FERMEE" }));
    prise.on("end", () => fin({ erreur: "PRISE_ILLISIBLE" }));
  });
}

const erreur = (code, texte) => ({
  content: [{ type: "text", text: `${code} : ${texte}` }],
  structuredContent: { erreur: { code, texte } },
  isError: true,
});

const serveur = new Server({ name: "pelkor-cloud", title: "Pelkor Rodor", version: "0.6.8" },
  { capabilities: { tools: {} } });
const libelle = () => {
  const c = serveur.getClientVersion();
  return c ? `${c.name} ${c.version}` : undefined;
};

serveur.setRequestHandler(ListToolsRequestSchema, async () => {
  if (!jeton) return { tools: catalogue };
  const r = await echanger({ v: 1, jeton, relais: "0.6.8", client: libelle() }, 3000);
  const noms = r.ok && Array.isArray(r.outils) && r.outils.length ? r.outils : null;
  return { tools: noms ? catalogue.filter((t) => noms.includes(t.name)) : catalogue };
});

serveur.setRequestHandler(CallToolRequestSchema, async ({ params }) => {
  if (!jeton) return erreur("JETON_ABSENT", "pas de jeton");
  const appel = { outil: params.name, arguments: params.arguments ?? {} };
  const r = await echanger({ v: 1, jeton, relais: "0.6.8", client: libelle(), appel }, 360000);
  if (r.erreur) return erreur(r.erreur, r.erreur);
  if (!r.ok) return erreur(r.code ?? "REFUS", r.texte ?? "L'application a refusé la demande.");
  if (!r.resultat) return erreur("PRISE_ILLISIBLE", "réponse sans résultat");
  const content = r.resultat.contenu.flatMap((b) =>
    b.genre === "texte" ? [{ type: "text", text: b.texte }]
      : /^([A-Za-z0-9+/]{4})*([A-Za-z0-9+/]{2}==|[A-Za-z0-9+/]{3}=)?$/.test(b.donnees)
        ? [{ type: "image", data: b.donnees, mimeType: b.mime }] : []);
  const resultat = { content, isError: r.resultat.erreur };
  if (r.resultat.structure != null) resultat.structuredContent = r.resultat.structure;
  return resultat;
});

await serveur.connect(new StdioServerTransport());
