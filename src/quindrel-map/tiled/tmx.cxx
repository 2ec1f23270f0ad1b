// TMX maps and TSX tilesets, through pugixml.
#include "lectura.h"

#include "comun/fallo.h"

#include <pugixml.hpp>

#include <algorithm>
#include <string>

namespace {

// Parses the text as one base-10 number, or throws with `donde` as the place and `que` as the
// thing that is wrong. std::stoll throws on text without digits and on a value past long long, and
// both end as `usados` 0. An attribute that is absent arrives as an empty string, so it fails here
// too. Negative numbers pass: callers that need a range check it themselves.
long long entero(const std::string& texto, const std::string& donde, const std::string& que) {
  std::size_t usados = 0;
  long long valor = 0;
  try {
    valor = std::stoll(texto, &usados, 10);
  } catch (const std::exception&) {
    usados = 0;
  }
  // stoll stops at the first character it cannot use, so the length has to match: "12px" gives 12
  // with `usados` 2 of 4 and is refused.
  if (usados == 0 || usados != texto.size()) throw Fallo{donde, formato(_("%s is not a whole number"), {que})};
  return valor;
}

// pugixml's status in the command's words.
const char* faltaXml(pugi::xml_parse_status estado) {
  switch (estado) {
    case pugi::status_out_of_memory: return _("out of memory");
    case pugi::status_unrecognized_tag: return _("a tag that cannot be read");
    case pugi::status_bad_pi: return _("a broken processing instruction (<?...?>)");
    case pugi::status_bad_comment: return _("a broken comment (<!--...-->)");
    case pugi::status_bad_cdata: return _("a broken CDATA section");
    case pugi::status_bad_doctype: return _("a broken document type declaration");
    case pugi::status_bad_pcdata: return _("broken text between tags");
    case pugi::status_bad_start_element: return _("a broken start tag");
    case pugi::status_bad_attribute: return _("a broken attribute");
    case pugi::status_bad_end_element: return _("a broken end tag");
    case pugi::status_end_element_mismatch: return _("an end tag that does not match its start tag");
    default: return _("XML that cannot be read");
  }
}

// XML is parsed in place. A document type declaration may declare entities,
// which could name other files: Tiled never writes one, so none is read.
// The parsed document takes some tens of bytes an element or attribute,
// many times the few bytes of "<a/>" or " a=''": elements are counted, at
// most one per "<", and attributes, at most one per "=", before any is made.
constexpr std::size_t maximoElementos = 2000000;
constexpr std::size_t maximoAtributos = 4000000;

// The parser writes into `bytes` and the returned document's strings point into it, so `bytes`
// must outlive the document and no longer holds the original text. `igualesFuera` is added to the
// "=" counted here, under the same limit.
pugi::xml_document analizarXml(const std::string& nombre, std::string& bytes, std::size_t igualesFuera = 0) {
  if (static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '<')) > maximoElementos) {
    throw Fallo{nombre, formato(_("holds more than %s XML elements, more than any map of this command's"),
                                {cifras(maximoElementos)})};
  }
  // An "=" within text or a quoted value counts as well, so this is an upper bound on the
  // attributes, not their number.
  if (static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '=')) + igualesFuera > maximoAtributos) {
    throw Fallo{nombre, formato(_("holds more than %s XML attributes, more than any map of this command's"),
                                {cifras(maximoAtributos)})};
  }
  pugi::xml_document documento;
  // By default pugixml skips a document type declaration without making a node for it;
  // parse_doctype keeps the node, which the loop below needs to find and refuse it.
  const pugi::xml_parse_result resultado =
      documento.load_buffer_inplace(bytes.data(), bytes.size(), pugi::parse_default | pugi::parse_doctype);
  // Told apart before the general test, since this status is a failure too and would otherwise be
  // reported as XML that is not well formed.
  if (resultado.status == pugi::status_no_document_element) throw Fallo{nombre, _("holds no XML: not a Tiled file")};
  if (!resultado) {
    throw Fallo{nombre, formato(_("not well-formed XML: %s at byte %s"),
                                {faltaXml(resultado.status), std::to_string(resultado.offset)})};
  }
  for (const pugi::xml_node nodo : documento.children()) {
    if (nodo.type() == pugi::node_doctype) {
      throw Fallo{nombre, _("holds a document type declaration (<!DOCTYPE>), whose entities are not read")};
    }
  }
  return documento;
}

