#ifndef PELKOR_TEST_PLATEFORME_H
#define PELKOR_TEST_PLATEFORME_H

/* Moves the process's monotonic clock forward. */
void horloge_avancer(long long millisecondes);
/* While set, every send on a socket of this process fails with EPIPE. */
void envois_echouent(int oui);

/* Right before the next opening of a path that ends in this name, runs this change once: another
 * process changing the file between the checks that come before and the opening. */
void avant_ouverture(const char* nom, void (*changement)(void));

#endif
