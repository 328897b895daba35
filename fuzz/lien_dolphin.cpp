// libFuzzer target: the bytes that the Dolphin link receives from the application. The first byte
// sets the size of the reads (1 to 65536 bytes, the link's own among them; larger when needed to
// keep to 4096 reads); in the rest a byte 0x01 stands for 4096 bytes 'a', so that lines over the
// limit are reached. The stream arrives read by read, is cut into lines, and each line is read as
// the link reads it. Besides crashes, leaks and undefined behaviour it checks the cutting: the
// lines handed on, each with its newline, then the rest kept, give back exactly the bytes received
// up to the read that ended the connection; no line handed on holds a newline or exceeds the
// limit; and the connection ends exactly when the first line not handed on is over the limit. So
// the lines handed on are those before the first line over the limit, however the reads cut the
// stream.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "lignes.hpp"

namespace {

constexpr char longue = '\x01';
constexpr qsizetype parLongue = 4096;
// Room for a line over the limit after others; a longer stream, or more reads, would only slow
// the fuzzer down.
constexpr qsizetype fluxMax = 2 * ligneMax;
constexpr qsizetype lecturesMax = 4096;

void verifier(const Message& message) {
  const bool vide = message.id == 0 && message.pastilles.isEmpty();
  switch (message.genre) {
    case Message::Genre::Ignore:
      if (!vide || message.gen != 0 || message.racines) __builtin_trap();
      break;
    case Message::Genre::Poussee:
      if (!vide) __builtin_trap();
      break;
    case Message::Genre::Reponse:
      if (!message.racines && message.gen != 0) __builtin_trap();
      break;
  }
}

QByteArray fluxDe(const std::uint8_t* donnees, std::size_t taille) {
  QByteArray flux;
  for (std::size_t i = 0; i < taille && flux.size() < fluxMax; ++i) {
    if (char(donnees[i]) == longue)
      flux.append(parLongue, 'a');
    else
      flux.append(char(donnees[i]));
  }
  return flux;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille) {
  if (taille == 0) return 0;
  const QByteArray flux = fluxDe(donnees + 1, taille - 1);
  const qsizetype pas = std::max((qsizetype(donnees[0]) + 1) * (qsizetype(donnees[0]) + 1),
                                 flux.size() / lecturesMax);
  // Each line handed on is checked in place against the stream, which costs no copy of it.
  const QByteArrayView attendu(flux);
  QByteArray tampon;
  qsizetype rendus = 0;
  qsizetype lus = 0;
  bool garde = true;
  while (garde && lus < flux.size()) {
    const qsizetype n = std::min(pas, flux.size() - lus);
    const QByteArray recus = QByteArray::fromRawData(flux.constData() + lus, n);
    lus += n;
    garde = couperLignes(tampon, recus, [&](const QByteArray& ligne) {
      if (ligne.size() > ligneMax || ligne.contains('\n') || rendus + ligne.size() >= lus ||
          attendu.sliced(rendus, ligne.size()) != ligne ||
          attendu.at(rendus + ligne.size()) != '\n')
        __builtin_trap();
      rendus += ligne.size() + 1;
      verifier(lireMessage(ligne));
    });
  }
  if (attendu.sliced(rendus, lus - rendus) != tampon) __builtin_trap();
  const qsizetype finPremiere = tampon.indexOf('\n');
  const qsizetype premiere = finPremiere < 0 ? tampon.size() : finPremiere;
  if (garde != (premiere <= ligneMax) || (garde && finPremiere >= 0)) __builtin_trap();
  return 0;
}
