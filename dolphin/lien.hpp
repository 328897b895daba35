// Lien: the link from a Dolphin plug-in to pelkor-bureau over finder.sock. It keeps one
// connection, queues the menu actions chosen while the application is away, and answers badge
// words from its cache while it asks the application for the others in batches.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QList>
#include <QLocalSocket>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

class Lien : public QObject {
  Q_OBJECT

 public:
  explicit Lien(QObject* parent = nullptr);
  ~Lien() override;

  // A menu action ("copier-lien" or "envoyer"): sent now, or queued and the application started.
  void geste(const QString& q, const QList<QString>& chemins);
  // True when the path lies under a synchronised root.
  bool porte(const QString& chemin) const;
  // The badge word of a path, from the cache; an unknown one is asked for in the background.
  QString pastille(const QString& chemin, bool& enAttente);

 Q_SIGNALS:
  void pastilleChangee(const QString& chemin, const QString& mot);
  void coupee();

 private:
  friend class EssaiLien;

  QString dossier() const;
  bool dossierSur() const;
  bool connecte() const;
  void connecter();
  bool pairDeCeCompte() const;
  void surConnexion();
  void surLecture();
  void surCoupure();
  qint64 envoyer(const QString& q, const QList<QString>& chemins);
  void oublierGestes();
  void lancerApplication();
  void relireRacinesDuDisque();
  void poserRacines(const QJsonArray& valeurs);
  void partirLot();
  void recevoir(const QByteArray& ligne);
  void rafraichirTout();

  QLocalSocket connexion;
  QByteArray tampon;
  QList<QString> racines;
  QHash<QString, QString> cache;
  QSet<QString> vus;
  QList<QString> prochainLot;
  QSet<QString> dansLot;
  QHash<qint64, QList<QString>> enCours;
  QList<QByteArray> gestesEnAttente;
  QTimer minuterieConnexion;
  QTimer minuterieLot;
  QTimer minuterieRafraichir;
  QTimer minuterieOubli;
  QTimer minuterieLecture;
  qint64 compteur = 0;
  qint64 gen = 0;
};

// One request line, compact JSON with its keys in name order, newline included.
QByteArray ligneDeRequete(qint64 id, const QString& q, const QList<QString>& chemins);
