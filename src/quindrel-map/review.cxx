// review: every map that differs between two revisions of a git repository,
// with its picture of the change, its rows removed, added and changed, and
// check's findings on its new version, listed in a folder's index.md and
// index.html, for a pull request's reviewers and its CI, and in comment.md
// for a comment on it.
#include "ordenes.h"

#include "cambios/libgit2.h"
#include "cambios/revisiones.h"
#include "comparacion.h"
#include "comun/entrada.h"
#include "comun/filas.h"
#include "comun/lote.h"
#include "comun/normas.h"
#include "comun/revision.h"
#include "comun/salida.h"
#include "comun/senales.h"
#include "nucleo/reglas.h"

#include <dirent.h>
#include <pthread.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <system_error>

namespace {

struct OpcionesReview {
  std::string desde, hasta, carpeta, contexto;
  std::vector<std::string> rutas;
  bool estricto = false;
  BuscarNormas normas;
};

// One map of the review.
struct Revisado {
  ArchivoCambiado archivo;
  Cuentas cuentas{};
  std::string dibujo{};  // the picture's name in the folder, or why there is none
  bool conDibujo = false;
  bool comoMapa = true;  // false for what is no map: nothing drawn or checked
  std::size_t filasFuera = 0;  // rows of a deleted map left out of its picture
  std::string dibujoDeTexto{};  // the change drawn in Markdown, cut short where long
  std::size_t renglonesFuera = 0;  // lines of the change the Markdown leaves out
  std::vector<Hallazgo> hallazgos{};
  std::size_t errores = 0, avisos = 0;
};

// The word for the status column. A changed file leaves the switch and takes the return below it,
// so the function ends in a value for that case too.
const char* palabraDe(Estado e) {
  switch (e) {
    case Estado::anadido: return _("added");
    case Estado::borrado: return _("deleted");
    case Estado::renombrado: return _("renamed");
    case Estado::cambiado: break;
  }
  return _("changed");
}

// The name the pages show: both paths for a rename, the new one for the other states, a deletion
// included.
std::string nombreDe(const ArchivoCambiado& a) {
  return a.estado == Estado::renombrado ? a.rutaVieja + " → " + a.rutaNueva : a.rutaNueva;
}

// check's findings on `bytes`, read as a file is.
Revision revisarBytes(const std::string& nombre, const std::string& bytes, const Normas* normas) {
  const Cerrar archivo{memfd_create("mapa", MFD_CLOEXEC)};
  if (archivo.fd < 0) throw falloDeSistema(nombre, _("cannot read"));
  for (std::size_t hecho = 0; hecho < bytes.size();) {
    const ssize_t n = write(archivo.fd, bytes.data() + hecho, bytes.size() - hecho);
    if (n < 0) throw falloDeSistema(nombre, _("cannot read"));
    hecho += static_cast<std::size_t>(n);
  }
  lseek(archivo.fd, 0, SEEK_SET);
  return revisarMapa(nombre, archivo.fd, bytes.size(), normas);
}

// Both kinds of quote are replaced as well, because the result also goes inside the alt attribute
// of a picture.
std::string escaparHtml(const std::string& texto) {
  std::string hecho;
  for (const char c : mostrar(texto, std::string::npos)) {
    switch (c) {
      case '&': hecho += "&amp;"; break;
      case '<': hecho += "&lt;"; break;
      case '>': hecho += "&gt;"; break;
      case '"': hecho += "&quot;"; break;
      case '\'': hecho += "&#39;"; break;
      default: hecho += c;
    }
  }
  return hecho;
}

// Text Markdown shows as it is, in a table's cell too.
std::string escaparMarkdown(const std::string& texto) {
  std::string hecho;
  for (const char c : mostrar(texto, std::string::npos)) {
    if (c == '<') {
      hecho += "&lt;";
    } else if (c == '&') {
      hecho += "&amp;";
    } else {
      // A bare | would end the table cell, and the other signs could start a link, emphasis, a
      // heading or a list. Each character is looked at once, so the added backslashes are not
      // escaped again: a_b|c becomes a\_b\|c.
      if (std::string_view("\\|[]`*_#>!~").find(c) != std::string_view::npos) hecho += '\\';
      hecho += c;
    }
  }
  return hecho;
}

// A finding as the pages for people tell it, in the user's language (the
// scripts' forms keep check's English words).
std::string lineaDeHallazgo(const Hallazgo& h) {
  const char* gravedad = h.gravedad == Gravedad::error ? _("error") : h.gravedad == Gravedad::aviso ? _("warning") : _("note");
  return std::to_string(h.linea) + (h.columna ? ":" + std::to_string(h.columna) : "") + ": " + gravedad + ": " + h.texto +
         " [" + h.codigo + "]";
}

std::string resumenDeHallazgos(const Revisado& r) {
  if (r.archivo.estado == Estado::borrado || !r.comoMapa) return "";
  if (r.errores + r.avisos == 0) return _("none");
  return formato(segun(r.errores, "%s error", "%s errors"), {std::to_string(r.errores)}) + ", " +
         formato(segun(r.avisos, "%s warning", "%s warnings"), {std::to_string(r.avisos)});
}

// GitHub's step summary takes 1 MiB, and a pull request's comment 65,536
// characters (GitLab's notes a million): past this many maps, or these many
// bytes, a page gives the totals, the maps with findings first, and as many
// more as fit, leaving the rest to index.html.
constexpr std::size_t mayorListaMarkdown = 300;
constexpr std::size_t mayorMarkdown = 900 * 1024;
constexpr std::size_t mayorComentario = 60000;
// The lines of a change drawn in Markdown before it is cut short.
constexpr std::size_t mayorDibujoDeTexto = 30;

// Each tile as one character that GitHub's and GitLab's Markdown show in
// its colour, by digit; a byte that is no tile is a question mark.
constexpr const char* simbolos[tiposDeBaldosa] = {"🔴", "⬜", "⬛", "🔵", "🟨", "🟧", "🟦", "🟪", "🟫", "🟢"};
constexpr const char* simboloSinBaldosa = "❔";

std::string celdasEnTexto(std::string_view fila) {
  // The row's LF is no cell; a short row shows fewer cells, as the picture.
  const std::string_view celdas = fila.substr(0, std::min(fila.size() - 1, celdasPorFila));
  std::string texto;
  for (const char c : celdas) texto += esDigitoDeBaldosa(c) ? simbolos[baldosaDeDigito(c)] : simboloSinBaldosa;
  return texto;
}

std::string leyenda() {
  std::string texto = std::string(_("Legend:"));
  for (const NombreDeBaldosa& n : nombresDeBaldosa) {
    // The palette's name, and what it means in the user's words where those differ.
    const std::string glosa = gettext(n.glosa);
    const bool mismas = std::equal(glosa.begin(), glosa.end(), n.nombre, n.nombre + std::strlen(n.nombre),
                                   [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) ==
                                                               std::tolower(static_cast<unsigned char>(b)); });
    texto += std::string(" ") + simbolos[baldosaDeDigito(n.digito)] + " " + n.digito + " " + n.nombre +
             (mismas ? "" : " (" + glosa + ")") + " ·";
  }
  return texto + " " + simboloSinBaldosa + " " + _("no tile") + "\n";
}

