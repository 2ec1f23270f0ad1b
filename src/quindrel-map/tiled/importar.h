// A Tiled map taken back as a map file: the import's work, and the save of
// a circuit edited in Tiled through the extension.
#ifndef QUINDREL_MAPA_IMPORTAR_H
#define QUINDREL_MAPA_IMPORTAR_H

#include <string>

struct Importacion {
  // The tile layer to take when there is more than one (--layer).
  std::string capa;
  // The name errors give the map by; the file read when empty.
  std::string nombre;
  // A circuit as Tiled holds it: every tile of the circuit's own tileset,
  // and no rows at all allowed (an empty circuit).
  bool circuito = false;
};

// Writes the tile layer of the Tiled map `entrada` to `salida` as a map
// file; throws a Fallo naming the place of the first cell it cannot take.
void importar(const std::string& entrada, const std::string& salida, const Importacion& como);

#endif
