#include "escritura.h"
#include "lineas.h"
#include "mapfile.h"
#include "../editor/ventana.h"

bool guardarCircuito(const char* nombre) {
  std::vector<std::string_view> filas;
  filas.reserve(circuito->size());
  for (int k = 1; k <= circuito->size(); ++k) filas.emplace_back(circuito->text(k));
  return escribirMapa(nombre, bytesDeMapa(filas));
}
