// Reading Tiled's maps and tilesets: XML through pugixml, JSON through
// nlohmann's parser, within the bound on Tiled files. A TMJ map is parsed
// as it is read; a TMX map's layer data is read from the file a layer at a
// time, the rest parsed whole.
#include "comun/entrada.h"
#include "comun/salida.h"
#include "leido.h"

#include <nlohmann/json.hpp>
#include <pugixml.hpp>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <cstdio>
#include <map>
#include <random>
#include <string_view>

namespace {

using nlohmann::json;

long long entero(const std::string& texto, const std::string& donde, const std::string& que) {
  std::size_t usados = 0;
  long long valor = 0;
  try {
    valor = std::stoll(texto, &usados, 10);
  } catch (const std::exception&) {
    usados = 0;
  }
  if (usados == 0 || usados != texto.size()) throw Fallo{donde, formato(_("%s is not a whole number"), {que})};
  return valor;
}

long long enteroJson(const json& objeto, const char* clave, const std::string& donde) {
  const auto valor = objeto.find(clave);
  if (valor == objeto.end()) return 0;
  // Tiled reads 6.0 as 6, as JSON numbers are.
  const double real = valor->is_number_float() ? valor->get<double>() : 0.5;
  if (valor->is_number_float() && real == static_cast<double>(static_cast<long long>(real)) && std::abs(real) < 1e15) {
    return static_cast<long long>(real);
  }
  if (!valor->is_number_integer()) throw Fallo{donde, formato(_("\"%s\" is not a whole number"), {clave})};
  return valor->get<long long>();
}

std::string textoJson(const json& objeto, const char* clave, const std::string& donde) {
  const auto valor = objeto.find(clave);
  if (valor == objeto.end() || valor->is_null()) return "";
  if (!valor->is_string()) throw Fallo{donde, formato(_("\"%s\" is not a string"), {clave})};
  return valor->get<std::string>();
}

bool esXml(const std::string& bytes) {
  // A UTF-8 byte-order mark, as some editors save, comes before the text.
  const std::size_t primero = bytes.find_first_not_of(" \t\r\n", bytes.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0);
  return primero != std::string::npos && bytes[primero] == '<';
}

// A name that says its kind is read as that kind, so that a .tmx holding
// no XML is told as bad XML; only a name that says none (standard input, a
// name with no extension or another) is told by its first byte.
bool comoXml(const std::string& nombre, const std::string& bytes) {
  const std::string final = extension(nombre);
  if (final == ".tmx" || final == ".tsx" || final == ".xml") return true;
  if (final == ".tmj" || final == ".tsj" || final == ".json") return false;
  return esXml(bytes);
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

pugi::xml_document analizarXml(const std::string& nombre, std::string& bytes, std::size_t igualesFuera = 0) {
  if (static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '<')) > maximoElementos) {
    throw Fallo{nombre, formato(_("holds more than %s XML elements, more than any map of this command's"),
                                {cifras(maximoElementos)})};
  }
  if (static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '=')) + igualesFuera > maximoAtributos) {
    throw Fallo{nombre, formato(_("holds more than %s XML attributes, more than any map of this command's"),
                                {cifras(maximoAtributos)})};
  }
  pugi::xml_document documento;
  const pugi::xml_parse_result resultado =
      documento.load_buffer_inplace(bytes.data(), bytes.size(), pugi::parse_default | pugi::parse_doctype);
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

// JSON is parsed into a document, but the cells of a layer's data, which
// can be millions, go into compact lists: in the document each list is a
// binary value, which JSON text cannot hold, whose subtype is its place in
// `listas`. A value in the document takes tens of bytes, many times the two
// of "[]": outside the data lists, no more values are taken than any Tiled
// map of this command's holds, nor nested deeper. The events of the
// library's parser go through here to the document.
constexpr std::size_t maximoValores = 1000000;
constexpr int maximoAnidado = 200;

// Builds a document from the parser's events, as the library's own builder
// does: a value goes into the array or object it stands in, a repeated key
// taking the last value; an error is thrown as the parser reports it.
struct Documento {
  json& raiz;
  std::vector<json*> abiertos;  // the arrays and objects being filled, innermost last
  json* miembro = nullptr;      // the object member the last key named

