// diff: the rows of two circuits compared as `diff -u` compares lines, the
// count line left out and rows numbered as the editor's list numbers them;
// or drawn side by side, old and new, in a picture.
#include "ordenes.h"

#include "comparacion.h"
#include "comun/color.h"
#include "comun/entrada.h"
#include "comun/filas.h"
#include "comun/opciones.h"
#include "comun/salida.h"

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

struct OpcionesDiff {
  std::string viejo, nuevo, dibujo, contexto, color;
  bool enColor = false;
  std::vector<std::string> mas;  // git's further arguments, for --git-external
  bool minimo = false, deGit = false;
  // What the header names each side, as it is printed: its file, or git's
  // path quoted as git quotes it.
  std::string etiquetaVieja{}, etiquetaNueva{}, cabecera{};
};

// git names a side that is not there /dev/null: a circuit of no rows.
std::unique_ptr<Filas> leerLado(const std::string& nombre) {
  return nombre == "/dev/null" ? std::make_unique<Filas>() : std::make_unique<Filas>(nombre);
}

// What differs between two maps of the same rows, one line each, for git's
// external diff: the count line, the line ends, or other bytes that are no
// row (the last line, what follows 0x1A).
std::string bytesFueraDeLasFilas(const Filas& viejo, const Filas& nuevo) {
  const auto cuenta = [](const Filas& f) {
    std::string linea = f.crudo.substr(0, f.cuenta);
    while (!linea.empty() && (linea.back() == '\n' || linea.back() == '\r' || linea.back() == '\0')) linea.pop_back();
    return linea;
  };
  const auto finales = [](const Filas& f) {
    const auto crlf = static_cast<std::size_t>(std::count(f.crudo.begin(), f.crudo.end(), '\r'));
    return crlf == 0 ? std::string("LF") : formato(_("CR LF in %s lines"), {std::to_string(crlf)});
  };
  std::string dicho;
  if (cuenta(viejo) != cuenta(nuevo)) {
    dicho += "# " + formato(_("the count line: %s → %s; the rows are the same"), {mostrar(cuenta(viejo)), mostrar(cuenta(nuevo))}) + "\n";
  }
  if (finales(viejo) != finales(nuevo)) {
    dicho += "# " + formato(_("the line ends: %s → %s; the rows are the same"), {finales(viejo), finales(nuevo)}) + "\n";
  }
  if (dicho.empty()) dicho = "# " + std::string(_("bytes that are no row differ (the last line, or what follows 0x1A)")) + "\n";
  return dicho;
}

// The hunks on standard output.
void imprimirBloques(const OpcionesDiff& o, const Lineas& a, const Lineas& b,
                     const std::vector<Cambio>& cambios, const std::vector<Bloque>& hechos) {
  escribirBloques(
      a, b, cambios, hechos, [](std::string_view texto) { std::fwrite(texto.data(), 1, texto.size(), stdout); }, o.enColor);
}

// The files' names above the hunks, bold in colour as git writes them.
void imprimirNombres(const OpcionesDiff& o) {
  const char* antes = o.enColor ? colorCabecera : "";
  const char* despues = o.enColor ? sinColor : "";
  std::printf("%s--- %s%s\n%s+++ %s%s\n", antes, o.etiquetaVieja.c_str(), despues, antes, o.etiquetaNueva.c_str(), despues);
}

void imprimir(const OpcionesDiff& o, const Filas& viejo, const Filas& nuevo, const std::vector<Cambio>& cambios,
              const std::vector<Bloque>& hechos) {
  std::fputs(o.cabecera.c_str(), stdout);
  imprimirNombres(o);
  imprimirBloques(o, viejo.lineas, nuevo.lineas, cambios, hechos);
}

// A side that is there and holds bytes but no count line is no map.
bool noEsMapa(const Filas& f) { return !f.crudo.empty() && lineaDeCuenta(f.crudo) == 0; }

// git's test for a binary file: a NUL byte among the first 8000.
bool binario(const std::string& bytes) { return bytes.find('\0') < 8000; }

