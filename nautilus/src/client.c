/*
 * Keeps the Nautilus extension connected to the application's finder.sock and exchanges
 * newline-terminated JSON objects with it, dropping any peer of another user account. Outgoing
 * lines wait in one queue and are written one at a time. Badge requests are gathered for 100 ms
 * and sent in chunks of 256 paths, each chunk kept under its request number until the reply's
 * "pastilles" array fills the cache and invalidates files whose word changed. Pushes with a new
 * "gen" schedule a refresh of every followed file. Losing the connection clears all per-connection
 * state and withdraws emblems, with a retry every 5 s. creer_tables must run before anything else
 * here.
 */
#include "client.h"

#include <gio/gunixsocketaddress.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "json.h"
#include "racines.h"

/* Longest reply line accepted, 512 KiB; the read buffer never grows past this plus one byte. */
#define LIGNE_MAX 524288
/* Paths per "pastilles" request: 600 waiting paths go out as three requests of 256, 256 and 88. */
#define TAILLE_LOT 256
/* Followed files at which the followed and shown tables are emptied wholesale, not trimmed. */
#define SUIVIS_MAX 20000

/* Path to the word last received for it, "" when the reply gave none; not static, like the next
   two. */
GHashTable* cache;
GHashTable* affichees;
/* Output stream of the connection, not owned; NULL while disconnected, and its presence is what
   the senders test. */
GOutputStream* sortie;

static GSocketConnection* connexion;
static GDataInputStream* entree;
static GCancellable* annulation;
/* A connection attempt is pending: a second one is not started meanwhile. */
static gboolean tentative;

/* Last request number given, never reset, so numbers stay distinct across reconnections. */
static gint64 compteur;
/* Readiness as the application last reported it with its roots; nothing here acts on it. */
static gboolean pret;
/* Generation last reported; a push with a different one triggers a refresh. */
static gint64 gen;

/* Path to NautilusFileInfo, not owned: a weak reference watches each file. */
static GHashTable* fichiers;
/* Paths waiting for the next batch, in order; dans_lot holds the same paths as a set so each is
   queued once. */
static GPtrArray* prochain_lot;
static GHashTable* dans_lot;
/* Request number to the paths that its "pastilles" request carried. */
static GHashTable* en_cours;

/* Owned lines waiting to be written; gestes_en_attente holds menu actions made without a
   connection until one comes. */
static GQueue a_ecrire = G_QUEUE_INIT;
static gboolean ecriture_en_cours;
static GList* gestes_en_attente;

/* Timer ids, 0 when unarmed; each callback zeroes its own id first so it may be armed again. */
static guint minuterie_connexion;
static guint minuterie_lot;
static guint minuterie_rafraichir;
static guint minuterie_oubli;

static void sur_connexion(GObject* source, GAsyncResult* resultat, gpointer donnees);
static void sur_lecture(GObject* source, GAsyncResult* resultat, gpointer donnees);
static void sur_ecriture(GObject* source, GAsyncResult* resultat, gpointer ligne);
static void rafraichir_tout(void);
static void envoyer(const char* mot, GPtrArray* chemins, gint64* numero);
static void ecrire_suivante(void);

static void liberer_lot(gpointer chemins) {
  g_ptr_array_unref(chemins);
}

void creer_tables(void) {
  cache = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
  affichees = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
  fichiers = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, NULL);
  /* Keys are heap copies of the gint64 request number; values are the path arrays sent with it. */
  en_cours = g_hash_table_new_full(g_int64_hash, g_int64_equal, g_free, liberer_lot);
  prochain_lot = g_ptr_array_new_with_free_func(g_free);
  dans_lot = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, NULL);
}

/* Connection */

static gboolean reconnecter(gpointer donnees) {
  (void)donnees;
  /* Zeroed before connecter so a failure inside can arm a new timer. */
  minuterie_connexion = 0;
  connecter();
  return G_SOURCE_REMOVE;
}

static void armer_reconnexion(void) {
  /* An armed timer is kept, so repeated failures never stack retries. */
  if (!minuterie_connexion) minuterie_connexion = g_timeout_add_seconds(5, reconnecter, NULL);
}