  template <class Valor>
  json* poner(Valor&& valor) {
    if (abiertos.empty()) return &(raiz = json(std::forward<Valor>(valor)));
    json& dentro = *abiertos.back();
    if (dentro.is_array()) {
      dentro.emplace_back(std::forward<Valor>(valor));
      return &dentro.back();
    }
    *miembro = json(std::forward<Valor>(valor));
    return miembro;
  }
  template <class Valor>
  bool valor(Valor&& v) {
    poner(std::forward<Valor>(v));
    return true;
  }
  bool abrir(json::value_t tipo) {
    abiertos.push_back(poner(tipo));
    return true;
  }
  bool clave(const std::string& k) {
    miembro = &(*abiertos.back())[k];
    return true;
  }
  bool cerrar() {
    abiertos.pop_back();
    return true;
  }
};

struct Recogida {
  Documento documento;
  const std::string& nombre;
  std::vector<ListaDeGids>& listas;
  std::size_t tamano;  // of the text
  bool trasData = false;
  bool enDatos = false;
  int hondo = 0;
  std::size_t valores = 0;

  // Every value but a data list's cells; false when it is one of those.
  bool otroValor() {
    if (enDatos) throw Fallo{nombre, _("a layer's \"data\" list holds something that is no tile number")};
    if (++valores > maximoValores) {
      throw Fallo{nombre, formato(_("holds more than %s JSON values outside layer data, more than any map of this "
                                    "command's"),
                                  {cifras(maximoValores)})};
    }
    trasData = false;
    return true;
  }
  bool entrar() {
    if (++hondo > maximoAnidado) {
      throw Fallo{nombre, formato(_("holds JSON nested more than %s deep"), {std::to_string(maximoAnidado)})};
    }
    return otroValor();
  }

  bool null() { return otroValor() && documento.valor(nullptr); }
  bool boolean(bool v) { return otroValor() && documento.valor(v); }
  bool number_integer(json::number_integer_t v) { return otroValor() && documento.valor(v); }
  bool number_unsigned(json::number_unsigned_t v) {
    if (!enDatos) return otroValor() && documento.valor(v);
    if (v > 0xffffffffu) throw Fallo{nombre, _("a layer's \"data\" list holds a tile number beyond 32 bits")};
    listas.back().poner(static_cast<std::uint32_t>(v));
    return true;
  }
  bool number_float(json::number_float_t v, const std::string&) {
    if (!enDatos) return otroValor() && documento.valor(v);
    // Tiled takes 2.0 for the tile number 2.
    if (!(v >= 0 && v <= 0xffffffffu && v == static_cast<double>(static_cast<std::uint32_t>(v)))) {
      throw Fallo{nombre, _("a layer's \"data\" list holds something that is no tile number")};
    }
    listas.back().poner(static_cast<std::uint32_t>(v));
    return true;
  }
  bool string(std::string& v) { return otroValor() && documento.valor(std::move(v)); }
  bool binary(json::binary_t& v) { return otroValor() && documento.valor(std::move(v)); }
  bool start_object(std::size_t) { return entrar() && documento.abrir(json::value_t::object); }
  bool key(std::string& k) {
    trasData = k == "data";
    return documento.clave(k);
  }
  bool end_object() {
    --hondo;
    return documento.cerrar();
  }
  bool start_array(std::size_t) {
    if (trasData && !enDatos) {
      trasData = false;
      enDatos = true;
      listas.emplace_back();
      // Room for as many cells as the text could hold, taken from the
      // system only as the cells come: the list never moves as it grows.
      if (listas.size() == 1) listas.back().reservar(tamano / 2 + 1);
      return true;
    }
    return entrar() && documento.abrir(json::value_t::array);
  }
  bool end_array() {
    if (!enDatos) {
      --hondo;
      return documento.cerrar();
    }
    enDatos = false;
    return documento.valor(json::binary_t({}, listas.size() - 1));
  }
  [[noreturn]] bool parse_error(std::size_t, const std::string&, const json::exception& error) { throw error; }
};

