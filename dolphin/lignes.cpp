#include "lignes.hpp"

#include <QJsonDocument>
#include <QJsonValue>
#include <cmath>
#include <limits>

namespace {

// A JSON number truncated toward zero to 64 bits, saturated outside that range; anything else is 0.
qint64 nombre(const QJsonValue& valeur) {
  if (!valeur.isDouble()) return 0;
  if (qint64 exact = valeur.toInteger(0); exact != 0) return exact;
  double d = std::trunc(valeur.toDouble());
  if (d >= 9223372036854775807.0) return std::numeric_limits<qint64>::max();
  if (d <= -9223372036854775808.0) return std::numeric_limits<qint64>::min();
  return static_cast<qint64>(d);
}

}  // namespace

bool couperLignes(QByteArray& tampon, const QByteArray& recus,
                  const std::function<void(const QByteArray&)>& rendre) {
  // What was kept from earlier reads holds no newline: only the new bytes are searched, so a long
  // line that arrives in small pieces is not scanned again and again.
  qsizetype cherche = tampon.size();
  tampon.append(recus);
  qsizetype debut = 0;
  for (qsizetype nl; (nl = tampon.indexOf('\n', cherche)) >= 0 && nl - debut <= ligneMax;
       debut = cherche = nl + 1)
    rendre(tampon.sliced(debut, nl - debut));
  // Stopped at a line over the limit, the rest is longer than the limit too.
  tampon.remove(0, debut);
  return tampon.size() <= ligneMax;
}

QJsonObject objetDe(const QByteArray& texte) {
  return QJsonDocument::fromJson(texte).object();
}

Message lireMessage(const QByteArray& ligne) {
  const QJsonObject objet = objetDe(ligne);
  Message message;
  if (objet.contains("id") && objet.contains("r")) {
    const QJsonObject r = objet.value("r").toObject();
    message.genre = Message::Genre::Reponse;
    message.id = nombre(objet.value("id"));
    if (r.contains("racines")) {
      message.racines = r.value("racines").toArray();
      message.gen = nombre(r.value("gen"));
    }
    message.pastilles = r.value("pastilles").toArray();
  } else if (objet.contains("gen")) {
    message.genre = Message::Genre::Poussee;
    message.gen = nombre(objet.value("gen"));
    if (objet.contains("racines")) message.racines = objet.value("racines").toArray();
  }
  return message;
}
