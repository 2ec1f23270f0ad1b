// quindrel-map: draws, checks and converts the map files of the editor.
// Usage errors, like every other error, are one line naming the word at
// fault, and exit status 2. Each subcommand lives in the file named as it.
#include "ayuda.h"
#include "ordenes.h"

#include "comun/fallo.h"
#include "comun/version.h"
#include "nucleo/escritura.h"

#include <algorithm>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <new>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// What CLI11 found wrong, said in the command's own words. Options take
// their values as text, read by the subcommands: a value CLI11 cannot
// convert is one given to a switch (--strict=abc), and a mismatch in the
// number of values is a value missing.
Fallo deUso(const CLI::ParseError& error) {
  const std::string texto = error.what();
  if (dynamic_cast<const CLI::ConversionError*>(&error)) {
    const std::string prefijo = "Could not convert: ";
    const bool conValor = texto.compare(0, prefijo.size(), prefijo) == 0;
    const std::string resto = conValor ? texto.substr(prefijo.size()) : texto;
    const std::string opcion = resto.substr(0, resto.find_first_of(": "));
    const std::string::size_type igual = resto.find(" = ");
    const std::string valor = conValor && igual != std::string::npos ? "=" + resto.substr(igual + 3) : "";
    return {opcion + valor, formato(_("takes no value; give %s alone"), {opcion})};
  }
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&error)) {
    return {texto.substr(0, texto.find_first_of(": ")), _("needs a value")};
  }
  return {_("usage"), texto};
}

void sobrante(CLI::App* orden) {
  std::vector<std::string> resto = orden->remaining();
  // "--" ends the options; what follows it was taken as positionals.
  resto.erase(std::remove(resto.begin(), resto.end(), "--"), resto.end());
  if (resto.empty()) return;
  const std::string& palabra = resto.front();
  const bool opcion = palabra.size() > 1 && palabra[0] == '-';
  throw Fallo{palabra, formato(opcion ? _("unknown option for %s; see quindrel-map %s --help")
                                     : _("unexpected argument for %s; see quindrel-map %s --help"),
                              {orden->get_name(), orden->get_name()})};
}

// An option given twice would silently lose one of its values: refused,
// before the options' end ("--"). A short name counts as its long one, and
// an option that takes a list (merge's -L) may be given again: as the
// command's and subcommands' options say.
void repetidas(int argc, char** argv, const CLI::App& app) {
  std::map<std::string, std::string> nombres;
  std::set<std::string> listas;
  std::vector<const CLI::App*> apps = app.get_subcommands([](const CLI::App*) { return true; });
  apps.push_back(&app);
  for (const CLI::App* a : apps) {
    for (const CLI::Option* opcion : a->get_options()) {
      const std::vector<std::string>& largos = opcion->get_lnames();
      for (const std::string& corto : opcion->get_snames()) nombres["-" + corto] = largos.empty() ? "-" + corto : "--" + largos[0];
      if (opcion->get_multi_option_policy() == CLI::MultiOptionPolicy::TakeAll || opcion->get_items_expected_max() > 1) {
        for (const std::string& corto : opcion->get_snames()) listas.insert("-" + corto);
        for (const std::string& largo : largos) listas.insert("--" + largo);
      }
    }
  }
  std::set<std::string> banderas;  // the switches, which take no value
  for (const CLI::App* a : apps) {
    for (const CLI::Option* opcion : a->get_options()) {
      if (opcion->get_expected_max() != 0) continue;
      for (const std::string& corto : opcion->get_snames()) banderas.insert("-" + corto);
      for (const std::string& largo : opcion->get_lnames()) banderas.insert("--" + largo);
    }
  }
  std::set<std::string> vistas;
  for (int i = 1; i < argc; ++i) {
    const std::string palabra = argv[i];
    if (palabra == "--") return;
    if (palabra.size() < 2 || palabra[0] != '-') continue;
    const std::string escrita = palabra[1] == '-' ? palabra.substr(0, palabra.find('=')) : palabra.substr(0, 2);
    // --strict=1 and -q=1 are refused as --strict=abc is (the parser would
    // take 0 or no for "not"), naming the word as given.
    if (palabra.size() > escrita.size() && palabra[escrita.size()] == '=' && banderas.count(escrita)) {
      throw Fallo{palabra, formato(_("takes no value; give %s alone"), {escrita})};
    }
    if (listas.count(escrita)) continue;
    const std::string opcion = nombres.count(escrita) ? nombres.at(escrita) : escrita;
    if (!vistas.insert(opcion).second) throw Fallo{escrita, _("is given twice; give it once")};
  }
}

