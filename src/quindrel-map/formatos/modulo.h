// This folder is a module of its own, quindrel-map-formatos.so, which
// alone links the libraries of the files the command writes and reads
// besides maps: libpng for its pictures, pugixml, zlib and zstd for Tiled's
// maps. The command loads it on the first call that needs one of them
// (enlace.cxx), so that its other runs start without them. Its code is
// png/escritura.cxx, tiled/ and exportado.cxx; what that code takes of the
// command's own (comun/, nucleo/, images/) it finds in the command, which
// gives its symbols to the modules it loads.
#ifndef QUINDREL_MAPA_FORMATOS_MODULO_H
#define QUINDREL_MAPA_FORMATOS_MODULO_H

#include "exportado.h"
#include "png/indexado.h"
#include "tiled/importar.h"
#include "tiled/leido.h"

struct FuncionesDeFormatos {
  int version;  // the module and the command are built together; this says they were
  decltype(&::escribirPng) escribirPng;
  decltype(&::pngDelConjunto) pngDelConjunto;
  decltype(&::textoTmx) textoTmx;
  decltype(&::importar) importar;
  decltype(&::leerTiled) leerTiled;
};
constexpr int versionDeFormatos = 1;

// The module's entry, found with dlsym.
#define QUINDREL_ENTRADA_FORMATOS "quindrel_map_formatos"
extern "C" const FuncionesDeFormatos* quindrel_map_formatos();

#endif