// Two files of which one at least is no map, compared as git compares
// text: every line, the first too, or "Binary files ... differ".
int compararTextos(const OpcionesDiff& o, const Filas& viejo, const Filas& nuevo, std::size_t contexto) {
  if (!o.dibujo.empty()) {
    throw Fallo{noEsMapa(viejo) ? o.viejo : o.nuevo, _("not a map file: its first line is no count line; no picture is drawn")};
  }
  if (viejo.crudo == nuevo.crudo) return 0;
  if (binario(viejo.crudo) || binario(nuevo.crudo)) {
    std::fputs(o.cabecera.c_str(), stdout);
    std::printf("Binary files %s and %s differ\n", o.etiquetaVieja.c_str(), o.etiquetaNueva.c_str());
    return 1;
  }
  // git's engine compares no more text than this (diferencias.h).
  for (const auto& [lado, nombre] : {std::pair{&viejo, &o.viejo}, std::pair{&nuevo, &o.nuevo}}) {
    if (lado->crudo.size() > mayorTexto) throw Fallo{*nombre, _("larger than 1023 MiB, the most git compares as text")};
  }
  const Lineas a = lineasDe(viejo.crudo), b = lineasDe(nuevo.crudo);
  const std::vector<Cambio> cambios = diferencias(viejo.crudo, nuevo.crudo, o.minimo);
  std::fputs(o.cabecera.c_str(), stdout);
  imprimirNombres(o);
  imprimirBloques(o, a, b, cambios, bloques(cambios, a.size(), contexto));
  return 1;
}

int comparar(const OpcionesDiff& o) {
  const std::size_t contexto = filasDeContexto(o.contexto);
  const std::unique_ptr<Filas> leidoViejo = leerLado(o.viejo), leidoNuevo = leerLado(o.nuevo);
  const Filas& viejo = *leidoViejo;
  const Filas& nuevo = *leidoNuevo;
  if (noEsMapa(viejo) || noEsMapa(nuevo)) return compararTextos(o, viejo, nuevo, contexto);
  const bool aLaSalida = o.dibujo == "-" || o.dibujo == "/dev/stdout";
  if (!o.dibujo.empty()) {
    noSobreLoLeido(o.dibujo);
    if (!extension(o.dibujo).empty() && extension(o.dibujo) != ".png") {
      throw Fallo{o.dibujo, _("a picture's name ends in .png")};
    }
    noAUnaTerminal(o.dibujo, "--picture");
  }
  const std::vector<Cambio> cambios =
      diferencias(comparable(viejo, o.viejo), comparable(nuevo, o.nuevo), o.minimo);
  if (cambios.empty()) {
    if (!o.dibujo.empty()) avisar(o.dibujo, _("not written: the circuits' rows are the same"));
    // git shows a change of a map's bytes that left its rows as they were.
    if (o.deGit && viejo.crudo != nuevo.crudo) {
      std::fputs(o.cabecera.c_str(), stdout);
      std::fputs(bytesFueraDeLasFilas(viejo, nuevo).c_str(), stdout);
      return 1;
    }
    return 0;
  }
  const std::vector<Bloque> hechos = bloques(cambios, viejo.lineas.size(), contexto);
  if (!o.dibujo.empty()) {
    escribirSalida(o.dibujo, dibujoDeCambios(o.dibujo, viejo, nuevo, cambios, viejo.lineas.size(), contexto));
  }
  if (!aLaSalida) imprimir(o, viejo, nuevo, cambios, hechos);
  return 1;
}

// A path as git writes it in a diff's header (core.quotePath): in double
// quotes, with C's escapes and every byte past ASCII in octal, when it holds
// such a byte, a control byte, a quote or a backslash; else as it is.
std::string citaDeGit(const std::string& ruta) {
  const bool citar = std::any_of(ruta.begin(), ruta.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b < 0x20 || b >= 0x7f || c == '"' || c == '\\';
  });
  if (!citar) return ruta;
  std::string hecho = "\"";
  for (const char c : ruta) {
    const auto b = static_cast<unsigned char>(c);
    const char* corto = c == '\a' ? "\\a" : c == '\b' ? "\\b" : c == '\t' ? "\\t" : c == '\n' ? "\\n" : c == '\v' ? "\\v"
                        : c == '\f' ? "\\f" : c == '\r' ? "\\r" : c == '"' ? "\\\"" : c == '\\' ? "\\\\" : nullptr;
    if (corto) {
      hecho += corto;
    } else if (b < 0x20 || b >= 0x7f) {
      char octal[5];
      std::snprintf(octal, sizeof octal, "\\%03o", b);
      hecho += octal;
    } else {
      hecho += c;
    }
  }
  return hecho + "\"";
}