// A reader of the output that leaves ends the run at once, with 2 and no
// word, whichever subcommand was writing (the safe writer takes its own
// writes' EPIPE instead).
void alIrseElLector(int) { _exit(2); }

// What is written to standard output must have got there; a reader that
// left (where the pipe signal is ignored) ends the run as above.
int salidaEscrita(int estado) {
  errno = 0;
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    if (errno == EPIPE) return 2;
    return decir({_("standard output"), formato(_("cannot write: %s"), {errno ? textoDelError(errno, Lengua::delCatalogo) : _("write error")})});
  }
  return estado;
}

// Each subcommand's set-up, by the name it adds itself under.
struct Preparacion {
  const char* nombre;
  Orden (*preparar)(CLI::App&);
};
constexpr Preparacion preparaciones[] = {
    {"render", prepararRender}, {"check", prepararCheck},     {"export", prepararExport},   {"import", prepararImport},
    {"diff", prepararDiff},     {"merge", prepararMerge},     {"recount", prepararRecount}, {"replace", prepararReplace},
    {"rows", prepararRows},     {"review", prepararReview},   {"tiled", prepararTiled},
};

// The subcommands' names but the last, as a list ("a, b, c"); a sentence
// puts the last after its own "or" or "and".
std::string sinLaUltima() {
  std::string lista;
  for (std::size_t i = 0; i + 1 < std::size(preparaciones); ++i) lista += std::string(i == 0 ? "" : ", ") + preparaciones[i].nombre;
  return lista;
}

// The subcommand the first word names; null when it names none.
const Preparacion* nombrada(const std::string& palabra) {
  const auto es = [&](const Preparacion& p) { return palabra == p.nombre; };
  const auto hallada = std::find_if(std::begin(preparaciones), std::end(preparaciones), es);
  return hallada == std::end(preparaciones) ? nullptr : hallada;
}

}  // namespace