void connecter(void) {
  if (connexion || tentative) return;
  g_autofree char* dossier = dossier_gestionnaire();
  g_autofree char* prise = g_build_filename(dossier, "finder.sock", NULL);
  /* A folder or socket that fails its checks is retried in 5 s, like a failed connection. */
  if (!dossier_sur(dossier) || !prise_sure(prise)) {
    armer_reconnexion();
    return;
  }
  g_autoptr(GSocketAddress) adresse = g_unix_socket_address_new(prise);
  g_autoptr(GSocketClient) client = g_socket_client_new();
  tentative = TRUE;
  g_socket_client_connect_async(client, G_SOCKET_CONNECTABLE(adresse), NULL, sur_connexion, NULL);
}

static gboolean pair_de_ce_compte(GSocketConnection* nouvelle) {
  GSocket* socket = g_socket_connection_get_socket(nouvelle);
  g_autoptr(GCredentials) pair = g_socket_get_credentials(socket, NULL);
  /* Credentials that cannot be read count as another account. */
  return pair && g_credentials_get_unix_user(pair, NULL) == getuid();
}

/* One read at a time: the buffer is filled, then every whole line in it is handled. */
static void lire_suivante(void) {
  g_buffered_input_stream_fill_async(G_BUFFERED_INPUT_STREAM(entree), -1, G_PRIORITY_DEFAULT,
                                     annulation, sur_lecture, NULL);
}

static void sur_connexion(GObject* source, GAsyncResult* resultat, gpointer donnees) {
  (void)donnees;
  /* Cleared first, whatever the outcome, so the next connecter may try again. */
  tentative = FALSE;
  g_autoptr(GSocketConnection) nouvelle =
      g_socket_client_connect_finish(G_SOCKET_CLIENT(source), resultat, NULL);
  /* Released unread and unwritten when the peer is someone else. */
  if (!nouvelle || !pair_de_ce_compte(nouvelle)) {
    armer_reconnexion();
    return;
  }
  /* Stolen so the autoptr does not release the kept connection. */
  connexion = g_steal_pointer(&nouvelle);
  annulation = g_cancellable_new();
  entree = g_data_input_stream_new(g_io_stream_get_input_stream(G_IO_STREAM(connexion)));
  g_data_input_stream_set_newline_type(entree, G_DATA_STREAM_NEWLINE_TYPE_LF);
  sortie = g_io_stream_get_output_stream(G_IO_STREAM(connexion));
  lire_suivante();
  /* "etat" starts writing at once, so held gestures follow it in click order. */
  envoyer("etat", NULL, NULL);
  for (GList* l = gestes_en_attente; l; l = l->next) g_queue_push_tail(&a_ecrire, l->data);
  /* Only the list is freed: its lines now belong to the write queue. */
  g_clear_pointer(&gestes_en_attente, g_list_free);
  ecrire_suivante();
  /* Queues badge requests for every followed file, now that sortie is set. */
  rafraichir_tout();
}

/* Writing, one line at a time */

static char* nouvelle_ligne(const char* mot, GPtrArray* chemins, gint64* numero) {
  g_autoptr(JsonBuilder) constructeur = json_builder_new();
  json_builder_begin_object(constructeur);
  json_builder_set_member_name(constructeur, "v");
  json_builder_add_int_value(constructeur, 1);
  json_builder_set_member_name(constructeur, "id");
  json_builder_add_int_value(constructeur, ++compteur);
  json_builder_set_member_name(constructeur, "q");
  json_builder_add_string_value(constructeur, mot);
  if (chemins) {
    json_builder_set_member_name(constructeur, "chemins");
    json_builder_begin_array(constructeur);
    for (guint i = 0; i < chemins->len; i++)
      json_builder_add_string_value(constructeur, chemins->pdata[i]);
    json_builder_end_array(constructeur);
  }
  json_builder_end_object(constructeur);
  /* The caller gets the number of this line, which keys en_cours for the reply. */
  if (numero) *numero = compteur;
  return ligne_json(constructeur);
}

static void envoyer(const char* mot, GPtrArray* chemins, gint64* numero) {
  g_queue_push_tail(&a_ecrire, nouvelle_ligne(mot, chemins, numero));
  ecrire_suivante();
}

static void ecrire_suivante(void) {
  /* One write in flight at a time keeps lines whole and in queue order. */
  if (ecriture_en_cours || !sortie) return;
  char* ligne = g_queue_pop_head(&a_ecrire);
  if (!ligne) return;
  ecriture_en_cours = TRUE;
  g_output_stream_write_all_async(sortie, ligne, strlen(ligne), G_PRIORITY_DEFAULT, annulation,
                                  sur_ecriture, ligne);
}