// The line that stands for the rows of a deleted map not drawn.
std::string filasBorradasFuera(std::size_t filas) {
  return formato(segun(filas, "and %s more row, removed with the map", "and %s more rows, removed with the map"),
                 {cifras(filas)});
}

// The change drawn in a Markdown table, old beside new, the rows numbered
// and marked as in the picture, as many lines as a page shows.
std::string dibujarEnTexto(const Filas& viejo, const Filas& nuevo, const std::vector<Renglon>& renglonesDelCambio) {
  std::string t = "| " + std::string(_("Row")) + " | " + _("Old") + " | | " + _("New") + " | " + _("Row") +
                  " |\n|---:|:---|:-:|:---|---:|\n";
  const std::size_t mostrados = std::min(renglonesDelCambio.size(), mayorDibujoDeTexto);
  for (std::size_t k = 0; k < mostrados; ++k) {
    const Renglon& g = renglonesDelCambio[k];
    if (g.tipo == Tipo::hueco) {
      t += "| ⋮ | | | | ⋮ |\n";
      continue;
    }
    const bool conViejo = g.tipo != Tipo::anadida && g.tipo != Tipo::movidaHacia;
    const bool conNuevo = g.tipo != Tipo::quitada && g.tipo != Tipo::movidaDesde;
    const char* signo = g.tipo == Tipo::quitada       ? "\\-"
                        : g.tipo == Tipo::anadida     ? "\\+"
                        : g.tipo == Tipo::cambiada    ? "\\~"
                        : g.tipo == Tipo::movidaDesde ? "\\>"
                        : g.tipo == Tipo::movidaHacia ? "\\<"
                                                      : "";
    t += "| " + (conViejo ? std::to_string(g.viejo + 1) : "") + " | " + (conViejo ? celdasEnTexto(viejo.lineas[g.viejo]) : "") +
         " | " + signo + " | " + (conNuevo ? celdasEnTexto(nuevo.lineas[g.nuevo]) : "") + " | " +
         (conNuevo ? std::to_string(g.nuevo + 1) : "") + " |\n";
  }
  return t;
}

// The line under a text picture cut short, saying what it leaves out.
std::string finDelDibujoDeTexto(const Revisado& r) {
  if (r.filasFuera > 0) return "\n" + filasBorradasFuera(r.renglonesFuera + r.filasFuera) + "\n";
  if (r.renglonesFuera == 0) return "";
  const std::string faltan = cifras(r.renglonesFuera);
  return "\n" +
         (r.conDibujo ? formato(_("%s more lines; the whole picture is %s in the review's folder."), {faltan, r.dibujo})
                      : formato(_("%s more lines not shown."), {faltan})) +
         "\n";
}

