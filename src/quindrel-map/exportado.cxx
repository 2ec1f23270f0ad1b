/*
 * Builds the XML around a Tiled map's cells as a pugixml tree, then returns it as text. textoTmx
 * makes the map element and its one layer; its tileset either names a file or is filled in place
 * by describirConjunto, which takes any element and so serves a standalone tileset too. No cells
 * are written here: the layer's data holds only marcaDeDatos, where the lines of filaCsv go.
 */
#include "exportado.h"

#include "images/pixeles.h"
#include "tiled/tiled.h"

#include <pugixml.hpp>

#include <sstream>

void describirConjunto(pugi::xml_node conjunto, const std::string& imagen, bool conNombres) {
  conjunto.append_attribute("name") = nombreDelConjunto;
  conjunto.append_attribute("tilewidth") = anchoBaldosa;
  conjunto.append_attribute("tileheight") = altoBaldosa;
  conjunto.append_attribute("tilecount") = tiposDeBaldosa;
  // As many columns as tiles, since the picture is a single row: tile d starts at x = d *
  // anchoBaldosa.
  conjunto.append_attribute("columns") = tiposDeBaldosa;
  auto dibujo = conjunto.append_child("image");
  dibujo.append_attribute("source") = imagen.c_str();
  dibujo.append_attribute("width") = tiposDeBaldosa * anchoBaldosa;
  dibujo.append_attribute("height") = altoBaldosa;
  for (int d = 0; d < tiposDeBaldosa; ++d) {
    auto baldosa = conjunto.append_child("tile");
    baldosa.append_attribute("id") = d;
    auto propiedades = baldosa.append_child("properties");
    auto digito = propiedades.append_child("property");
    digito.append_attribute("name") = propiedadDigito;
    digito.append_attribute("type") = "int";
    digito.append_attribute("value") = d;
    if (!conNombres) continue;
    for (const NombreDeBaldosa& nombre : nombresDeBaldosa) {
      // Compared as a character: d = 3 takes the entries whose digito is '3'. A digit with no
      // entry keeps its digit property alone.
      if (nombre.digito != '0' + d) continue;
      auto propiedad = propiedades.append_child("property");
      propiedad.append_attribute("name") = "nombre";
      propiedad.append_attribute("value") = (std::string(nombre.nombre) + " (" + nombre.glosa + ")").c_str();
    }
  }
}

std::string textoTmx(std::size_t filas, const ConjuntoEscrito& conjunto) {
  pugi::xml_document documento;
  auto mapa = documento.append_child("map");
  mapa.append_attribute("version") = versionDelFormato;
  mapa.append_attribute("tiledversion") = versionDeTiled;
  mapa.append_attribute("orientation") = "orthogonal";
  mapa.append_attribute("renderorder") = "right-down";
  mapa.append_attribute("width") = celdasPorFila;
  mapa.append_attribute("height") = filas;
  mapa.append_attribute("tilewidth") = anchoBaldosa;
  mapa.append_attribute("tileheight") = altoBaldosa;
  mapa.append_attribute("infinite") = 0;
  mapa.append_attribute("nextlayerid") = 2;
  mapa.append_attribute("nextobjectid") = 1;
  auto tileset = mapa.append_child("tileset");
  // Must stay 1 to agree with filaCsv: tile id 4 becomes gid 5 there, and 0 is left for an empty
  // cell.
  tileset.append_attribute("firstgid") = 1;
  // A tileset file wins: when tsx is set, imagen is not used.
  if (!conjunto.tsx.empty()) {
    tileset.append_attribute("source") = conjunto.tsx.c_str();
  } else {
    describirConjunto(tileset, conjunto.imagen, false);
  }
  auto capa = mapa.append_child("layer");
  capa.append_attribute("id") = 1;
  capa.append_attribute("name") = nombreDeLaCapa;
  capa.append_attribute("width") = celdasPorFila;
  capa.append_attribute("height") = filas;
  auto datos = capa.append_child("data");
  datos.append_attribute("encoding") = "csv";
  // The line breaks put the rows between the data tags on lines of their own. The mark has no
  // character that XML escapes, so it comes out of save unchanged and can be found in the text.
  datos.text() = (std::string("\n") + marcaDeDatos + "\n").c_str();
  std::ostringstream texto;
  documento.save(texto, " ", pugi::format_default | pugi::format_no_declaration, pugi::encoding_utf8);
  // Written by hand, to give the encoding as Tiled does.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + texto.str();
}
