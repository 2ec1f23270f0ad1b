// Writes the tileset the Tiled extension's circuits use, at build time:
// quindrel.tsx, each tile with its digit and its name, and its picture,
// the editor's own ten tile pictures in digit order.
// Usage: quindrel-conjunto FOLDER
#include "quindrel-map/exportado.h"
#include "quindrel-map/png/indexado.h"
#include "quindrel-map/tiled/tiled.h"

#include <pugixml.hpp>

#include <cstdio>
#include <string>

namespace {

bool escribir(const std::string& camino, const std::string& bytes) {
  std::FILE* archivo = std::fopen(camino.c_str(), "wb");
  if (!archivo) return false;
  const bool escrito = std::fwrite(bytes.data(), 1, bytes.size(), archivo) == bytes.size();
  return std::fclose(archivo) == 0 && escrito;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: quindrel-conjunto FOLDER\n");
    return 2;
  }
  const std::string carpeta = argv[1];
  pugi::xml_document documento;
  auto conjunto = documento.append_child("tileset");
  conjunto.append_attribute("version") = versionDelFormato;
  conjunto.append_attribute("tiledversion") = versionDeTiled;
  describirConjunto(conjunto, imagenPorOmision, true);
  const std::string tsx = carpeta + "/" + archivoDelConjunto;
  const std::string png = carpeta + "/" + imagenPorOmision;
  if (!documento.save_file(tsx.c_str(), " ", pugi::format_default, pugi::encoding_utf8) || !escribir(png, pngDelConjunto())) {
    std::perror(carpeta.c_str());
    return 1;
  }
  return 0;
}
