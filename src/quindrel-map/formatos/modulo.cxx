/*
 * Hands out the module's one table of functions, static so the pointer outlives the call.
 */
#include "modulo.h"

extern "C" __attribute__((visibility("default"))) const FuncionesDeFormatos* quindrel_map_formatos() {
  static const FuncionesDeFormatos funciones{versionDeFormatos, &escribirPng, &pngDelConjunto, &textoTmx, &importar,
                                             &leerTiled};
  return &funciones;
}