static void sur_ecriture(GObject* source, GAsyncResult* resultat, gpointer ligne) {
  /* The line is freed first, whether or not it was written. */
  g_free(ligne);
  gboolean ecrite = g_output_stream_write_all_finish(G_OUTPUT_STREAM(source), resultat, NULL, NULL);
  /* After a failed write nothing more goes out on this connection; the reader's loss path
   * cleans up. A write that finishes after its connection was lost leaves the new one alone. */
  if (!ecrite || G_OUTPUT_STREAM(source) != sortie) return;
  ecriture_en_cours = FALSE;
  ecrire_suivante();
}

/* Badge batches */

static gboolean partir_lot(gpointer donnees) {
  (void)donnees;
  minuterie_lot = 0;
  /* Without a connection the paths stay waiting; rafraichir_tout rearms the batch after
     reconnecting. */
  if (prochain_lot->len == 0 || !sortie) return G_SOURCE_REMOVE;
  for (guint debut = 0; debut < prochain_lot->len; debut += TAILLE_LOT) {
    guint n = MIN(TAILLE_LOT, prochain_lot->len - debut);
    GPtrArray* chemins = g_ptr_array_new_full(n, g_free);
    for (guint i = 0; i < n; i++)
      g_ptr_array_add(chemins, g_strdup(prochain_lot->pdata[debut + i]));
    gint64 numero = 0;
    envoyer("pastilles", chemins, &numero);
    /* The chunk stays in en_cours until the reply with this number or a lost connection removes
       it. */
    g_hash_table_insert(en_cours, g_memdup2(&numero, sizeof numero), chemins);
  }
  g_ptr_array_set_size(prochain_lot, 0);
  /* Emptied after sending, so a path can join the next batch again. */
  g_hash_table_remove_all(dans_lot);
  return G_SOURCE_REMOVE;
}

static void armer_lot(void) {
  /* The 100 ms count from the first waiting path; later paths do not push it back. */
  if (!minuterie_lot) minuterie_lot = g_timeout_add(100, partir_lot, NULL);
}

void demander_pastille(const char* chemin) {
  if (g_hash_table_contains(dans_lot, chemin)) return;
  g_hash_table_add(dans_lot, g_strdup(chemin));
  g_ptr_array_add(prochain_lot, g_strdup(chemin));
  armer_lot();
}

/* Files that Nautilus asked about */

static void sur_disparition(gpointer chemin, GObject* disparu) {
  /* A newer file may have taken the path since: its entry stays. */
  if (g_hash_table_lookup(fichiers, chemin) == (gpointer)disparu)
    g_hash_table_remove(fichiers, chemin);
  /* Frees the path copy that suivre_fichier gave this weak reference. */
  g_free(chemin);
}

void suivre_fichier(NautilusFileInfo* fichier, const char* chemin) {
  /* The same object under the same path is already watched; a second weak reference would double
     the callback. */
  if (g_hash_table_lookup(fichiers, chemin) == fichier) return;
  if (g_hash_table_size(fichiers) >= SUIVIS_MAX) {
    /* Weak references already placed remain; their callbacks then find no matching entry and only
       free their path copy. */
    g_hash_table_remove_all(affichees);
    g_hash_table_remove_all(fichiers);
  }
  /* A different object under a known path takes it over; the older one's callback later finds a
     mismatch. */
  g_hash_table_replace(fichiers, g_strdup(chemin), fichier);
  g_object_weak_ref(G_OBJECT(fichier), sur_disparition, g_strdup(chemin));
}

static gboolean pas_suivi(gpointer chemin, gpointer mot, gpointer donnees) {
  (void)mot;
  (void)donnees;
  return !g_hash_table_contains(fichiers, chemin);
}

static void rafraichir_tout(void) {
  /* Words of paths no longer followed are dropped before asking again. */
  g_hash_table_foreach_remove(cache, pas_suivi, NULL);
  GHashTableIter it;
  gpointer chemin;
  g_hash_table_iter_init(&it, fichiers);
  while (g_hash_table_iter_next(&it, &chemin, NULL))
    if (porte(chemin)) demander_pastille(chemin);
  /* Paths left waiting by a batch that found no connection are asked for too. */
  if (prochain_lot->len) armer_lot();
}

static gboolean rafraichir(gpointer donnees) {
  (void)donnees;
  minuterie_rafraichir = 0;
  rafraichir_tout();
  return G_SOURCE_REMOVE;
}