// The caller has already limited `id` to 0..0xfffffff, so the cast to 32 bits loses nothing. A
// property without a type attribute comes as an empty `tipo` and is refused as well. The digit's
// own range is not checked here.
void digitoLeido(ConjuntoLeido& conjunto, long long id, const std::string& tipo, const std::string& valor,
                 const std::string& donde) {
  if (tipo != "int") throw Fallo{donde, formato(_("tile %s: property \"digito\" is not an int"), {std::to_string(id)})};
  conjunto.digitos[static_cast<std::uint32_t>(id)] =
      entero(valor, donde, formato(_("tile %s's digito"), {std::to_string(id)}));
}

// A tileset of one picture has its tiles' ids from 0 to its tilecount; an
// image collection (a picture a tile) keeps ids with gaps where tiles were
// deleted, and its tilecount does not bound them.
void conjuntoXml(const pugi::xml_node nodo, ConjuntoLeido& conjunto, const std::string& donde) {
  conjunto.nombre = nodo.attribute("name").as_string();
  const std::string cuantas = nodo.attribute("tilecount").as_string();
  // Without a picture of its own, or without a tilecount, the set's `baldosas` keeps the value it
  // came with.
  if (!cuantas.empty() && nodo.child("image")) {
    conjunto.baldosas = static_cast<std::uint64_t>(entero(cuantas, donde, "tilecount"));
  }
  for (const pugi::xml_node baldosa : nodo.children("tile")) {
    const long long id = entero(baldosa.attribute("id").as_string(), donde, _("a tile's id"));
    if (id < 0 || id > 0xfffffff) throw Fallo{donde, formato(_("tile id %s is out of range"), {std::to_string(id)})};
    // A tile without <properties> yields an empty node, whose children are none, so the loop
    // simply does not run.
    for (const pugi::xml_node propiedad : baldosa.child("properties").children("property")) {
      if (std::string(propiedad.attribute("name").as_string()) == "digito") {
        digitoLeido(conjunto, id, propiedad.attribute("type").as_string(), propiedad.attribute("value").as_string(),
                    donde);
      }
    }
  }
}

// Where the layers of `padre` stand: its groups' offsets, in pixels.
struct Desplazamiento {
  double x = 0, y = 0;
  // Gives a new sum and leaves this one as it was, so siblings do not add up: in a group at
  // offsetx 16, a layer at 8 stands at 24 and the next one, at 0, at 16. A missing offset is 0.
  Desplazamiento mas(const pugi::xml_node nodo) const {
    return {x + nodo.attribute("offsetx").as_double(), y + nodo.attribute("offsety").as_double()};
  }
};

