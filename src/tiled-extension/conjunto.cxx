// Writes the tileset the Tiled extension's circuits use, at build time:
// quindrel.tsx, each tile with its digit and its name, and its picture,
// the editor's own ten tile pictures in digit order.
// Usage: quindrel-conjunto FOLDER
#include "nucleo/reglas.h"
#include "images/pixeles.h"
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

std::string nombreDe(int digito) {
  for (const NombreDeBaldosa& baldosa : nombresDeBaldosa)
    if (baldosa.digito == '0' + digito) return std::string(baldosa.nombre) + " (" + baldosa.glosa + ")";
  return "";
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
  conjunto.append_attribute("name") = nombreDelConjunto;
  conjunto.append_attribute("tilewidth") = anchoBaldosa;
  conjunto.append_attribute("tileheight") = altoBaldosa;
  conjunto.append_attribute("tilecount") = tiposDeBaldosa;
  conjunto.append_attribute("columns") = tiposDeBaldosa;
  auto dibujo = conjunto.append_child("image");
  dibujo.append_attribute("source") = imagenPorOmision;
  dibujo.append_attribute("width") = tiposDeBaldosa * anchoBaldosa;
  dibujo.append_attribute("height") = altoBaldosa;
  for (int d = 0; d < tiposDeBaldosa; ++d) {
    auto propiedades = conjunto.append_child("tile");
    propiedades.append_attribute("id") = d;
    propiedades = propiedades.append_child("properties");
    auto digito = propiedades.append_child("property");
    digito.append_attribute("name") = propiedadDigito;
    digito.append_attribute("type") = "int";
    digito.append_attribute("value") = d;
    auto nombre = propiedades.append_child("property");
    nombre.append_attribute("name") = "nombre";
    nombre.append_attribute("value") = nombreDe(d).c_str();
  }
  const std::string tsx = carpeta + "/" + archivoDelConjunto;
  const std::string png = carpeta + "/" + imagenPorOmision;
  if (!documento.save_file(tsx.c_str(), " ", pugi::format_default, pugi::encoding_utf8) || !escribir(png, pngDelConjunto())) {
    std::perror(carpeta.c_str());
    return 1;
  }
  return 0;
}