// A token as the JSON library names it, in the command's words.
const char* piezaJson(const std::string& pieza) {
  static const std::pair<const char*, const char*> piezas[] = {
      {"'[', '{', or a literal", N_("a value")}, {"end of input", N_("the end of the file")},
      {"string literal", N_("a string")},         {"number literal", N_("a number")},
      {"true literal", N_("'true'")},             {"false literal", N_("'false'")},
      {"null literal", N_("'null'")},             {"'['", N_("'['")},
      {"'{'", N_("'{'")},                         {"']'", N_("']'")},
      {"'}'", N_("'}'")},                         {"':'", N_("':'")},
      {"','", N_("','")}};
  for (const auto& [suya, nuestra] : piezas)
    if (pieza == suya) return _(nuestra);
  return _("something that is no JSON");
}

// The library's message, "[json.exception.parse_error.101] parse error at
// line L, column C: syntax error while parsing value - unexpected X;
// expected Y" (or, where the text holds no token at all, what its lexer
// found wrong), told as the line and column and what was expected.
std::string faltaJson(const std::string& texto) {
  unsigned long linea = 0, columna = 0;
  const std::size_t donde = texto.find(" at line ");
  if (donde == std::string::npos || std::sscanf(texto.c_str() + donde, " at line %lu, column %lu", &linea, &columna) != 2)
    return _("the text cannot be read as JSON");
  const std::string lugar = formato(_("line %s, column %s"), {std::to_string(linea), std::to_string(columna)});
  const std::size_t guion = texto.find(" - ");
  const std::string resto = guion == std::string::npos ? "" : texto.substr(guion + 3);
  const std::string inesperado = "unexpected ";
  if (resto.compare(0, inesperado.size(), inesperado) == 0) {
    const std::size_t esperado = resto.find("; expected ");
    const std::string hallado = resto.substr(inesperado.size(), esperado - inesperado.size());
    if (esperado == std::string::npos)
      return formato(_("%s: %s is not allowed here"), {lugar, piezaJson(hallado)});
    return formato(_("%s: expected %s, not %s"), {lugar, piezaJson(resto.substr(esperado + 11)), piezaJson(hallado)});
  }
  // The lexer's faults, by their kind.
  static const std::pair<const char*, const char*> faltas[] = {
      {"invalid string", N_("a string with a control character, a bad escape or no closing quote")},
      {"invalid number", N_("a number that is not written as JSON writes one")},
      {"invalid literal", N_("a word that is not true, false or null")},
      {"invalid comment", N_("a comment, which JSON does not allow")},
      {"invalid BOM", N_("a broken byte-order mark")}};
  for (const auto& [suya, nuestra] : faltas)
    if (resto.compare(0, std::string_view(suya).size(), suya) == 0) return formato("%s: %s", {lugar, _(nuestra)});
  return formato(_("%s: the text cannot be read as JSON"), {lugar});
}

// `entrada` is what the JSON library parses: the text, or two iterators;
// `tamano` is how long the text is.
template <class... Entrada>
json analizarJson(const std::string& nombre, std::size_t tamano, std::vector<ListaDeGids>& listas,
                  Entrada&&... entrada) {
  json raiz;
  Recogida recogida{Documento{raiz, {}}, nombre, listas, tamano};
  try {
    json::sax_parse(std::forward<Entrada>(entrada)..., &recogida);
  } catch (const json::exception& error) {
    throw Fallo{nombre, formato(_("not valid JSON: %s"), {faltaJson(error.what())})};
  }
  return raiz;
}

// A file read a block at a time, for the JSON parser as an input iterator:
// a TMJ map, which may be large, is never held whole.
struct Bloques {
  const std::string& nombre;
  int fd;
  std::vector<char> bloque = std::vector<char>(bloqueDeLectura);
  std::size_t pos = 0, fin = 0;

  void llenar() {
    pos = fin = 0;
    for (;;) {
      const ssize_t n = read(fd, bloque.data(), bloque.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) throw falloDeSistema(nombre, _("cannot read"));
      fin = static_cast<std::size_t>(n);
      return;
    }
  }

  struct Iterador {
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;
    Bloques* bloques;  // none at the end

    bool alFinal() const { return !bloques || bloques->pos == bloques->fin; }
    reference operator*() const { return bloques->bloque[bloques->pos]; }
    Iterador& operator++() {
      if (++bloques->pos == bloques->fin) bloques->llenar();
      return *this;
    }
    bool operator==(const Iterador& otro) const { return alFinal() == otro.alFinal(); }
    bool operator!=(const Iterador& otro) const { return !(*this == otro); }
  };
};

