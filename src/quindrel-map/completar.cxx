// The shell's completion, answered from the command's own CLI11 tree, so
// that it follows the locale and the options as they are.
#include "ordenes.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

bool empiezaPor(const std::string& palabra, const std::string& inicio) { return palabra.compare(0, inicio.size(), inicio) == 0; }

// The option of `app` a word names ("--format", "--format=x", "-o"), or none.
const CLI::Option* opcionDe(const CLI::App& app, const std::string& palabra) {
  if (palabra.size() < 2 || palabra[0] != '-') return nullptr;
  const std::string nombre = palabra.substr(0, palabra.find('='));
  for (const CLI::Option* opcion : app.get_options()) {
    if (opcion->get_positional()) continue;
    for (const std::string& largo : opcion->get_lnames())
      if (nombre == "--" + largo) return opcion;
    for (const std::string& corto : opcion->get_snames())
      if (nombre == "-" + corto) return opcion;
  }
  return nullptr;
}

bool tomaValor(const CLI::Option* opcion) { return opcion && opcion->get_type_size() != 0; }

// What the shell lists when no words of ours come next.
enum class Nombres { ninguno, archivos, carpetas };

Nombres nombresPara(const CLI::Option* opcion) {
  const std::string tipo = opcion->get_type_name();
  if (tipo == "FOLDER") return Nombres::carpetas;
  return tipo == "FILE" || tipo == "PATH" ? Nombres::archivos : Nombres::ninguno;
}

struct Respuesta {
  Nombres nombres = Nombres::ninguno;
  std::vector<std::pair<std::string, std::string>> candidatos;  // word, description
};

// The positionals among `palabras` of the subcommand `sub`, and the option
// whose value the word after them would be, if any.
struct Leidas {
  std::vector<std::string> posicionales;
  const CLI::Option* valorDe = nullptr;
  bool finDeOpciones = false;
};
Leidas leer(const CLI::App& sub, std::vector<std::string>::const_iterator desde,
            std::vector<std::string>::const_iterator hasta, Leidas leidas = {}) {
  for (auto palabra = desde; palabra != hasta; ++palabra) {
    const CLI::Option* opcion = leidas.finDeOpciones ? nullptr : opcionDe(sub, *palabra);
    if (*palabra == "--" && !leidas.finDeOpciones) {
      leidas.finDeOpciones = true;
    } else if (leidas.valorDe) {
      leidas.valorDe = nullptr;
    } else if (tomaValor(opcion) && palabra->find('=') == std::string::npos) {
      leidas.valorDe = opcion;
    } else if (!opcion &&
               (leidas.finDeOpciones || palabra->empty() || (*palabra)[0] != '-' || *palabra == "-")) {
      leidas.posicionales.push_back(*palabra);
    }
  }
  return leidas;
}

// The options of `app`, each by the names a user types, that begin as `actual`.
void opciones(const CLI::App& app, const std::string& actual, Respuesta& r) {
  for (const CLI::Option* opcion : app.get_options()) {
    if (opcion->get_positional() || opcion->get_group().empty()) continue;
    std::vector<std::string> nombres;
    for (const std::string& largo : opcion->get_lnames()) nombres.push_back("--" + largo);
    for (const std::string& corto : opcion->get_snames()) nombres.push_back("-" + corto);
    for (const std::string& nombre : nombres)
      if (empiezaPor(nombre, actual)) r.candidatos.emplace_back(nombre, opcion->get_description());
  }
}

Respuesta responder(const std::vector<Orden>& ordenes, const CLI::App& app, const std::vector<std::string>& palabras,
                    std::size_t cursor) {
  Respuesta r;
  const std::string actual = cursor < palabras.size() ? palabras[cursor] : "";
  const std::vector<std::string> antes(palabras.begin(), palabras.begin() + std::min(cursor, palabras.size()));
  const auto orden = std::find_if(ordenes.begin(), ordenes.end(), [&](const Orden& o) {
    return std::find(antes.begin(), antes.end(), o.app->get_name()) != antes.end();
  });
  if (orden == ordenes.end()) {
    for (const Orden& o : ordenes)
      if (empiezaPor(o.app->get_name(), actual)) r.candidatos.emplace_back(o.app->get_name(), o.app->get_description());
    if (empiezaPor(actual, "-")) opciones(app, actual, r);
    return r;
  }
  // The subcommand's words so far: its positionals, and whether the word
  // under the cursor is an option's value.
  const CLI::App& sub = *orden->app;
  const Leidas leidas = leer(sub, std::find(antes.begin(), antes.end(), sub.get_name()) + 1, antes.end());
  const std::vector<std::string>& posicionales = leidas.posicionales;
  const CLI::Option* valorDe = leidas.valorDe;
  const bool finDeOpciones = leidas.finDeOpciones;
  // The lists of values look at every positional, those after the cursor too
  // (import --layer ... MAP); the word being typed is not yet one of them.
  Leidas todas = leidas;
  const CLI::Option* opcionActual = finDeOpciones || valorDe ? nullptr : opcionDe(sub, actual);
  todas.valorDe = tomaValor(opcionActual) && actual.find('=') == std::string::npos ? opcionActual : nullptr;
  if (cursor < palabras.size()) todas = leer(sub, palabras.begin() + cursor + 1, palabras.end(), todas);
  // The words of a list of values that begin as the word typed.
  const auto ofrecer = [&](const auto& valores) {
    for (const std::string& valor : valores->second(todas.posicionales))
      if (empiezaPor(valor, actual)) r.candidatos.emplace_back(valor, "");
    return r;
  };
  if (valorDe) {
    // By its long name; merge's -L has only a short one.
    const std::string nombre =
        valorDe->get_lnames().empty() ? "-" + valorDe->get_snames().front() : "--" + valorDe->get_lnames().front();
    const auto valores = orden->valores.find(nombre);
    if (valores != orden->valores.end()) return ofrecer(valores);
    r.nombres = nombresPara(valorDe);
    return r;
  }
  if (!finDeOpciones && empiezaPor(actual, "-")) {
    opciones(sub, actual, r);
    return r;
  }
  // A positional that takes one of a list of words (tiled's ACTION), by its name.
  const std::vector<const CLI::Option*> lugares = sub.get_options([](const CLI::Option* o) { return o->get_positional(); });
  if (posicionales.size() < lugares.size()) {
    const auto valores = orden->valores.find(lugares[posicionales.size()]->get_name(true, false));
    if (valores != orden->valores.end()) return ofrecer(valores);
  }
  r.nombres = Nombres::archivos;
  return r;
}

}  // namespace

int completar(const std::vector<Orden>& ordenes, const CLI::App& app, std::vector<std::string> palabras) {
  std::size_t cursor = palabras.empty() ? 0 : palabras.size() - 1;
  if (palabras.size() >= 2 && palabras[0] == "--at") {
    cursor = std::strtoul(palabras[1].c_str(), nullptr, 10);
    palabras.erase(palabras.begin(), palabras.begin() + 2);
  }
  const Respuesta r = responder(ordenes, app, palabras, cursor);
  const char* const cabeza[] = {"palabras\n", "archivos\n", "carpetas\n"};
  std::string texto = cabeza[static_cast<int>(r.nombres)];
  for (const auto& [palabra, descripcion] : r.candidatos) {
    texto += palabra;
    // A description on one line, with no tab to split it.
    std::string una = descripcion;
    std::replace_if(una.begin(), una.end(), [](char c) { return c == '\t' || c == '\n'; }, ' ');
    if (!una.empty()) texto += "\t" + una;
    texto += "\n";
  }
  std::fputs(texto.c_str(), stdout);
  return 0;
}