/* Reading */

static void recevoir_pastilles(GPtrArray* chemins, JsonArray* mots) {
  /* Extra entries on either side are ignored: with 256 paths and 250 words, the last 6 paths stay
     uncached. */
  guint n = MIN(chemins->len, json_array_get_length(mots));
  for (guint i = 0; i < n; i++) {
    const char* chemin = chemins->pdata[i];
    const char* mot = element_texte(mots, i);
    if (!mot) mot = "";
    g_hash_table_replace(cache, g_strdup(chemin), g_strdup(mot));
    const char* montre = g_hash_table_lookup(affichees, chemin);
    NautilusFileInfo* fichier = g_hash_table_lookup(fichiers, chemin);
    /* Only a change from what is shown invalidates; nothing shown counts as "", so a new "" for it
       changes nothing. */
    if (fichier && strcmp(mot, montre ? montre : "") != 0)
      nautilus_file_info_invalidate_extension_info(fichier);
  }
}

static void traiter_reponse(JsonObject* objet) {
  JsonNode* noeud = json_object_get_member(objet, "r");
  /* Replies whose "r" is not an object are ignored. */
  if (!JSON_NODE_HOLDS_OBJECT(noeud)) return;
  JsonObject* r = json_node_get_object(noeud);
  gint64 numero = membre_entier(objet, "id");
  if (json_object_has_member(r, "racines")) {
    poser_racines(membre_tableau(r, "racines"));
    /* Readiness defaults to FALSE when a reply omits it, whereas a push keeps the previous value. */
    pret = membre_booleen(r, "pret", FALSE);
    gen = membre_entier(r, "gen");
  }
  GPtrArray* chemins = g_hash_table_lookup(en_cours, &numero);
  /* Replies to "etat", to gestures or to requests from a lost connection stop here. */
  if (!chemins) return;
  JsonArray* mots = membre_tableau(r, "pastilles");
  if (mots) recevoir_pastilles(chemins, mots);
  /* Removed even when no "pastilles" array came back. */
  g_hash_table_remove(en_cours, &numero);
}

static void traiter_poussee(JsonObject* objet) {
  gint64 nouvelle = membre_entier(objet, "gen");
  if (json_object_has_member(objet, "racines")) poser_racines(membre_tableau(objet, "racines"));
  pret = membre_booleen(objet, "pret", pret);
  if (nouvelle == gen) return;
  gen = nouvelle;
  /* Pushes within the second share one refresh. */
  if (!minuterie_rafraichir) minuterie_rafraichir = g_timeout_add(1000, rafraichir, NULL);
}

void traiter_ligne(const char* ligne, gsize longueur) {
  g_autoptr(JsonParser) analyseur = json_parser_new();
  JsonObject* objet = objet_json(analyseur, ligne, longueur);
  if (!objet) return;
  /* A line with "id" and "r" is a reply, else one with "gen" a push; anything else is ignored. */
  if (json_object_has_member(objet, "id") && json_object_has_member(objet, "r"))
    traiter_reponse(objet);
  else if (json_object_has_member(objet, "gen"))
    traiter_poussee(objet);
}

/* Nautilus asks again about every file that showed an emblem, which then finds no word. */
static void retirer_emblemes(void) {
  g_autoptr(GPtrArray) montres = g_ptr_array_new_with_free_func(g_object_unref);
  GHashTableIter it;
  gpointer chemin, mot;
  g_hash_table_iter_init(&it, affichees);
  while (g_hash_table_iter_next(&it, &chemin, &mot)) {
    NautilusFileInfo* fichier = g_hash_table_lookup(fichiers, chemin);
    /* An empty word shows no emblem, so it needs no invalidation. */
    if (fichier && *(const char*)mot) g_ptr_array_add(montres, g_object_ref(fichier));
  }
  /* Invalidation happens once the walk over affichees is over, each file kept by its own
     reference. */
  for (guint i = 0; i < montres->len; i++)
    nautilus_file_info_invalidate_extension_info(montres->pdata[i]);
}

