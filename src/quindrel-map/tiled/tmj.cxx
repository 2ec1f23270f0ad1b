// TMJ maps and TSJ tilesets, through nlohmann's JSON parser: a map is
// parsed as it is read, its layers' cells kept in compact lists.
#include "lectura.h"

#include "comun/entrada.h"
#include "comun/fallo.h"

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <string_view>

namespace {

using nlohmann::json;

long long enteroJson(const json& objeto, const char* clave, const std::string& donde) {
  const auto valor = objeto.find(clave);
  if (valor == objeto.end()) return 0;
  // Tiled reads 6.0 as 6, as JSON numbers are.
  const double real = valor->is_number_float() ? valor->get<double>() : 0.5;
  // The range first: a double past long long's is no value to convert.
  if (valor->is_number_float() && std::abs(real) < 1e15 && real == static_cast<double>(static_cast<long long>(real))) {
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

}  // namespace

MapaLeido leerTmj(Lectura& lectura, const std::string& nombre, int fd, std::uint64_t tamano) {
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
        lectura.conjuntoAparte(junto(nombre, fuente), conjunto);
      }
      mapa.conjuntos.push_back(std::move(conjunto));
    }
  }
  const auto capas = raiz.find("layers");
  if (capas != raiz.end()) capasJson(*capas, mapa, nombre, listas);
  return mapa;
}

void conjuntoTsj(const std::string& nombre, const std::string& bytes, ConjuntoLeido& conjunto) {
  std::vector<ListaDeGids> listas;
  conjuntoJson(analizarJson(nombre, bytes.size(), listas, bytes), conjunto, nombre);
}
