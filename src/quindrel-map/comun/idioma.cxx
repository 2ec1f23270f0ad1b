#include "idioma.h"

#include <sys/auxv.h>
#include <unistd.h>

#include <climits>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

std::string junto(const std::string& camino) {
  std::vector<char> ruta(PATH_MAX + 1);
  ssize_t largo = readlink("/proc/self/exe", ruta.data(), PATH_MAX);
  if (largo <= 0) {
    // Without /proc (a chroot), the name the kernel ran, made whole.
    const char* ejecutado = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
    if (ejecutado && realpath(ejecutado, ruta.data())) largo = static_cast<ssize_t>(std::strlen(ruta.data()));
  }
  if (largo <= 0) return "";
  std::string programa(ruta.data(), static_cast<std::size_t>(largo));
  return programa.erase(programa.rfind('/') + 1) + camino;
}

std::string compartido(const std::string& carpeta) { return junto("../share/" + carpeta); }

void elegirIdioma() {
  std::setlocale(LC_MESSAGES, "");
  std::setlocale(LC_CTYPE, "");
  const std::string catalogos = compartido("locale");
  if (!catalogos.empty()) bindtextdomain("quindrel-map", catalogos.c_str());
  textdomain("quindrel-map");
}

std::string lenguaDeLosMensajes() {
  // A catalogue's header is the translation of the empty text.
  const std::string_view cabecera = gettext("");
  const std::string_view campo = "Language: ";
  const std::size_t desde = cabecera.find(campo);
  if (desde == std::string_view::npos) return "en";
  const std::string_view codigo = cabecera.substr(desde + campo.size(), cabecera.find('\n', desde) - desde - campo.size());
  return codigo.empty() ? "en" : std::string(codigo);
}

std::string formato(const char* plantilla, std::initializer_list<std::string> partes) {
  const std::string_view texto(plantilla);
  std::string dicho;
  std::size_t siguiente = 0;
  for (std::size_t i = 0; i < texto.size(); ++i) {
    if (texto[i] != '%') {
      dicho += texto[i];
      continue;
    }
    if (texto.compare(i, 2, "%%") == 0) {
      dicho += '%';
      ++i;
      continue;
    }
    // A numbered directive leaves `siguiente` alone. "%2$s: %1$s" with the parts "a" and "b" gives
    // "b: a"; the number is a single digit, so it reaches nine parts.
    std::size_t parte = siguiente;
    std::size_t fin = i + 1;
    if (fin < texto.size() && texto[fin] >= '1' && texto[fin] <= '9' && texto.compare(fin + 1, 2, "$s") == 0) {
      parte = static_cast<std::size_t>(texto[fin] - '1');
      fin += 2;
    } else if (texto.compare(fin, 1, "s") == 0) {
      ++siguiente;
    } else {
      dicho += '%';
      continue;
    }
    if (parte < partes.size()) {
      // A part is appended and not scanned again, so a percent sign in a file name stays as it is.
      dicho += partes.begin()[parte];
    } else {
      dicho.append(texto, i, fin + 1 - i);
    }
    i = fin;
  }
  return dicho;
}

std::string cifras(unsigned long long n) {
  std::string digitos = std::to_string(n);
  // A catalogue that leaves these as they are groups no number.
  // TRANSLATORS: what parts the groups of three digits of a long number in
  // prose: "\u00A0" (a no-break space) for 1 499 985, "," for 1,499,985.
  const char* const separadorDado = N_("(digit group separator)");
  // TRANSLATORS: the fewest digits a number has for its digits to be
  // grouped: "5" keeps 1000 as it is and writes 10 000.
  const char* const desdeDado = N_("(digits from which to group)");
  const char* const separador = gettext(separadorDado);
  const char* const desde = gettext(desdeDado);
  if (separador == separadorDado || desde == desdeDado) return digitos;
  const int minimo = std::atoi(desde);
  if (minimo < 4 || digitos.size() < static_cast<std::size_t>(minimo)) return digitos;
  for (std::size_t i = digitos.size() - 3; i > 0; i -= std::min<std::size_t>(i, 3)) digitos.insert(i, separador);
  return digitos;
}

std::string citado(const std::string& texto) {
  // TRANSLATORS: quotation marks around a name or a character.
  return formato(_("'%s'"), {texto});
}

const char* segun(unsigned long long n, const char* uno, const char* varios) {
  // ngettext takes an unsigned long: a larger count is counted as many.
  return ngettext(uno, varios, n > ULONG_MAX ? ULONG_MAX : static_cast<unsigned long>(n));
}