std::string junto(const std::string& mapa, const std::string& fuente) {
  const std::filesystem::path camino(fuente);
  if (camino.is_absolute()) return fuente;
  return (std::filesystem::path(mapa).parent_path() / camino).string();
}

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
  if (!cuantas.empty() && nodo.child("image")) {
    conjunto.baldosas = static_cast<std::uint64_t>(entero(cuantas, donde, "tilecount"));
  }
  for (const pugi::xml_node baldosa : nodo.children("tile")) {
    const long long id = entero(baldosa.attribute("id").as_string(), donde, _("a tile's id"));
    if (id < 0 || id > 0xfffffff) throw Fallo{donde, formato(_("tile id %s is out of range"), {std::to_string(id)})};
    for (const pugi::xml_node propiedad : baldosa.child("properties").children("property")) {
      if (std::string(propiedad.attribute("name").as_string()) == "digito") {
        digitoLeido(conjunto, id, propiedad.attribute("type").as_string(), propiedad.attribute("value").as_string(),
                    donde);
      }
    }
  }
}

void conjuntoJson(const json& objeto, ConjuntoLeido& conjunto, const std::string& donde) {
  if (!objeto.is_object()) throw Fallo{donde, _("a tileset is not a JSON object")};
  conjunto.nombre = textoJson(objeto, "name", donde);
  if (objeto.contains("image")) {
    conjunto.baldosas = static_cast<std::uint64_t>(std::max(0LL, enteroJson(objeto, "tilecount", donde)));
  }
  const auto baldosas = objeto.find("tiles");
  if (baldosas == objeto.end()) return;
  if (!baldosas->is_array()) throw Fallo{donde, _("a tileset's \"tiles\" is not a list")};
  for (const json& baldosa : *baldosas) {
    if (!baldosa.is_object()) throw Fallo{donde, _("a tile is not a JSON object")};
    const long long id = enteroJson(baldosa, "id", donde);
    if (id < 0 || id > 0xfffffff) throw Fallo{donde, formato(_("tile id %s is out of range"), {std::to_string(id)})};
    const auto propiedades = baldosa.find("properties");
    if (propiedades == baldosa.end()) continue;
    if (!propiedades->is_array()) throw Fallo{donde, _("a tile's \"properties\" is not a list")};
    for (const json& propiedad : *propiedades) {
      if (!propiedad.is_object() || textoJson(propiedad, "name", donde) != "digito") continue;
      const auto valor = propiedad.find("value");
      if (textoJson(propiedad, "type", donde) != "int" || valor == propiedad.end() || !valor->is_number_integer()) {
        throw Fallo{donde, formato(_("tile %s: property \"digito\" is not an int"), {std::to_string(id)})};
      }
      conjunto.digitos[static_cast<std::uint32_t>(id)] = valor->get<long long>();
    }
  }
}

// The Tiled files of one reading of a map together are read within the
// bound on one: a map naming one large tileset many times reads it once.
std::uint64_t leidosTiled = 0;
std::map<std::pair<dev_t, ino_t>, ConjuntoLeido> conjuntosLeidos;

// Counts `tamano` bytes of `nombre` against the bound, and returns it.
std::uint64_t dentroDelLimite(const std::string& nombre, std::uint64_t tamano) {
  if (leidosTiled + tamano > maximoTiled) {
    throw Fallo{nombre, formato(_("with the Tiled files read before it, more than %s MiB, the most this command "
                                  "reads in one run"),
                                {std::to_string(maximoTiled >> 20)})};
  }
  leidosTiled += tamano;
  return tamano;
}

// A tileset in a file of its own, either kind; each file is read once.
void conjuntoAparte(const std::string& nombre, ConjuntoLeido& conjunto) {
  std::uint64_t tamano = 0;
  const Cerrar archivo{abrirEntrada(nombre, maximoTiled, &tamano)};
  struct stat datos {};
  if (fstat(archivo.fd, &datos) != 0) throw falloDeSistema(nombre, _("cannot read"));
  const auto clave = std::make_pair(datos.st_dev, datos.st_ino);
  const auto leido = conjuntosLeidos.find(clave);
  if (leido != conjuntosLeidos.end()) {
    const std::uint32_t primero = conjunto.primerGid;
    conjunto = leido->second;
    conjunto.primerGid = primero;
    return;
  }
  std::string bytes = leerHasta(nombre, archivo.fd, dentroDelLimite(nombre, tamano));
  if (comoXml(nombre, bytes)) {
    const pugi::xml_document documento = analizarXml(nombre, bytes);
    const pugi::xml_node raiz = documento.child("tileset");
    if (!raiz) throw Fallo{nombre, _("no <tileset> element: not a TSX tileset")};
    conjuntoXml(raiz, conjunto, nombre);
  } else {
    std::vector<ListaDeGids> listas;
    conjuntoJson(analizarJson(nombre, bytes.size(), listas, bytes), conjunto, nombre);
  }
  conjuntosLeidos[clave] = conjunto;
}

