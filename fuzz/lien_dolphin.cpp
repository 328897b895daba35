// libFuzzer target: the bytes that the Dolphin link receives from the application. The first byte
// sets the size of every read (1 to 256 bytes); the rest arrives read by read, is cut into lines,
// and each line is read as the link reads it. Besides crashes, leaks and undefined behaviour it
// checks the cutting: the lines handed on, each with its newline, then the rest kept, give back
// exactly the bytes received up to the read that overflowed, and no line holds a newline.
#include <cstddef>
#include <cstdint>

#include "lignes.hpp"

namespace {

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille) {
  if (taille == 0) return 0;
  const qsizetype pas = qsizetype(donnees[0]) + 1;
  const QByteArray flux =
      QByteArray::fromRawData(reinterpret_cast<const char*>(donnees + 1), qsizetype(taille - 1));
  QByteArray tampon;
  QByteArray rendu;
  qsizetype lus = 0;
  while (lus < flux.size()) {
    const QByteArray recus = flux.mid(lus, pas);
    lus += recus.size();
    const bool garde = couperLignes(tampon, recus, [&](const QByteArray& ligne) {
      if (ligne.contains('\n')) __builtin_trap();
      rendu += ligne + '\n';
      verifier(lireMessage(ligne));
    });
    if (!garde) break;  // the link drops the connection here
  }
  if (tampon.contains('\n') || rendu + tampon != flux.left(lus)) __builtin_trap();
  return 0;
}
