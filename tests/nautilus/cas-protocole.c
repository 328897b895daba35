#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "banc.h"
#include "cas.h"

/* A peer running under another user gets the connection closed before any byte: the stand-in
 * sees it open and end, and nothing in between, every 5 seconds. */
static void pair_d_un_autre_compte(void) {
  Banc* banc = banc_nouveau();
  banc_appli(banc, 65534);
  appli_commande(banc->appli, "auto etat {\"racines\":[\"" RACINE "\"]}");
  banc_charger(banc);
  appli_attendre(banc->appli, "connexion 1");
  appli_attendre(banc->appli, "fin 1");
  banc_avancer(6000);
  appli_attendre(banc->appli, "connexion 2");
  appli_attendre(banc->appli, "fin 2");
  banc_fin(banc);
}

/* A link named finder.sock is never followed, even to a socket of this user: the client connects
 * only once the socket itself stands there. */
static void prise_liee(void) {
  Banc* banc = banc_nouveau();
  g_autofree char* ailleurs = g_build_filename(banc->gestionnaire, "ailleurs.sock", NULL);
  banc->appli = appli_demarrer(ailleurs, -1);
  g_assert_cmpint(symlink(ailleurs, banc->prise), ==, 0);
  banc_charger(banc);
  banc_avancer(6000);
  banc_avancer(6000);
  banc_patienter();
  g_assert_cmpuint(appli_en_attente(banc->appli), ==, 0);
  g_assert_cmpint(unlink(banc->prise), ==, 0);
  g_assert_cmpint(rename(ailleurs, banc->prise), ==, 0);
  banc_attendre_en_avancant(banc, "connexion 1");
  banc_fin(banc);
}

/* "etat" first on every connection; actions chosen once connected go out at once, with the
 * paths of their menu. */
static void premiere_ligne(void) {
  Banc* banc = banc_nouveau();
  banc_connecter(banc);
  g_autoptr(FichierTest) fichier = fichier_test_new(RACINE "/\"é\\");
  banc_choisir(banc, fichier, "copier-lien");
  g_autofree char* ligne = appli_ligne(banc->appli, 1);
  g_assert_cmpstr(ligne, ==,
                  "{\"v\":1,\"id\":2,\"q\":\"copier-lien\",\"chemins\":[\"" RACINE
                  "/\\\"\xc3\xa9\\\\\"]}");
  appli_commande(banc->appli, "ferme 1");
  banc_attendre_en_avancant(banc, "connexion 2");
  g_autofree char* etat = appli_ligne(banc->appli, 2);
  g_assert_cmpstr(etat, ==, "{\"v\":1,\"id\":3,\"q\":\"etat\"}");
  banc_fin(banc);
}

/* After a failed write nothing more is written on that connection; what waited is dropped with
 * it, and the next connection starts afresh. */
static void ecriture_echouee(void) {
  Banc* banc = banc_nouveau();
  banc_connecter(banc);
  g_autoptr(FichierTest) fichier = fichier_test_new(RACINE "/a");
  envois_echouent(1);
  banc_choisir(banc, fichier, "envoyer");
  banc_avancer(0);
  envois_echouent(0);
  banc_choisir(banc, fichier, "copier-lien");
  banc_patienter();
  appli_commande(banc->appli, "ferme 1");
  /* Neither line 2 nor line 3 ever reached the stand-in. */
  banc_attendre_en_avancant(banc, "connexion 2");
  g_autofree char* etat = appli_ligne(banc->appli, 2);
  g_assert_cmpstr(etat, ==, "{\"v\":1,\"id\":4,\"q\":\"etat\"}");
  banc_choisir(banc, fichier, "envoyer");
  g_autofree char* geste = appli_ligne(banc->appli, 2);
  g_assert_cmpint(requete_id(geste), ==, 5);
  banc_fin(banc);
}

