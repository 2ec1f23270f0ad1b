#include "ayuda.h"

#include "comun/caracteres.h"
#include "comun/idioma.h"
#include "comun/opciones.h"

#include <cstdlib>
#include <sstream>

namespace {

// The narrowest a description is wrapped to, however narrow the terminal.
constexpr std::size_t anchoMinimo = 20;

// A COLUMNS that numero turns down counts as unset.
std::size_t anchoDeTerminal() {
  const char* columnas = std::getenv("COLUMNS");
  const std::optional<std::size_t> dado = columnas ? numero(columnas, 1, 10000) : std::nullopt;
  return dado.value_or(80);
}

// Text that puntosDeCodigo gives no count for is measured in bytes.
std::size_t anchoDe(const std::string& texto) { return puntosDeCodigo(texto).value_or(texto.size()); }

// The help names positionals in the user's language (the parser keeps their
// names as written, whatever a catalogue says) and wraps each description.
struct AyudaTraducida : CLI::Formatter {
  std::size_t anchoDeDescripcion() const {
    const std::size_t total = anchoDeTerminal();
    return total > column_width_ + anchoMinimo ? total - column_width_ : anchoMinimo;
  }
  std::string make_option_name(const CLI::Option* opcion, bool posicional) const override {
    if (!posicional) return CLI::Formatter::make_option_name(opcion, false);
    // A hidden positional has no name, and the translation of "" is the catalogue's header.
    const std::string nombre = opcion->get_name(true, false);
    return nombre.empty() ? nombre : gettext(nombre.c_str());
  }
  std::string make_option_desc(const CLI::Option* opcion) const override {
    return plegar(opcion->get_description(), anchoDeDescripcion());
  }
  std::string make_subcommand(const CLI::App* orden) const override {
    std::stringstream texto;
    CLI::detail::format_help(texto, orden->get_display_name(true), plegar(orden->get_description(), anchoDeDescripcion()),
                             column_width_);
    return texto.str();
  }
  std::string make_description(const CLI::App* app) const override {
    return plegar(CLI::Formatter::make_description(app), std::max(anchoDeTerminal(), anchoMinimo));
  }
  std::string make_footer(const CLI::App* app) const override {
    return plegar(CLI::Formatter::make_footer(app), std::max(anchoDeTerminal(), anchoMinimo));
  }
  std::string make_help(const CLI::App* app, std::string nombre, CLI::AppFormatMode modo) const override {
    std::string ayuda = CLI::Formatter::make_help(app, std::move(nombre), modo);
    // A hidden group (diff's MORE) listed last still adds the blank line
    // that would part it from the one before.
    while (ayuda.size() >= 3 && ayuda.compare(ayuda.size() - 3, 3, "\n\n\n") == 0) ayuda.pop_back();
    return ayuda;
  }
};

}  // namespace

// Fills each line greedily and keeps the line breaks given, but runs of blanks and indentation
// shrink to one space. At width 7, "uno dos tres" gives "uno dos" (3 + 1 + 3 fits) and then
// "tres".
std::string plegar(const std::string& texto, std::size_t ancho) {
  std::string plegado, linea;
  std::istringstream lineas(texto);
  std::string dada;
  bool primera = true;
  while (std::getline(lineas, dada)) {
    if (!primera) plegado += '\n';
    primera = false;
    std::istringstream palabras(dada);
    std::string palabra;
    linea.clear();
    while (palabras >> palabra) {
      // The test for an empty line lets a word wider than `ancho` in without an empty line before
      // it.
      if (!linea.empty() && anchoDe(linea) + 1 + anchoDe(palabra) > ancho) {
        plegado += linea + '\n';
        linea.clear();
      }
      linea += (linea.empty() ? "" : " ") + palabra;
    }
    plegado += linea;
  }
  // getline does not tell whether the last line ended in an LF, so that LF is put back here.
  if (!texto.empty() && texto.back() == '\n') plegado += '\n';
  return plegado;
}

void traducirAyuda(CLI::App& app) {
  app.formatter(std::make_shared<AyudaTraducida>());
  const auto ayuda = app.get_formatter();
  for (const char* palabra : {N_("Usage"), N_("OPTIONS"), N_("SUBCOMMAND"), N_("SUBCOMMANDS"), N_("Positionals"),
                              N_("REQUIRED"), N_("FILE"), N_("FIRST:LAST"), N_("N"), N_("KIND"), N_("PATH"),
                              N_("NAME"), N_("LABEL"), N_("FORMAT"), N_("FOLDER"), N_("WxH"), N_("WHEN"), N_("FROM=TO")})
    ayuda->label(palabra, _(palabra));
  app.option_defaults()->group(_("Options"));
  app.set_help_flag("-h,--help", _("Print this help message and exit"));
}