std::uint32_t primerGid(long long valor, const std::string& donde) {
  if (valor < 1 || valor > 0xfffffff) throw Fallo{donde, _("a tileset's firstgid is missing or out of range")};
  return static_cast<std::uint32_t>(valor);
}

// Groups of layers are opened as deep as Tiled's users nest them, and no
// deeper: a file of nothing but nested groups must not exhaust the stack.
constexpr int gruposAnidados = 64;

void demasiadoHondo(int hondo, const std::string& nombre) {
  if (hondo > gruposAnidados) {
    throw Fallo{nombre, formato(_("has layer groups nested more than %s deep"), {std::to_string(gruposAnidados)})};
  }
}

// A layer's or group's name as a part of a path through groups: "/" and
// "\\" escaped with a backslash.
std::string parteDeRuta(const std::string& nombre) {
  std::string parte;
  for (const char c : nombre) {
    if (c == '/' || c == '\\') parte += '\\';
    parte += c;
  }
  return parte;
}

void capasXml(const pugi::xml_node padre, MapaLeido& mapa, const std::string& nombre, int hondo = 0,
              const std::string& grupos = "") {
  demasiadoHondo(hondo, nombre);
  for (const pugi::xml_node nodo : padre.children()) {
    if (std::string(nodo.name()) == "group") {
      capasXml(nodo, mapa, nombre, hondo + 1, grupos + parteDeRuta(nodo.attribute("name").as_string()) + "/");
    }
    if (std::string(nodo.name()) != "layer") continue;
    CapaLeida capa;
    capa.nombre = nodo.attribute("name").as_string();
    capa.ruta = grupos + parteDeRuta(capa.nombre);
    const std::string donde = lugarDeCapa(nombre, capa.nombre);
    capa.ancho = entero(nodo.attribute("width").as_string(), donde, "width");
    capa.alto = entero(nodo.attribute("height").as_string(), donde, "height");
    const pugi::xml_node datos = nodo.child("data");
    capa.codificacion = datos.attribute("encoding").as_string();
    capa.compresion = datos.attribute("compression").as_string();
    capa.trozos = static_cast<bool>(datos.child("chunk"));
    if (capa.codificacion.empty()) {
      for (const pugi::xml_node baldosa : datos.children("tile")) {
        const long long gid = entero(baldosa.attribute("gid").as_string("0"), donde, _("a tile's gid"));
        if (gid < 0 || gid > 0xffffffffLL) throw Fallo{donde, _("a tile's gid is out of range")};
        capa.celdas.poner(static_cast<std::uint32_t>(gid));
      }
    } else {
      capa.texto = datos.child_value();  // NUL-ended in the parsed bytes
    }
    mapa.capas.push_back(std::move(capa));
  }
}

// The layers' data texts stay in `bytes`, parsed in place.
void leerTmx(const std::string& nombre, std::string& bytes, MapaLeido& mapa, std::size_t igualesFuera = 0) {
  const pugi::xml_document documento = analizarXml(nombre, bytes, igualesFuera);
  const pugi::xml_node raiz = documento.child("map");
  if (!raiz) throw Fallo{nombre, _("no <map> element: not a TMX map")};
  mapa.ancho = entero(raiz.attribute("width").as_string(), nombre, _("the map's width"));
  mapa.alto = entero(raiz.attribute("height").as_string(), nombre, _("the map's height"));
  mapa.infinito = raiz.attribute("infinite").as_int() != 0;
  for (const pugi::xml_node nodo : raiz.children("tileset")) {
    ConjuntoLeido conjunto;
    conjunto.primerGid = primerGid(nodo.attribute("firstgid").as_llong(), nombre);
    const std::string fuente = nodo.attribute("source").as_string();
    if (fuente.empty()) {
      conjuntoXml(nodo, conjunto, nombre);
    } else {
      conjuntoAparte(junto(nombre, fuente), conjunto);
    }
    mapa.conjuntos.push_back(std::move(conjunto));
  }
  capasXml(raiz, mapa, nombre);
}