static void perdre_connexion(void) {
  /* Cancelling ends the pending read, whose callback then returns at once. */
  g_cancellable_cancel(annulation);
  g_clear_object(&annulation);
  g_clear_object(&entree);
  g_clear_object(&connexion);
  /* Not owned: releasing connexion released it. */
  sortie = NULL;
  /* Reset so the next connection's first write can start. */
  ecriture_en_cours = FALSE;
  g_queue_clear_full(&a_ecrire, g_free);
  /* Replies to these numbers can no longer come. */
  g_hash_table_remove_all(en_cours);
  g_ptr_array_set_size(prochain_lot, 0);
  g_hash_table_remove_all(dans_lot);
  pret = FALSE;
  /* Emptied so no badge from the lost connection stays. */
  g_hash_table_remove_all(cache);
  retirer_emblemes();
  relire_racines_du_disque();
  armer_reconnexion();
}

static gboolean ligne_entiere(GBufferedInputStream* tampon) {
  gsize disponible = 0;
  const void* octets = g_buffered_input_stream_peek_buffer(tampon, &disponible);
  return memchr(octets, '\n', disponible) != NULL;
}

/* The buffer grows to one line of the limit and its line feed, no further: a line found in it
 * is within the limit, and a full buffer without a line feed holds a line over the limit, which
 * ends the connection before more of it is read. */
static void sur_lecture(GObject* source, GAsyncResult* resultat, gpointer donnees) {
  (void)donnees;
  GBufferedInputStream* tampon = G_BUFFERED_INPUT_STREAM(source);
  g_autoptr(GError) erreur = NULL;
  gssize lus = g_buffered_input_stream_fill_finish(tampon, resultat, &erreur);
  /* A cancelled read belongs to a connection already cleaned up. */
  if (g_error_matches(erreur, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
  /* 0 is end of stream: the application closed its side. */
  if (lus <= 0) {
    perdre_connexion();
    return;
  }
  while (ligne_entiere(tampon)) {
    gsize longueur = 0;
    g_autofree char* ligne = g_data_input_stream_read_line_utf8(entree, &longueur, NULL, NULL);
    /* NULL when the line is not valid UTF-8 or reading fails; the connection is dropped. */
    if (!ligne) {
      perdre_connexion();
      return;
    }
    traiter_ligne(ligne, longueur);
  }
  gsize taille = g_buffered_input_stream_get_buffer_size(tampon);
  /* Traced: a full 262144-byte buffer becomes 524288, then 524289; full again without a line feed,
     it exceeds LIGNE_MAX and the connection ends. */
  if (g_buffered_input_stream_get_available(tampon) == taille) {
    if (taille > LIGNE_MAX) {
      perdre_connexion();
      return;
    }
    g_buffered_input_stream_set_buffer_size(tampon, MIN(2 * taille, LIGNE_MAX + 1));
  }
  lire_suivante();
}

/* Menu actions */

static void demarrer_application(void) {
  g_autofree char* lanceur = chemin_du_lanceur();
  struct stat etat;
  /* Only a regular file is launched; a failed spawn is ignored. */
  if (stat(lanceur, &etat) != 0 || !S_ISREG(etat.st_mode)) return;
  char* arguments[] = {lanceur, NULL};
  g_spawn_async(NULL, arguments, NULL, G_SPAWN_DEFAULT, NULL, NULL, NULL, NULL);
}

static gboolean oublier_gestes(gpointer donnees) {
  (void)donnees;
  minuterie_oubli = 0;
  /* Held gestures are dropped after 60 s without a connection. */
  g_list_free_full(g_steal_pointer(&gestes_en_attente), g_free);
  return G_SOURCE_REMOVE;
}

static void rearmer(guint* minuterie, guint secondes, GSourceFunc rappel) {
  /* Rearming removes the armed timer, so the delay counts from the latest call. */
  if (*minuterie) g_source_remove(*minuterie);
  *minuterie = g_timeout_add_seconds(secondes, rappel, NULL);
}

void geste(NautilusMenuItem* element, gpointer mot) {
  GPtrArray* chemins = g_object_get_data(G_OBJECT(element), "pelkor-chemins");
  /* Items without the paths set on them send nothing. */
  if (!chemins) return;
  if (sortie) {
    envoyer(mot, chemins, NULL);
    return;
  }
  /* The line is built now and takes its number now, then waits for a connection. */
  gestes_en_attente = g_list_append(gestes_en_attente, nouvelle_ligne(mot, chemins, NULL));
  demarrer_application();
  /* Each held gesture pushes the forgetting back to 60 s from itself. */
  rearmer(&minuterie_oubli, 60, oublier_gestes);
  /* The next attempt comes soon after the application starts. */
  rearmer(&minuterie_connexion, 1, reconnecter);
}