// Flattens the tree of groups, in document order: tile layers go to `mapa.capas`, object and image
// layers to `mapa.otras`. Each level down adds its group's name and a "/" to `grupos` and its
// offset to `desplazamiento`.
void capasXml(const pugi::xml_node padre, MapaLeido& mapa, const std::string& nombre, int hondo = 0,
              const std::string& grupos = "", Desplazamiento desplazamiento = {}) {
  demasiadoHondo(hondo, nombre);
  for (const pugi::xml_node nodo : padre.children()) {
    const std::string tipo = nodo.name();
    const std::string llamada = nodo.attribute("name").as_string();
    if (tipo == "group") {
      const std::size_t antes = mapa.capas.size();
      capasXml(nodo, mapa, nombre, hondo + 1, grupos + parteDeRuta(llamada) + "/", desplazamiento.mas(nodo));
      // No layer was added at any depth inside, so the group itself is listed, after whatever its
      // own content put in `otras`.
      if (mapa.capas.size() == antes) mapa.otras.push_back(formato(_("the group '%s'"), {grupos + parteDeRuta(llamada)}));
    }
    if (tipo == "objectgroup") mapa.otras.push_back(formato(_("the object layer '%s'"), {grupos + parteDeRuta(llamada)}));
    if (tipo == "imagelayer") mapa.otras.push_back(formato(_("the image layer '%s'"), {grupos + parteDeRuta(llamada)}));
    if (tipo != "layer") continue;
    CapaLeida capa;
    capa.nombre = llamada;
    capa.ruta = grupos + parteDeRuta(capa.nombre);
    const Desplazamiento propio = desplazamiento.mas(nodo);
    capa.desplazamientoX = propio.x;
    capa.desplazamientoY = propio.y;
    const std::string donde = lugarDeCapa(nombre, capa.nombre);
    capa.ancho = entero(nodo.attribute("width").as_string(), donde, "width");
    capa.alto = entero(nodo.attribute("height").as_string(), donde, "height");
    const pugi::xml_node datos = nodo.child("data");
    capa.codificacion = datos.attribute("encoding").as_string();
    capa.compresion = datos.attribute("compression").as_string();
    // Tiles inside a <chunk> are not direct children of <data>, so the loop below does not reach
    // them; this flag tells that the data is split.
    capa.trozos = static_cast<bool>(datos.child("chunk"));
    if (capa.codificacion.empty()) {
      for (const pugi::xml_node baldosa : datos.children("tile")) {
        // Here a missing attribute means 0, an empty cell, where a missing width or height is an
        // error.
        const long long gid = entero(baldosa.attribute("gid").as_string("0"), donde, _("a tile's gid"));
        // Checked before the cast, which would cut 4294967296 down to 0.
        if (gid < 0 || gid > 0xffffffffLL) throw Fallo{donde, _("a tile's gid is out of range")};
        capa.celdas.poner(static_cast<std::uint32_t>(gid));
      }
    } else {
      capa.texto = datos.child_value();  // NUL-ended in the parsed bytes
    }
    mapa.capas.push_back(std::move(capa));
  }
}

}  // namespace

// Reads the map's size, then its tilesets in document order, then its layers. `bytes` is
// overwritten by the parsing.
void leerTmx(Lectura& lectura, const std::string& nombre, std::string& bytes, MapaLeido& mapa, std::size_t igualesFuera) {
  const pugi::xml_document documento = analizarXml(nombre, bytes, igualesFuera);
  const pugi::xml_node raiz = documento.child("map");
  if (!raiz) throw Fallo{nombre, _("no <map> element: not a TMX map")};
  mapa.ancho = entero(raiz.attribute("width").as_string(), nombre, _("the map's width"));
  mapa.alto = entero(raiz.attribute("height").as_string(), nombre, _("the map's height"));
  mapa.infinito = raiz.attribute("infinite").as_int() != 0;
  for (const pugi::xml_node nodo : raiz.children("tileset")) {
    ConjuntoLeido conjunto;
    // The first gid belongs to the map's reference, not to the tileset, so it is taken here for
    // both kinds; conjuntoXml does not touch it. A missing firstgid reaches primerGid as 0.
    conjunto.primerGid = primerGid(nodo.attribute("firstgid").as_llong(), nombre);
    const std::string fuente = nodo.attribute("source").as_string();
    if (fuente.empty()) {
      conjuntoXml(nodo, conjunto, nombre);
    } else {
      lectura.conjuntoAparte(junto(nombre, fuente), conjunto);
    }
    mapa.conjuntos.push_back(std::move(conjunto));
  }
  capasXml(raiz, mapa, nombre);
}

// Reads a tileset that is a file's root element, through the same conjuntoXml as one embedded in a
// map.
void conjuntoTsx(const std::string& nombre, std::string& bytes, ConjuntoLeido& conjunto) {
  const pugi::xml_document documento = analizarXml(nombre, bytes);
  const pugi::xml_node raiz = documento.child("tileset");
  if (!raiz) throw Fallo{nombre, _("no <tileset> element: not a TSX tileset")};
  conjuntoXml(raiz, conjunto, nombre);
}