void capasJson(const json& lista, MapaLeido& mapa, const std::string& nombre,
               std::vector<ListaDeGids>& listas, int hondo = 0, const std::string& grupos = "") {
  demasiadoHondo(hondo, nombre);
  if (!lista.is_array()) throw Fallo{nombre, _("\"layers\" is not a list")};
  for (const json& objeto : lista) {
    if (!objeto.is_object()) throw Fallo{nombre, _("a layer is not a JSON object")};
    const std::string tipo = textoJson(objeto, "type", nombre);
    if (tipo == "group" && objeto.contains("layers")) {
      capasJson(objeto["layers"], mapa, nombre, listas, hondo + 1,
                grupos + parteDeRuta(textoJson(objeto, "name", nombre)) + "/");
    }
    if (tipo != "tilelayer") continue;
    CapaLeida capa;
    capa.nombre = textoJson(objeto, "name", nombre);
    capa.ruta = grupos + parteDeRuta(capa.nombre);
    const std::string donde = lugarDeCapa(nombre, capa.nombre);
    capa.ancho = enteroJson(objeto, "width", donde);
    capa.alto = enteroJson(objeto, "height", donde);
    capa.codificacion = textoJson(objeto, "encoding", donde);
    capa.compresion = textoJson(objeto, "compression", donde);
    capa.trozos = objeto.contains("chunks");
    const auto datos = objeto.find("data");
    if (datos != objeto.end() && datos->is_binary()) {
      capa.celdas = std::move(listas.at(datos->get_binary().subtype()));
      if (capa.codificacion.empty()) capa.codificacion = "csv";
    } else if (datos != objeto.end() && datos->is_string()) {
      mapa.textos.push_back(datos->get<std::string>());
      capa.texto = mapa.textos.back();
    } else if (!capa.trozos) {
      throw Fallo{donde, _("\"data\" is neither a list of tiles nor a string")};
    }
    mapa.capas.push_back(std::move(capa));
  }
}

MapaLeido leerTmj(const std::string& nombre, int fd, std::uint64_t tamano) {
  std::vector<ListaDeGids> listas;
  Bloques bloques{nombre, fd};
  bloques.llenar();
  const json raiz = analizarJson(nombre, static_cast<std::size_t>(tamano), listas, Bloques::Iterador{&bloques},
                                 Bloques::Iterador{nullptr});
  if (!raiz.is_object() || textoJson(raiz, "type", nombre) != "map") {
    throw Fallo{nombre, _("not a TMJ map: no \"type\": \"map\"")};
  }
  MapaLeido mapa;
  mapa.ancho = enteroJson(raiz, "width", nombre);
  mapa.alto = enteroJson(raiz, "height", nombre);
  const auto infinito = raiz.find("infinite");
  mapa.infinito = infinito != raiz.end() && infinito->is_boolean() && infinito->get<bool>();
  const auto conjuntos = raiz.find("tilesets");
  if (conjuntos != raiz.end()) {
    if (!conjuntos->is_array()) throw Fallo{nombre, _("\"tilesets\" is not a list")};
    for (const json& objeto : *conjuntos) {
      if (!objeto.is_object()) throw Fallo{nombre, _("a tileset is not a JSON object")};
      ConjuntoLeido conjunto;
      conjunto.primerGid = primerGid(enteroJson(objeto, "firstgid", nombre), nombre);
      const std::string fuente = textoJson(objeto, "source", nombre);
      if (fuente.empty()) {
        conjuntoJson(objeto, conjunto, nombre);
      } else {
        conjuntoAparte(junto(nombre, fuente), conjunto);
      }
      mapa.conjuntos.push_back(std::move(conjunto));
    }
  }
  const auto capas = raiz.find("layers");
  if (capas != raiz.end()) capasJson(*capas, mapa, nombre, listas);
  return mapa;
}

}  // namespace

