/*
 * Drives the APPLI_FINDER program as a child process. Commands are written as lines on its
 * standard input, and each line it prints is read asynchronously into a queue that callers drain
 * by iterating the default main context. appli_demarrer blocks until the first event is "pret".
 * appli_arreter sends "quitte" and waits for the end of the output before reaping and freeing.
 */
#include "appli.h"

struct Appli {
  GSubprocess* processus;
  GOutputStream* commandes;
  GDataInputStream* evenements;
  /* Holds owned line strings from the child, oldest first; they are freed by callers or by
     appli_arreter. */
  GQueue recus;
  /* Set when a read yields no line, at end of output or on a read error, since errors are
     discarded. */
  gboolean terminee;
};

static void sur_evenement(GObject* source, GAsyncResult* resultat, gpointer donnees) {
  Appli* appli = donnees;
  char* ligne =
      g_data_input_stream_read_line_finish(G_DATA_INPUT_STREAM(source), resultat, NULL, NULL);
  if (!ligne) {
    appli->terminee = TRUE;
    return;
  }
  g_queue_push_tail(&appli->recus, ligne);
  /* Each callback queues the next read, so a read stays pending until the output ends. */
  g_data_input_stream_read_line_async(appli->evenements, G_PRIORITY_DEFAULT, NULL, sur_evenement,
                                      appli);
}

Appli* appli_demarrer(const char* prise, int uid) {
  Appli* appli = g_new0(Appli, 1);
  g_autofree char* texte_uid = g_strdup_printf("%d", uid);
  g_autoptr(GError) erreur = NULL;
  appli->processus =
      g_subprocess_new(G_SUBPROCESS_FLAGS_STDIN_PIPE | G_SUBPROCESS_FLAGS_STDOUT_PIPE, &erreur,
                       APPLI_FINDER, prise, uid >= 0 ? "--uid" : NULL, texte_uid, NULL);
  g_assert_no_error(erreur);
  appli->commandes = g_subprocess_get_stdin_pipe(appli->processus);
  appli->evenements = g_data_input_stream_new(g_subprocess_get_stdout_pipe(appli->processus));
  g_queue_init(&appli->recus);
  g_data_input_stream_read_line_async(appli->evenements, G_PRIORITY_DEFAULT, NULL, sur_evenement,
                                      appli);
  appli_attendre(appli, "pret");
  return appli;
}

void appli_arreter(Appli* appli) {
  appli_commande(appli, "quitte");
  while (!appli->terminee) g_main_context_iteration(NULL, TRUE);
  g_subprocess_wait(appli->processus, NULL, NULL);
  g_queue_clear_full(&appli->recus, g_free);
  g_object_unref(appli->evenements);
  g_object_unref(appli->processus);
  g_free(appli);
}

void appli_commande(Appli* appli, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  g_autofree char* texte = g_strdup_vprintf(format, arguments);
  va_end(arguments);
  g_autofree char* ligne = g_strconcat(texte, "\n", NULL);
  g_autoptr(GError) erreur = NULL;
  g_output_stream_write_all(appli->commandes, ligne, strlen(ligne), NULL, NULL, &erreur);
  g_assert_no_error(erreur);
}

char* appli_evenement(Appli* appli) {
  while (g_queue_is_empty(&appli->recus)) {
    /* An empty queue after the end means no further line can arrive, so the test aborts instead of
       waiting forever. */
    if (appli->terminee) g_error("the stand-in application ended");
    g_main_context_iteration(NULL, TRUE);
  }
  return g_queue_pop_head(&appli->recus);
}

void appli_attendre(Appli* appli, const char* attendu) {
  g_autofree char* evenement = appli_evenement(appli);
  g_assert_cmpstr(evenement, ==, attendu);
}

char* appli_ligne(Appli* appli, int k) {
  g_autofree char* evenement = appli_evenement(appli);
  g_autofree char* prefixe = g_strdup_printf("ligne %d ", k);
  if (!g_str_has_prefix(evenement, prefixe))
    g_error("expected a line on %d, got: %.200s", k, evenement);
  /* For example, with k 3 and the event "ligne 3 abc", the caller receives a new "abc" that it
     must free. */
  return g_strdup(evenement + strlen(prefixe));
}

guint appli_en_attente(Appli* appli) {
  return g_queue_get_length(&appli->recus);
}