// git's external diff: PATH OLD-FILE OLD-HEX OLD-MODE NEW-FILE NEW-HEX
// NEW-MODE, then NEW-PATH and what git says of a rename or copy when it
// found one; PATH alone for an unmerged path. A found difference is no
// failure to git, which stops at any status but 0.
int comoDiffDeGit(OpcionesDiff o) {
  std::vector<std::string> a = {o.viejo};
  if (!o.nuevo.empty()) a.push_back(o.nuevo);
  a.insert(a.end(), o.mas.begin(), o.mas.end());
  if (a.size() == 1) {
    std::printf("* Unmerged path %s\n", mostrar(a[0]).c_str());
    return 0;
  }
  if (a.size() != 7 && a.size() != 9) {
    throw Fallo{"--git-external",
                formato(_("takes the 1, 7 or 9 arguments git gives an external diff, not %s"), {std::to_string(a.size())})};
  }
  o.viejo = a[1];
  o.nuevo = a[4];
  const std::string& ruta = a[0];
  const std::string& nuevaRuta = a.size() == 9 ? a[7] : ruta;
  o.etiquetaVieja = o.viejo == "/dev/null" ? o.viejo : citaDeGit("a/" + ruta);
  o.etiquetaNueva = o.nuevo == "/dev/null" ? o.nuevo : citaDeGit("b/" + nuevaRuta);
  o.cabecera = "diff --git " + citaDeGit("a/" + ruta) + " " + citaDeGit("b/" + nuevaRuta) + "\n";
  if (a.size() == 9 && !a[8].empty()) o.cabecera += a[8].back() == '\n' ? a[8] : a[8] + "\n";
  // A rename that changed no row is still told, by git's own lines.
  if (comparar(o) == 0 && a.size() == 9) std::fputs(o.cabecera.c_str(), stdout);
  return 0;
}

}  // namespace

Orden prepararDiff(CLI::App& app) {
  auto opciones = std::make_shared<OpcionesDiff>();
  CLI::App* diff = app.add_subcommand("diff", _("Compare the rows of two circuits, as diff -u compares lines."));
  diff->add_option(N_("OLD"), opciones->viejo, _("The old map file; - reads standard input"))->required()->type_name("");
  diff->add_option(N_("NEW"), opciones->nuevo, _("The new map file"))->required()->type_name("");
  diff->add_option("-U,--unified", opciones->contexto, _("Rows of context around each change (default 3)"))
      ->type_name("N");
  diff->add_flag("--minimal", opciones->minimo,
                 _("Find the fewest rows removed and added, as diff --minimal does, however long it takes"));
  diff->add_option("--picture", opciones->dibujo, _("Also draw the changes side by side as a PNG picture"))
      ->type_name("FILE");
  diff->add_option("--color", opciones->color,
                   _("Colour the diff: auto (on a terminal, unless NO_COLOR is set; the default), always or never"))
      ->type_name("WHEN");
  diff->add_flag("--git-external", opciones->deGit,
                 _("Take the arguments git gives an external diff (GIT_EXTERNAL_DIFF, diff.NAME.command); "
                   "exit 0 when the maps differ, as git needs"));
  // git's further arguments: only --git-external takes them.
  diff->add_option("MORE", opciones->mas)->group("");
  return {diff, [opciones] {
            if (opciones->deGit) {
              falta(!opciones->viejo.empty(), "diff", _("the arguments git gives an external diff"));
              return comoDiffDeGit(*opciones);
            }
            falta(!opciones->viejo.empty() && !opciones->nuevo.empty(), "diff", _("two map files to compare"));
            opciones->enColor = conColor(opciones->color, 1);
            if (!opciones->mas.empty()) {
              throw Fallo{opciones->mas.front(), formato(_("unexpected argument for %s; see quindrel-map %s --help"), {"diff", "diff"})};
            }
            opciones->etiquetaVieja = mostrar(opciones->viejo);
            opciones->etiquetaNueva = mostrar(opciones->nuevo);
            return comparar(*opciones);
          },
          {{"--color", [](const std::vector<std::string>&) { return std::vector<std::string>{"auto", "always", "never"}; }}}};
}