// The title, with the commits compared where known.
std::string tituloDe(const OpcionesReview& o, const Comparadas& commits) {
  const std::string titulo = o.hasta.empty() ? formato(_("Maps changed in %s"), {o.desde})
                                             : formato(_("Maps changed from %s to %s"), {o.desde, o.hasta});
  if (commits.vieja.empty()) return titulo;
  return titulo + " (" + commits.vieja.substr(0, 12) + " → " + commits.nueva.substr(0, 12) + ")";
}

bool conHallazgos(const Revisado& r) { return r.errores + r.avisos > 0; }

struct Totales {
  std::size_t mapas = 0, quitadas = 0, anadidas = 0, cambiadas = 0, errores = 0, avisos = 0;
};

Totales totalesDe(const std::vector<Revisado>& revisados) {
  Totales t{revisados.size()};
  for (const Revisado& r : revisados) {
    t.quitadas += r.cuentas.quitadas, t.anadidas += r.cuentas.anadidas, t.cambiadas += r.cuentas.cambiadas;
    t.errores += r.errores, t.avisos += r.avisos;
  }
  return t;
}

std::string lineaDeTotales(const Totales& t) {
  return formato(_("Totals: %s; %s rows removed, %s added, %s changed; %s, %s."),
                 {formato(segun(t.mapas, "%s map changed", "%s maps changed"), {std::to_string(t.mapas)}),
                  std::to_string(t.quitadas), std::to_string(t.anadidas), std::to_string(t.cambiadas),
                  formato(segun(t.errores, "%s error", "%s errors"), {std::to_string(t.errores)}),
                  formato(segun(t.avisos, "%s warning", "%s warnings"), {std::to_string(t.avisos)})});
}

std::string filaDeLista(const Revisado& r) {
  return "| " + escaparMarkdown(nombreDe(r.archivo)) + " | " + palabraDe(r.archivo.estado) + " | " +
         std::to_string(r.cuentas.quitadas) + " | " + std::to_string(r.cuentas.anadidas) + " | " +
         std::to_string(r.cuentas.cambiadas) + " | " + escaparMarkdown(resumenDeHallazgos(r)) + " | " +
         escaparMarkdown(r.dibujo) + " |\n";
}

std::string seccionDe(const Revisado& r) {
  std::string md = "\n## " + escaparMarkdown(nombreDe(r.archivo)) + "\n\n";
  for (const Hallazgo& h : r.hallazgos) md += "- " + escaparMarkdown(lineaDeHallazgo(h)) + "\n";
  if (!r.hallazgos.empty()) md += "\n";
  // What is drawn, or why nothing is.
  return md + (r.dibujoDeTexto.empty() ? escaparMarkdown(r.dibujo) + "\n" : r.dibujoDeTexto + finDelDibujoDeTexto(r));
}

// A page for people: the totals always, each map in the list with its
// findings and its change drawn, within `presupuesto` bytes.
std::string markdown(const OpcionesReview& o, const Comparadas& commits, const std::vector<Revisado>& revisados,
                     std::size_t presupuesto) {
  std::string md = "# " + escaparMarkdown(tituloDe(o, commits)) + "\n\n";
  if (!commits.vieja.empty()) md += formato(_("Commits: %s → %s"), {commits.vieja, commits.nueva}) + "\n\n";
  if (revisados.empty()) return md + _("No map changed.") + std::string("\n");
  const Totales total = totalesDe(revisados);
  md += lineaDeTotales(total) + "\n\n";
  const std::string cabeza = "| " + std::string(_("Map")) + " | " + _("Status") + " | " + _("Removed") + " | " + _("Added") +
                             " | " + _("Changed") + " | " + _("Findings") + " | " + _("Picture") +
                             " |\n|---|---|---:|---:|---:|---|---|\n";
  if (revisados.size() <= mayorListaMarkdown) {
    std::string completo = md + cabeza;
    for (const Revisado& r : revisados) completo += filaDeLista(r);
    completo += "\n" + leyenda();
    for (const Revisado& r : revisados) completo += seccionDe(r);
    if (completo.size() <= presupuesto) return completo;
  }

  // Too much for one page: the maps with findings first, then the others,
  // as many as fit, each with its section while those fit too.
  md += formato(_("%s maps changed: too many to list here; index.html lists them all."), {std::to_string(revisados.size())});
  md += "\n\n| " + std::string(_("Rows removed")) + " | " + _("Rows added") + " | " + _("Rows changed") + " | " +
        _("Errors") + " | " + _("Warnings") + " |\n|---:|---:|---:|---:|---:|\n";
  md += "| " + std::to_string(total.quitadas) + " | " + std::to_string(total.anadidas) + " | " +
        std::to_string(total.cambiadas) + " | " + std::to_string(total.errores) + " | " + std::to_string(total.avisos) +
        " |\n\n";
  std::vector<const Revisado*> orden;
  for (const Revisado& r : revisados) orden.push_back(&r);
  std::stable_partition(orden.begin(), orden.end(), [](const Revisado* r) { return conHallazgos(*r); });
  // Room kept for the line that says how many more there are.
  constexpr std::size_t reserva = 256;
  std::string lista = cabeza;
  std::size_t listados = 0;
  for (; listados < orden.size() && listados < mayorListaMarkdown; ++listados) {
    const std::string fila = filaDeLista(*orden[listados]);
    if (md.size() + lista.size() + fila.size() + reserva > presupuesto) break;
    lista += fila;
  }
  md += listados > 0 ? lista : "";
  if (listados < orden.size()) {
    md += "\n" + formato(_("%s more maps are listed in index.html only."), {std::to_string(orden.size() - listados)}) + "\n";
  }
  std::string secciones = "\n" + leyenda();
  for (std::size_t k = 0; k < listados; ++k) {
    const std::string seccion = seccionDe(*orden[k]);
    if (md.size() + secciones.size() + seccion.size() + reserva > presupuesto) {
      secciones += "\n" + formato(_("The changes of %s more maps are drawn in index.html only."), {std::to_string(listados - k)}) + "\n";
      break;
    }
    secciones += seccion;
  }
  return md + (listados > 0 ? secciones : "");
}

