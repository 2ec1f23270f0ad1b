/*
 * Builds the command's errors and warnings and makes names fit to print. The builders only return
 * a Fallo, and decir prints it and hands back its status. Errors and warnings pass through
 * mostrar, which cuts long text and escapes control bytes, so that a newline in a file name cannot
 * split a message.
 */
#include "fallo.h"
#include "idioma.h"

#include <cerrno>
#include <cstdio>

// Reads errno, so it must be called before anything else can change it after the failed call.
Fallo falloDeSistema(const std::string& nombre, const std::string& que) {
  return {nombre, que + ": " + textoDelError(errno, Lengua::delCatalogo)};
}

static const char* enPaso(Paso paso) {
  switch (paso) {
    case Paso::abrir: return _("while opening the file");
    case Paso::esperar: return _("while waiting for another program writing it");
    case Paso::crear: return _("while making the new file");
    case Paso::copia: return _("while making the backup");
    case Paso::escribir: return _("while writing");
    case Paso::atributos: return _("while copying the file's owner and permissions");
    case Paso::volcar: return _("while flushing it to disk");
    case Paso::renombrar: return _("while renaming");
    case Paso::cerrar: return _("while closing the file");
  }
  return "";
}

Fallo falloDeEscritura(const std::string& nombre, const Resultado& fallo) {
  std::string motivo = formato(_("cannot write: %s (%s)"), {textoDelFalloAlGuardar(fallo.error, Lengua::delCatalogo), enPaso(fallo.paso)});
  if (!fallo.copia.empty()) motivo += formato(_("; the old file is kept in %s"), {fallo.copia});
  return {nombre, motivo};
}

// A reason names layers and tilesets: it may be longer than a name.
constexpr std::size_t maximoMotivo = 1000;

// Standard output is flushed first, so that what was already written there comes before the error.
// A Fallo marked `callado` prints nothing, but its status is still returned.
int decir(const Fallo& fallo) {
  std::fflush(stdout);
  if (!fallo.callado) {
    std::fprintf(stderr, "quindrel-map: %s: %s\n", mostrar(fallo.nombre).c_str(),
                 mostrar(fallo.motivo, maximoMotivo).c_str());
  }
  return fallo.estado;
}

// Where a cut may go: not inside a UTF-8 character.
static std::size_t inicioDeCaracter(const std::string& texto, std::size_t i) {
  while (i > 0 && i < texto.size() && (static_cast<unsigned char>(texto[i]) & 0xc0) == 0x80) --i;
  return i;
}

// The limit counts bytes before escaping, so the result can be longer. With a limit of 1000, a
// text of 1200 ASCII bytes keeps its first 500 and last 500, with "..." between. Cutting before
// escaping means no escape is split.
std::string mostrar(const std::string& palabra, std::size_t maximo) {
  if (palabra.size() > maximo) {
    const std::size_t mitad = maximo / 2;
    return mostrar(palabra.substr(0, inicioDeCaracter(palabra, mitad)), maximo) + "..." +
           mostrar(palabra.substr(inicioDeCaracter(palabra, palabra.size() - mitad)), maximo);
  }
  std::string visible;
  for (const char c : palabra) {
    const auto b = static_cast<unsigned char>(c);
    // Bytes from 0x80 up pass unchanged, which keeps accented letters readable.
    if (b < 0x20 || b == 0x7f) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", b);
      visible += escape;
    } else {
      visible += c;
    }
  }
  return visible;
}

std::string aviso(const std::string& nombre, const std::string& texto) {
  // TRANSLATORS: the word before a warning on standard error; check's
  // findings keep "warning" in every language, for scripts.
  return "quindrel-map: " + mostrar(nombre) + ": " + _("warning") + ": " + mostrar(texto, maximoMotivo) + "\n";
}

void avisar(const std::string& nombre, const std::string& texto) { std::fputs(aviso(nombre, texto).c_str(), stderr); }

std::string paraLaConsola(const std::string& nombre) {
  // An empty name fails this test and ends up as '', still one argument to a shell.
  if (!nombre.empty() && nombre.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_./+,:@%") ==
                             std::string::npos && nombre[0] != '-') {
    return nombre;
  }
  std::string citado = "'";
  // A quote cannot be escaped within single quotes, so they are closed, the quote is written and
  // they are opened again: it's becomes 'it'\''s'.
  for (const char c : nombre) citado += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return (nombre[0] == '-' ? "-- " : "") + citado + "'";
}

std::string mostrarByte(char c) {
  const auto b = static_cast<unsigned char>(c);
  char texto[16];
  // A space and the quote itself would be hard to see between quotes, so they are shown as 0x20
  // and 0x27.
  if (b > 0x20 && b < 0x7f && b != '\'') return citado(std::string(1, c));
  std::snprintf(texto, sizeof texto, "0x%02X", b);
  return formato(_("byte %s"), {texto});
}