int main(int argc, char** argv) {
  // A command waits for a slow reader as long as it takes, and Ctrl-C ends
  // it at once but for the few calls that put an output in place.
  plazoSinAvanceMs = -1;
  esperaDeSenales = Espera::soloAlConfirmar;
  // Where the pipe signal is ignored, as the caller chose, writes fail with
  // EPIPE instead.
  struct sigaction tubo {};
  if (sigaction(SIGPIPE, nullptr, &tubo) == 0 && tubo.sa_handler == SIG_DFL) {
    tubo.sa_handler = alIrseElLector;
    sigemptyset(&tubo.sa_mask);
    tubo.sa_flags = 0;
    sigaction(SIGPIPE, &tubo, nullptr);
  }

  elegirIdioma();
  CLI::App app{_("Draws, checks and converts the map files of QuindrelMapGenerator."), "quindrel-map"};
  std::vector<Orden> ordenes;
  CLI::App* elegida = nullptr;
  try {
    // Inside the try: CLI11 refuses a group name a catalogue could make.
    traducirAyuda(app);
    app.set_version_flag("-V,--version", std::string("quindrel-map ") + versionDelComando, _("Display program version information and exit"));
    app.allow_extras();
    const char* const ultima = std::end(preparaciones)[-1].nombre;
    const auto desconocida = [&](const std::string& palabra) {
      return Fallo{palabra, formato(_("unknown subcommand; the subcommands are %s and %s"), {sinLaUltima(), ultima})};
    };
    std::vector<std::string> palabras(argv + 1, argv + argc);
    // Asked by the shells' completion scripts; no subcommand users type.
    const bool completando = !palabras.empty() && palabras.front() == "__complete";
    // "help SUB" is "SUB --help", and "help" alone "--help".
    if (!palabras.empty() && palabras.front() == "help") {
      if (palabras.size() > 2) throw Fallo{palabras[2], _("unexpected argument for help, which takes one subcommand")};
      if (palabras.size() == 2 && !nombrada(palabras[1])) throw desconocida(palabras[1]);
      palabras.erase(palabras.begin());
      palabras.push_back("--help");
    }
    // A run sets up only the subcommand it starts with, most of the time
    // it takes to start; the command's help, completion and a mistake need
    // them all.
    const Preparacion* const sola = palabras.empty() ? nullptr : nombrada(palabras.front());
    for (const Preparacion& preparacion : preparaciones) {
      if (!sola || sola == &preparacion) ordenes.push_back(preparacion.preparar(app));
    }
    for (const Orden& orden : ordenes) {
      orden.app->allow_extras()->group(_("Subcommands"));
      orden.app->get_help_ptr()->group(_("Options"));
    }
    app.footer(_("Each subcommand has its own --help. See quindrel-map(1)."));
    if (completando) {
      return salidaEscrita(completar(ordenes, app, std::vector<std::string>(palabras.begin() + 1, palabras.end())));
    }
    std::vector<char*> leidas = {argv[0]};
    for (std::string& p : palabras) leidas.push_back(p.data());
    try {
      repetidas(static_cast<int>(leidas.size()), leidas.data(), app);
      app.parse(static_cast<int>(leidas.size()), leidas.data());
    } catch (const CLI::Success& fin) {
      std::ostringstream texto;
      const int estado = app.exit(fin, texto, texto);
      std::fputs(texto.str().c_str(), stdout);
      return salidaEscrita(estado);
    } catch (const CLI::RequiredError& error) {
      // The values are taken by now: what a subcommand lacks is told by
      // the subcommand, in the command's own words.
      if (app.get_subcommands().empty()) throw deUso(error);
    } catch (const CLI::ParseError& error) {
      throw deUso(error);
    }
    if (app.get_subcommands().empty()) {
      const std::vector<std::string> resto = app.remaining();
      if (resto.empty())
        throw Fallo{_("usage"), formato(_("a subcommand is needed: %s or %s; see quindrel-map --help"), {sinLaUltima(), ultima})};
      if (resto.front().size() > 1 && resto.front()[0] == '-')
        throw Fallo{resto.front(), _("unknown option; see quindrel-map --help")};
      throw desconocida(resto.front());
    }
    elegida = app.get_subcommands().front();
    // A word before the subcommand is no option of the command's.
    if (const std::vector<std::string> antes = app.remaining(); !antes.empty()) {
      if (antes.front().size() > 1 && antes.front()[0] == '-') throw Fallo{antes.front(), _("unknown option; see quindrel-map --help")};
      throw desconocida(antes.front());
    }
    // -V and --version after a subcommand too.
    const std::vector<std::string> suyas = elegida->remaining();
    if (std::any_of(suyas.begin(), suyas.end(), [](const std::string& p) { return p == "-V" || p == "--version"; })) {
      std::printf("quindrel-map %s\n", versionDelComando);
      return salidaEscrita(0);
    }
    sobrante(elegida);
    const auto orden = std::find_if(ordenes.begin(), ordenes.end(), [&](const Orden& o) { return o.app == elegida; });
    return salidaEscrita(orden->correr());
  } catch (const Fallo& fallo) {
    return decir(fallo);
  } catch (const std::bad_alloc&) {
    return decir({elegida ? elegida->get_name() : "quindrel-map", _("out of memory")});
  } catch (const std::exception& error) {
    return decir({elegida ? elegida->get_name() : "quindrel-map", error.what()});
  }
}