std::string html(const OpcionesReview& o, const Comparadas& commits, const std::vector<Revisado>& revisados) {
  const std::string titulo = tituloDe(o, commits);
  // The page's language is the user's, for a browser's speech and fonts.
  std::string h = "<!DOCTYPE html>\n<html lang=\"" + escaparHtml(lenguaDeLosMensajes()) + "\">\n<head>\n<meta charset=\"utf-8\">\n<title>" + escaparHtml(titulo) +
                  "</title>\n<style>\nbody { font-family: sans-serif; }\ntable { border-collapse: collapse; }\n"
                  "th, td { border: 1px solid #999; padding: 4px 8px; vertical-align: top; }\n"
                  "td.n { text-align: right; }\nimg { image-rendering: pixelated; }\n</style>\n</head>\n<body>\n<h1>" +
                  escaparHtml(titulo) + "</h1>\n";
  if (!commits.vieja.empty()) h += "<p>" + escaparHtml(formato(_("Commits: %s → %s"), {commits.vieja, commits.nueva})) + "</p>\n";
  if (revisados.empty()) return h + "<p>" + escaparHtml(_("No map changed.")) + "</p>\n</body>\n</html>\n";
  h += "<p class=\"totales\">" + escaparHtml(lineaDeTotales(totalesDe(revisados))) + "</p>\n<p class=\"leyenda\">" +
       escaparHtml(_("In each picture the old rows are on the left and the new ones on the right, numbered in the "
                     "margins; between them - marks a row removed (red), + a row added (green) and ~ a row changed "
                     "(amber), whose changed cells are underlined in amber; > marks a row of a block moved "
                     "elsewhere, and < the same row where the block went (blue).")) +
       "</p>\n";
  h += "<table>\n<thead><tr><th>" + escaparHtml(_("Map")) + "</th><th>" + escaparHtml(_("Status")) + "</th><th>" +
       escaparHtml(_("Removed")) + "</th><th>" + escaparHtml(_("Added")) + "</th><th>" + escaparHtml(_("Changed")) +
       "</th><th>" + escaparHtml(_("Findings")) + "</th><th>" + escaparHtml(_("Picture")) + "</th></tr></thead>\n<tbody>\n";
  for (const Revisado& r : revisados) {
    h += "<tr><td class=\"mapa\">" + escaparHtml(nombreDe(r.archivo)) + "</td><td>" + escaparHtml(palabraDe(r.archivo.estado)) +
         "</td><td class=\"n\">" + std::to_string(r.cuentas.quitadas) + "</td><td class=\"n\">" +
         std::to_string(r.cuentas.anadidas) + "</td><td class=\"n\">" + std::to_string(r.cuentas.cambiadas) + "</td><td>" +
         escaparHtml(resumenDeHallazgos(r));
    if (!r.hallazgos.empty()) {
      h += "<ul>";
      for (const Hallazgo& f : r.hallazgos) h += "<li>" + escaparHtml(lineaDeHallazgo(f)) + "</li>";
      h += "</ul>";
    }
    h += "</td><td>" +
         (r.conDibujo ? "<img src=\"" + r.dibujo + "\" alt=\"" + escaparHtml(nombreDe(r.archivo)) + "\">"
                      : escaparHtml(r.dibujo)) +
         (r.filasFuera > 0 ? "<br>" + escaparHtml(filasBorradasFuera(r.filasFuera)) : "") + "</td></tr>\n";
  }
  return h + "</tbody>\n</table>\n</body>\n</html>\n";
}

void escribirPagina(const std::string& nombre, const std::string& texto) {
  escribirSalida(nombre, [&](Trozos& trozos) { trozos.poner(texto); });
}