// A TMX map's text with the text of its <data> elements left in the file,
// where it is only text (no markup, no entity, as Tiled writes it): a layer
// of millions of cells is then read from the file a piece at a time, and
// never held as base64. A mark of this run's own takes each text's place;
// the file is read again whole if a mark is found anywhere but as a tile
// layer's data, or not found.
struct SinDatos {
  std::string texto;
  std::string marca;  // mark k is marca, k, '@'
  std::vector<std::pair<std::uint64_t, std::uint64_t>> tramos;
  // '=' in the texts left out, which the bound on attributes counts.
  std::size_t iguales = 0, igualesFuera = 0;
};

std::string leerTramo(const std::string& nombre, int fd, std::uint64_t desde, std::uint64_t hasta) {
  std::string bytes(static_cast<std::size_t>(hasta - desde), '\0');
  for (std::size_t hecho = 0; hecho < bytes.size();) {
    const ssize_t n = pread(fd, bytes.data() + hecho, bytes.size() - hecho, static_cast<off_t>(desde + hecho));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw falloDeSistema(nombre, n < 0 ? _("cannot read") : _("changed while it was being read"));
    hecho += static_cast<std::size_t>(n);
  }
  return bytes;
}

bool finDeNombre(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '>' || c == '/'; }

SinDatos leerSinDatos(const std::string& nombre, int fd) {
  SinDatos r;
  std::random_device azar;
  char nonce[32];
  std::snprintf(nonce, sizeof nonce, "%08x%08x", azar(), azar());
  r.marca = std::string("@quindrel-") + nonce + "-";
  std::string ventana;          // bytes read and not yet decided on
  std::uint64_t base = 0;       // where in the file ventana begins
  std::uint64_t contenido = 0;  // where the data text under way began
  bool dentro = false;          // in a data element's text
  bool fin = false;
  std::vector<char> bloque(bloqueDeLectura);
  for (;;) {
    std::size_t pos = 0;
    for (;;) {
      if (!dentro) {
        const std::size_t abre = ventana.find("<data", pos);
        if (abre == std::string::npos || abre + 5 >= ventana.size()) {
          // What may begin "<data" waits for the next bytes.
          const std::size_t queda = abre != std::string::npos ? abre : ventana.size() > 5 ? ventana.size() - 5 : 0;
          r.texto.append(ventana, pos, std::max(queda, pos) - pos);
          pos = std::max(queda, pos);
          break;
        }
        if (!finDeNombre(ventana[abre + 5])) {
          r.texto.append(ventana, pos, abre + 5 - pos);
          pos = abre + 5;
          continue;
        }
        char comilla = 0;
        std::size_t cierra = abre + 5;
        for (; cierra < ventana.size(); ++cierra) {
          const char c = ventana[cierra];
          if (comilla) {
            if (c == comilla) comilla = 0;
          } else if (c == '"' || c == '\'') {
            comilla = c;
          } else if (c == '>') {
            break;
          }
        }
        if (cierra == ventana.size()) {
          r.texto.append(ventana, pos, abre - pos);
          pos = abre;
          break;
        }
        r.texto.append(ventana, pos, cierra + 1 - pos);
        pos = cierra + 1;
        if (ventana[cierra - 1] != '/') {
          dentro = true;
          contenido = base + pos;
        }
      } else {
        // The parser stops at a NUL: text holding one stays.
        const std::size_t marca = ventana.find_first_of(std::string_view("<&\0", 3), pos);
        if (marca == std::string::npos) {
          r.iguales += static_cast<std::size_t>(std::count(ventana.begin() + static_cast<std::ptrdiff_t>(pos), ventana.end(), '='));
          pos = ventana.size();  // still in the file, if it is needed
          break;
        }
        r.iguales += static_cast<std::size_t>(std::count(ventana.begin() + static_cast<std::ptrdiff_t>(pos),
                                                         ventana.begin() + static_cast<std::ptrdiff_t>(marca), '='));
        const bool cierre = ventana.compare(marca, 6, "</data") == 0;
        if (ventana[marca] == '<' && marca + 6 >= ventana.size() && !fin) {
          pos = marca;
          break;
        }
        // A text shorter than its mark stays: the text parsed is never
        // longer than the file.
        if (ventana[marca] == '<' && cierre && marca + 6 < ventana.size() && finDeNombre(ventana[marca + 6]) &&
            base + marca - contenido >= 64) {
          r.texto += r.marca + std::to_string(r.tramos.size()) + "@";
          r.tramos.emplace_back(contenido, base + marca);
          r.igualesFuera += r.iguales;
        } else {
          r.texto += leerTramo(nombre, fd, contenido, base + marca);
        }
        r.iguales = 0;
        dentro = false;
        pos = marca;
      }
    }
    ventana.erase(0, pos);
    base += pos;
    if (fin) break;
    const ssize_t n = read(fd, bloque.data(), bloque.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw falloDeSistema(nombre, _("cannot read"));
    if (n == 0) {
      fin = true;
    } else {
      ventana.append(bloque.data(), static_cast<std::size_t>(n));
    }
  }
  // A text never closed is kept as it is, for the parser to tell.
  if (dentro) r.texto += leerTramo(nombre, fd, contenido, base + ventana.size());
  r.texto += ventana;
  return r;
}

// Points each tile layer whose data is a mark at its text in the file;
// false if the marks are not exactly the tile layers' data.
bool datosEnArchivo(MapaLeido& mapa, const SinDatos& sin, int fd) {
  std::vector<bool> usados(sin.tramos.size(), false);
  std::shared_ptr<const int> archivo;
  std::size_t halladas = 0;
  for (CapaLeida& capa : mapa.capas) {
    if (capa.texto.find(sin.marca) == std::string_view::npos) continue;
    const std::string_view numero = capa.texto.substr(sin.marca.size());
    std::size_t k = 0;
    if (capa.texto.rfind(sin.marca, 0) != 0 || numero.size() < 2 || numero.back() != '@') return false;
    for (const char c : numero.substr(0, numero.size() - 1)) {
      if (c < '0' || c > '9' || k > sin.tramos.size()) return false;
      k = k * 10 + static_cast<std::size_t>(c - '0');
    }
    if (k >= sin.tramos.size() || usados[k]) return false;
    usados[k] = true;
    ++halladas;
    if (!archivo) {
      const int copia = dup(fd);
      if (copia < 0) throw falloDeSistema("import", _("cannot keep the map open"));
      archivo = std::shared_ptr<const int>(new int(copia), [](const int* d) {
        close(*d);
        delete d;
      });
    }
    capa.archivo = archivo;
    capa.desde = sin.tramos[k].first;
    capa.hasta = sin.tramos[k].second;
    capa.texto = {};
  }
  return halladas == sin.tramos.size();
}

MapaLeido leerTiled(const std::string& nombre) {
  leidosTiled = 0;
  conjuntosLeidos.clear();
  std::uint64_t tamano = 0;
  const Cerrar archivo{abrirEntrada(nombre, maximoTiled, &tamano)};
  dentroDelLimite(nombre, tamano);
  // A TMJ map is parsed as it is read.
  std::string cabeza(std::min<std::uint64_t>(tamano, 4096), '\0');
  const ssize_t vistos = pread(archivo.fd, cabeza.data(), cabeza.size(), 0);
  if (vistos < 0) throw falloDeSistema(nombre, _("cannot read"));
  cabeza.resize(static_cast<std::size_t>(vistos));
  const bool blanca = cabeza.find_first_not_of(" \t\r\n") == std::string::npos;
  if (!comoXml(nombre, cabeza)) return leerTmj(nombre, archivo.fd, tamano);
  if (!blanca) {
    SinDatos sin = leerSinDatos(nombre, archivo.fd);
    if (!sin.tramos.empty()) {
      // Any fault is told as the whole text tells it, where it is in the file.
      try {
        MapaLeido mapa;
        mapa.textos.push_back(std::move(sin.texto));
        leerTmx(nombre, mapa.textos.back(), mapa, sin.igualesFuera);
        if (datosEnArchivo(mapa, sin, archivo.fd)) return mapa;
      } catch (const Fallo&) {
      }
    } else if (esXml(sin.texto)) {
      MapaLeido mapa;
      mapa.textos.push_back(std::move(sin.texto));
      leerTmx(nombre, mapa.textos.back(), mapa);
      return mapa;
    }
    leidosTiled = tamano;
    conjuntosLeidos.clear();
    if (lseek(archivo.fd, 0, SEEK_SET) != 0) throw falloDeSistema(nombre, _("cannot read"));
  }
  MapaLeido mapa;
  mapa.textos.push_back(leerHasta(nombre, archivo.fd, tamano));
  leerTmx(nombre, mapa.textos.back(), mapa);
  return mapa;
}
