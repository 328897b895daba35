#ifndef PELKOR_TEST_PLATEFORME_H
#define PELKOR_TEST_PLATEFORME_H

/* Moves the process's monotonic clock forward. */
void horloge_avancer(long long millisecondes);
/* While set, every send on a socket of this process fails with EPIPE. */
void envois_echouent(int oui);

#endif