// The folder being made, for a signal's handler to remove; empty once it
// is in place or gone.
char carpetaEnCurso[PATH_MAX];

// Removes what the folder at `fd` holds, its one level of folders too,
// with calls a signal's handler may make (no allocation, no stdio). Passes
// over the folder until one removes nothing.
void vaciar(int fd, int hondura) {
  alignas(dirent64) static char bloques[2][8192];
  char* bloque = bloques[hondura];
  for (bool quitado = true; quitado;) {
    quitado = false;
    lseek(fd, 0, SEEK_SET);
    for (ssize_t n; (n = getdents64(fd, bloque, sizeof bloques[0])) > 0;) {
      for (ssize_t i = 0; i < n;) {
        const auto* e = reinterpret_cast<const dirent64*>(bloque + i);
        i += e->d_reclen;
        if (e->d_name[0] == '.' && (e->d_name[1] == 0 || (e->d_name[1] == '.' && e->d_name[2] == 0))) continue;
        if (unlinkat(fd, e->d_name, 0) == 0) {
          quitado = true;
          continue;
        }
        if (errno != EISDIR || hondura > 0) continue;
        const int dentro = openat(fd, e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (dentro < 0) continue;
        vaciar(dentro, hondura + 1);
        close(dentro);
        quitado = unlinkat(fd, e->d_name, AT_REMOVEDIR) == 0 || quitado;
      }
    }
  }
}

// SIGINT, SIGTERM, SIGHUP and SIGQUIT take the folder being made with them,
// then act as they would have.
void alTerminar(int senal) {
  const int error = errno;
  if (carpetaEnCurso[0] != 0) {
    const int fd = open(carpetaEnCurso, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
      vaciar(fd, 0);
      close(fd);
      rmdir(carpetaEnCurso);
    }
  }
  errno = error;
  raise(senal);  // SA_RESETHAND: as it would have acted
}

// The folder is made whole beside its place and then put there by one
// rename, so a failure or a signal leaves nothing and a reader never sees
// half of it. Signals the program ignores stay ignored.
struct CarpetaNueva {
  std::string temporal;
  std::optional<AlTerminar> senales{};

  explicit CarpetaNueva(std::string hecha) : temporal(std::move(hecha)) {
    if (temporal.size() >= sizeof carpetaEnCurso) return;
    std::copy(temporal.begin(), temporal.end(), carpetaEnCurso);
    carpetaEnCurso[temporal.size()] = 0;
    senales.emplace(alTerminar);
  }
  // Once the folder is in place, nothing is removed.
  void puesta() {
    carpetaEnCurso[0] = 0;
    temporal.clear();
  }
  ~CarpetaNueva() {
    std::error_code ignorado;
    if (!temporal.empty()) std::filesystem::remove_all(temporal, ignorado);
    carpetaEnCurso[0] = 0;
  }
  CarpetaNueva(const CarpetaNueva&) = delete;
  CarpetaNueva& operator=(const CarpetaNueva&) = delete;
};

// Git LFS keeps a pointer in the repository, the file itself elsewhere; the
// pointer's first line names its format by a URL on Git LFS's own site.
bool esPunteroLfs(const std::string& bytes) { return bytes.rfind("version https://git-lfs.github.com/", 0) == 0; }

// Why a changed file at a map's path cannot be reviewed as a map; empty
// when it can.
std::string noEsMapa(const ArchivoCambiado& a) {
  const auto clase = [](Clase c, const char* enlace, const char* submodulo) {
    return c == Clase::enlace ? enlace : c == Clase::submodulo ? submodulo : "";
  };
  if (a.claseNueva != Clase::archivo && a.claseNueva != Clase::ninguna) {
    return a.claseVieja == Clase::archivo
               ? clase(a.claseNueva, _("now a symbolic link, not a map"), _("now a submodule, not a map"))
               : clase(a.claseNueva, _("a symbolic link, not followed"), _("a submodule, not a map"));
  }
  if (a.claseVieja != Clase::archivo && a.claseVieja != Clase::ninguna) {
    return a.claseNueva == Clase::archivo ? "" : clase(a.claseVieja, _("was a symbolic link"), _("was a submodule"));
  }
  if (esPunteroLfs(a.viejo) || esPunteroLfs(a.nuevo)) {
    return _("a Git LFS pointer, not the map: git lfs pull fetches the map itself, which review does not read");
  }
  if (a.binario) return _("git sees it as binary: it is no map");
  for (const std::string* lado : {&a.viejo, &a.nuevo}) {
    if (!lado->empty() && lineaDeCuenta(*lado) == 0) return _("not a map file: its first line is no count line");
    if (lado->size() > mayorTexto) return _("larger than 1023 MiB, the most git compares as text");
  }
  return "";
}

// A picture's name in the folder: its number, which keeps equal names
// apart, and its map's file name, with what is no letter, digit, dot,
// hyphen or underscore made an underscore.
std::string nombreDeDibujo(std::size_t numero, const std::string& ruta) {
  std::string nombre = std::filesystem::path(ruta).stem().string().substr(0, 80);
  for (char& c : nombre) {
    const auto b = static_cast<unsigned char>(c);
    const bool seguro = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || c == '.' ||
                        c == '-' || c == '_';
    if (!seguro) c = '_';
  }
  return "pictures/" + std::to_string(numero) + "-" + nombre + ".png";
}

// The rows of a deleted map its picture shows; the rest is one line.
constexpr std::size_t filasDeBorrado = 20;

// One changed file as the pages show it, and its picture's bytes, to be
// written to the folder as r.dibujo names it.
struct Revisando {
  Revisado r;
  std::string png{};
};

// Reviews one changed file, the `numero`th, touching nothing outside it:
// many are reviewed at once.
Revisando revisarArchivo(ArchivoCambiado a, std::size_t numero, std::size_t contexto, const Normas* normas) {
  Revisando hecho{Revisado{std::move(a)}};
  Revisado& r = hecho.r;
  const std::string razon = noEsMapa(r.archivo);
  if (!razon.empty()) {
    // Listed as what it is, with nothing drawn or checked: the other maps'
    // review goes on.
    r.dibujo = razon;
    r.comoMapa = false;
    r.archivo.viejo = r.archivo.nuevo = {};
    return hecho;
  }
  const std::string& ruta = r.archivo.rutaNueva;
  const Filas viejo(Filas::DeBytes{}, r.archivo.viejo), nuevo(Filas::DeBytes{}, r.archivo.nuevo);
  const std::vector<Cambio> cambios = diferencias(comparable(viejo, ruta), comparable(nuevo, ruta), false);
  r.cuentas = contarCambios(cambios);
  if (cambios.empty()) {
    r.dibujo = _("no row changed");
  } else {
    r.dibujo = nombreDeDibujo(numero, ruta);
    // A deleted map is drawn as its first rows: its whole length says
    // nothing more of the change.
    std::vector<Cambio> dibujados = cambios;
    if (r.archivo.estado == Estado::borrado && viejo.lineas.size() > filasDeBorrado) {
      r.filasFuera = viejo.lineas.size() - filasDeBorrado;
      dibujados = {{0, filasDeBorrado, 0, 0}};
    }
    const std::size_t filasViejas = r.filasFuera > 0 ? filasDeBorrado : viejo.lineas.size();
    const std::vector<Bloque> hechos = bloques(dibujados, filasViejas, contexto);
    try {
      hecho.png = enMemoria(dibujoDeCambios(r.dibujo, viejo, nuevo, dibujados, filasViejas, contexto));
      r.conDibujo = true;
    } catch (const Fallo& fallo) {
      r.dibujo = fallo.motivo;
    }
    const std::vector<Renglon> delCambio = renglones(viejo, nuevo, dibujados, hechos);
    r.dibujoDeTexto = dibujarEnTexto(viejo, nuevo, delCambio);
    r.renglonesFuera = delCambio.size() - std::min(delCambio.size(), mayorDibujoDeTexto);
  }
  if (r.archivo.estado != Estado::borrado) {
    Revision hallada = revisarBytes(ruta, r.archivo.nuevo, normas);
    r.errores = hallada.errores;
    r.avisos = hallada.avisos;
    r.hallazgos = std::move(hallada.mostrados);
  }
  // The bytes are no longer needed: a review of many maps holds only what
  // its pages say.
  r.archivo.viejo = r.archivo.nuevo = {};
  return hecho;
}

// Reviews the changed files on as many threads as the CPUs the run may
// use, while libgit2 reads the next ones on this one, which alone writes
// the pictures, in order: drawing and compressing them is most of a
// review's time. The files under review hold at most `mayorEnVuelo` bytes
// (or one file, however large) and twice as many files as threads.
struct Taller {
  static constexpr std::size_t mayorEnVuelo = std::size_t{256} << 20;
  std::string carpeta;
  std::size_t contexto;
  BuscarNormas& buscar;
  std::string base{};  // the older commit, whose tree holds the rules
  std::size_t hilos = trabajosDe("");
  std::vector<Revisado> revisados{};
  std::deque<std::pair<std::future<Revisando>, std::size_t>> enCurso{};
  std::size_t enVuelo = 0;

  void tomar(ArchivoCambiado& a) {
    if (revisados.empty() && enCurso.empty() && mkdir((carpeta + "/pictures").c_str(), 0777) != 0) {
      throw falloDeSistema(carpeta + "/pictures", _("cannot make a folder in"));
    }
    const std::size_t bytes = a.viejo.size() + a.nuevo.size();
    while (!enCurso.empty() && (enCurso.size() >= 2 * hilos || enVuelo + bytes > mayorEnVuelo)) terminarUno();
    const std::size_t numero = revisados.size() + enCurso.size() + 1;
    // The rules the team had before the change, never those it brings.
    std::shared_ptr<const Normas> normas;
    if (a.estado != Estado::borrado) {
      normas = buscar.deArbol(a.rutaNueva, base.substr(0, 12),
                              [&](const std::string& ruta) { return archivoDeCommit(base, ruta); });
    }
    enCurso.emplace_back(empezar(std::move(a), numero, std::move(normas)), bytes);
    enVuelo += bytes;
  }

  void terminar() {
    while (!enCurso.empty()) terminarUno();
  }

  // A thread takes none of the signals that end the run: they reach this
  // one, whose handler removes the folder while nothing else writes in it.
  // Where no thread can be made, the file is reviewed here.
  std::future<Revisando> empezar(ArchivoCambiado a, std::size_t numero, std::shared_ptr<const Normas> normas) {
    sigset_t terminan, antes;
    sigemptyset(&terminan);
    for (const int senal : senalesDeFin) sigaddset(&terminan, senal);
    pthread_sigmask(SIG_BLOCK, &terminan, &antes);
    // The file stays here until a thread has it: a thread that cannot be
    // made leaves it to be reviewed here.
    const auto archivo = std::make_shared<ArchivoCambiado>(std::move(a));
    const auto revisar = [archivo, numero, contexto = contexto, normas = std::move(normas)] {
      return revisarArchivo(std::move(*archivo), numero, contexto, normas.get());
    };
    std::future<Revisando> futuro;
    try {
      futuro = std::async(std::launch::async, revisar);
    } catch (const std::system_error&) {
      futuro = std::async(std::launch::deferred, revisar);
    }
    pthread_sigmask(SIG_SETMASK, &antes, nullptr);
    return futuro;
  }

  void terminarUno() {
    Revisando hecho = enCurso.front().first.get();
    enVuelo -= enCurso.front().second;
    enCurso.pop_front();
    if (hecho.r.conDibujo) {
      try {
        escribirSalida(carpeta + "/" + hecho.r.dibujo, [&](Trozos& trozos) { trozos.poner(hecho.png); });
      } catch (const Fallo& fallo) {
        hecho.r.dibujo = fallo.motivo;
        hecho.r.conDibujo = false;
      }
    }
    revisados.push_back(std::move(hecho.r));
  }
};

// What libgit2 could not do, in the command's words; its own text only
// where no case of ours fits, after them.
Fallo enPalabrasPropias(const ErrorDeGit& error) {
  switch (error.clase) {
    case FalloDeGit::sinRepositorio:
      return Fallo{"review", _("no git repository here or in any folder above this one")};
    case FalloDeGit::sinRevision: return Fallo{error.que, _("no such revision in this repository")};
    case FalloDeGit::ambigua: return Fallo{error.que, _("names more than one object; give more of its id")};
    case FalloDeGit::noEsCommit: return Fallo{error.que, _("names no commit")};
    case FalloDeGit::sinBase: return Fallo{error.que, _("the two revisions have no common ancestor")};
    case FalloDeGit::superficial:
      return Fallo{error.que, _("the merge base is not in this shallow clone; fetch the whole history "
                               "(fetch-depth: 0 in actions/checkout, GIT_DEPTH: 0 in GitLab CI)")};
    case FalloDeGit::otro: break;
  }
  return Fallo{error.que, formato(_("git cannot read it: %s"), {error.what()})};
}

// Refuses an output that exists and is not an empty folder; returns the
// folder's whole name.
std::filesystem::path destinoDe(const std::string& carpeta) {
  struct stat datos {};
  // lstat looks at a symbolic link itself, so a link named without a trailing slash is refused
  // even when it leads to a folder.
  if (lstat(carpeta.c_str(), &datos) == 0) {
    if (!S_ISDIR(datos.st_mode)) throw Fallo{carpeta, _("exists and is not a folder; name a new or empty folder")};
    if (!std::filesystem::is_empty(carpeta)) throw Fallo{carpeta, _("is not empty; name a new or empty folder")};
  } else if (errno != ENOENT) {
    throw falloDeSistema(carpeta, _("cannot open"));
  }
  // Made absolute so that the parent is never empty: out, named in /work, gives /work/out, and the
  // temporary folder can then be made in /work.
  std::filesystem::path destino = std::filesystem::absolute(carpeta).lexically_normal();
  // "out/" names the folder out.
  return destino.filename().empty() ? destino.parent_path() : destino;
}

// Puts the folder made whole at `temporal` where the user named it. Its
// files were written without a flush each: its file system is flushed once
// first, so that the folder never stands at its name half on the disk.
void ponerEnSuSitio(const std::string& temporal, const std::filesystem::path& destino, const std::string& carpeta) {
  const int hecha = open(temporal.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (hecha < 0) throw falloDeSistema(temporal, _("cannot open"));
  const bool volcada = syncfs(hecha) == 0;
  const int error = errno;
  close(hecha);
  if (!volcada) {
    errno = error;
    throw falloDeSistema(carpeta, _("cannot flush to the disk"));
  }
  // mkdtemp makes the folder private; it is made as mkdir would make it.
  const mode_t mascara = umask(0);
  umask(mascara);
  if (chmod(temporal.c_str(), 0777 & ~mascara) != 0) throw falloDeSistema(temporal, _("cannot set the permissions of"));
  // Another run may have filled the folder since it was looked at.
  if (rename(temporal.c_str(), destino.c_str()) != 0) {
    if (errno == ENOTEMPTY || errno == EEXIST) throw Fallo{carpeta, _("is not empty; name a new or empty folder")};
    throw falloDeSistema(carpeta, _("cannot put the folder in place"));
  }
  // The name itself, on the disk too.
  const int encima = open(destino.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (encima >= 0) {
    fsync(encima);
    close(encima);
  }
}

int revisar(OpcionesReview o) {
  // "A...B PATH": the range is one word, and what followed it a path.
  if (!o.hasta.empty() && o.desde.find("..") != std::string::npos) {
    o.rutas.insert(o.rutas.begin(), o.hasta);
    o.hasta.clear();
  }
  const std::size_t contexto = filasDeContexto(o.contexto);
  const std::filesystem::path destino = destinoDe(o.carpeta);
  std::string plantilla = (destino.parent_path() / ".quindrel-review-XXXXXX").string();
  // No signal between the folder's making and its handler's knowing it.
  sigset_t terminan, antes;
  sigemptyset(&terminan);
  for (const int senal : senalesDeFin) sigaddset(&terminan, senal);
  sigprocmask(SIG_BLOCK, &terminan, &antes);
  const bool hecha = mkdtemp(plantilla.data()) != nullptr;
  const int error = errno;
  CarpetaNueva nueva(hecha ? plantilla : "");
  sigprocmask(SIG_SETMASK, &antes, nullptr);
  if (!hecha) {
    errno = error;
    throw falloDeSistema(destino.parent_path().string(), _("cannot make a folder in"));
  }
  // Each file is flushed with the folder, once, when it is put in place.
  struct SinVolcarCadaUno {
    SinVolcarCadaUno() { volcarCadaArchivoNuevo = false; }
    ~SinVolcarCadaUno() { volcarCadaArchivoNuevo = true; }
  } sinVolcar;
  Taller taller{plantilla, contexto, o.normas};
  Comparadas commits;
  try {
    commits = archivosCambiados(
        o.desde, o.hasta, o.rutas, "quindrel", [&](ArchivoCambiado& a) { taller.tomar(a); },
        [&](const Comparadas& comparadas) { taller.base = comparadas.vieja; });
  } catch (const ErrorDeGit& error) {
    throw enPalabrasPropias(error);
  }
  taller.terminar();
  const std::vector<Revisado>& revisados = taller.revisados;
  for (const std::string& ruta : commits.sinCoincidencia) avisar(ruta, _("no file that differs between the revisions is under this path"));
  escribirPagina(plantilla + "/index.md", markdown(o, commits, revisados, mayorMarkdown));
  // A pull request's comment, which the CI recipes post or update: the
  // mark finds the earlier one.
  escribirPagina(plantilla + "/comment.md",
                 "<!-- quindrel-map review -->\n" + markdown(o, commits, revisados, mayorComentario));
  escribirPagina(plantilla + "/index.html", html(o, commits, revisados));
  ponerEnSuSitio(plantilla, destino, o.carpeta);
  nueva.puesta();
  const bool falla = std::any_of(revisados.begin(), revisados.end(), [&](const Revisado& r) {
    return r.errores > 0 || (o.estricto && r.errores + r.avisos > 0);
  });
  return falla ? 1 : 0;
}

}  // namespace

Orden prepararReview(CLI::App& app) {
  auto opciones = std::make_shared<OpcionesReview>();
  CLI::App* review = app.add_subcommand(
      "review", _("Picture and check every map that differs between two revisions of the git repository here."));
  review->add_option(N_("REV1"), opciones->desde,
                     _("The old revision (a commit, branch or tag), or REV1...REV2: REV2 against its merge base with REV1"))
      ->required()
      ->type_name("");
  review->add_option(N_("REV2"), opciones->hasta, _("The new revision"))->type_name("");
  review->add_option(N_("PATH"), opciones->rutas,
                     _("Review the files under these paths as maps, instead of those git's attributes mark"))
      ->type_name("");
  review->add_option("-o,--output", opciones->carpeta, _("The folder to write (new or empty): index.md, index.html, pictures/"))
      ->type_name("FOLDER");
  review->add_flag("--strict", opciones->estricto, _("Exit 1 on warnings too, not only on errors"));
  agregarOpcionesDeNormas(*review, opciones->normas);
  review->add_option("-U,--unified", opciones->contexto, _("Rows of context around each change (default 3)"))
      ->type_name("N");
  return {review, [opciones] {
            falta(!opciones->hasta.empty() || opciones->desde.find("..") != std::string::npos, "review",
                  _("two revisions, or a range REV1...REV2"));
            falta(!opciones->carpeta.empty(), "review", _("-o and the folder to write"));
            return revisar(*opciones);
          }};
}
