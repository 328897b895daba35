#include "appel.hpp"

#include "catalogue.hpp"
#include "json.hpp"
#include "sortie.hpp"

int imprimer_catalogue() {
  Json tableau = Json::array();
  for (const Outil& outil : outils()) tableau.push_back(outil_en_json(outil));
  std::string texte = en_joli(tableau);
  texte += '\n';
  ecrire_tout(1, texte);  // a closed standard output changes nothing to the status
  return 0;
}