/* Lines that the client skips while keeping the connection and the open request. */
static void lignes_ignorees(void) {
  Banc* banc = banc_nouveau();
  banc_connecter(banc);
  g_autoptr(FichierTest) fichier = fichier_test_new(RACINE "/a");
  g_autofree char* e0 = banc_emblemes(banc, fichier);
  g_assert_cmpstr(e0, ==, "");
  g_autofree char* requete = appli_ligne(banc->appli, 1);
  gint64 id = requete_id(requete);
  g_autofree char* pas_objet = g_strdup_printf("{\"id\":%" G_GINT64_FORMAT ",\"r\":[\"x\"]}", id);
  const char* lignes[] = {"pas du json", "[1,2]", "{\"x\":1}", "{\"id\":1}", pas_objet};
  for (guint i = 0; i < G_N_ELEMENTS(lignes); i++)
    appli_commande(banc->appli, "envoie 1 %s", lignes[i]);
  g_auto(GStrv) profonds = banc_textes_profonds();
  for (guint i = 0; profonds[i]; i++) appli_commande(banc->appli, "envoie 1 %s", profonds[i]);
  /* A reply of exactly 524288 bytes, padded with white space, still counts. */
  g_autofree char* reponse =
      g_strdup_printf("{\"id\":%" G_GINT64_FORMAT ",\"r\":{\"pastilles\":[\"a\"]}}", id);
  g_autofree char* remplissage = g_strnfill(524288 - strlen(reponse), ' ');
  appli_commande(banc->appli, "envoie 1 %s%s", remplissage, reponse);
  banc_attendre_invalidations(fichier, 1);
  g_autofree char* e1 = banc_emblemes(banc, fichier);
  g_assert_cmpstr(e1, ==, "pelkor-a");
  g_assert_cmpuint(appli_en_attente(banc->appli), ==, 0);
  banc_fin(banc);
}

/* Lines that end the connection: the loss path, then a new connection 5 seconds later. */
static void lignes_fatales(void) {
  Banc* banc = banc_nouveau();
  banc_connecter(banc);
  g_autofree char* blancs = g_strnfill(524289 - strlen("{\"gen\":1}"), ' ');
  g_autofree char* trop_longue = g_strdup_printf("envoie 0 %s{\"gen\":1}", blancs);
  /* One byte over the limit with no line feed yet: the client stops there, whatever follows. */
  GString* sans_fin = g_string_new("brut 0 ");
  for (guint i = 0; i < 524289; i++) g_string_append(sans_fin, "20");
  /* Invalid UTF-8 inside a string, then a line one byte over the limit. */
  const char* commandes[] = {"brut 0 7b2278223a2278ff227d0a", trop_longue, sans_fin->str};
  for (guint i = 0; i < G_N_ELEMENTS(commandes); i++) {
    appli_commande(banc->appli, "%s", commandes[i]);
    g_autofree char* fin = g_strdup_printf("fin %u", i + 1);
    appli_attendre(banc->appli, fin);
    banc_avancer(6000);
    g_autofree char* connexion = g_strdup_printf("connexion %u", i + 2);
    appli_attendre(banc->appli, connexion);
    g_autofree char* etat = appli_ligne(banc->appli, (int)i + 2);
    g_autofree char* q = requete_q(etat);
    g_assert_cmpstr(q, ==, "etat");
  }
  g_string_free(sans_fin, TRUE);
  banc_fin(banc);
}

void ajouter_cas_protocole(void) {
  ajouter_cas("/protocole/premiere-ligne", premiere_ligne);
  if (getuid() == 0)
    ajouter_cas("/protocole/pair-d-un-autre-compte", pair_d_un_autre_compte);
  else
    ajouter_cas_saute("/protocole/pair-d-un-autre-compte",
                      "only root can run the stand-in application under another user id");
  ajouter_cas("/protocole/prise-liee", prise_liee);
  ajouter_cas("/protocole/ecriture-echouee", ecriture_echouee);
  ajouter_cas("/protocole/lignes-ignorees", lignes_ignorees);
  ajouter_cas("/protocole/lignes-fatales", lignes_fatales);
}
