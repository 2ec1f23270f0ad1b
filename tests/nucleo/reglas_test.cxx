// The tiles' names the core gives are the ones the manual pages list, in
// English with their gloss and in Spanish.
#include "nucleo/reglas.h"
#include "support/archivos.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// A page's text with its lines joined by blanks, as a reader sees it.
std::string enUnaLinea(const std::string& pagina) {
  std::string texto = leer(pagina);
  for (char& c : texto)
    if (c == '\n') c = ' ';
  return texto;
}

TEST(Reglas, EachTileHasItsDigitAndTheManualPagesListTheNames) {
  std::set<char> digitos;
  std::string ingles, espanol;
  for (const NombreDeBaldosa& baldosa : nombresDeBaldosa) {
    EXPECT_TRUE(esDigitoDeBaldosa(baldosa.digito)) << baldosa.nombre;
    digitos.insert(baldosa.digito);
    const std::string separador = ingles.empty() ? "" : ", ";
    ingles += separador + baldosa.digito + " " + baldosa.nombre + " (" + baldosa.glosa + ")";
    espanol += separador + baldosa.digito + " " + baldosa.nombre;
  }
  EXPECT_EQ(digitos.size(), static_cast<std::size_t>(tiposDeBaldosa)) << "a digit named twice";
  EXPECT_NE(enUnaLinea(QUINDREL_MANUALES "/quindrel-map.5").find(ingles + "."), std::string::npos) << ingles;
  EXPECT_NE(enUnaLinea(QUINDREL_MANUALES "/es/quindrel-map.5").find(espanol + "."), std::string::npos) << espanol;
}

}  // namespace
