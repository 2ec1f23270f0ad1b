#include "aviso.h"

#include "nucleo/errores.h"

#include <FL/Fl.H>
#include <FL/fl_ask.H>
#include <FL/fl_draw.H>
#include <FL/fl_utf8.h>

#include <langinfo.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstring>

void idiomaDelSistema() {
  std::setlocale(LC_MESSAGES, "");
  if (!std::setlocale(LC_CTYPE, "") || std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0)
    std::setlocale(LC_CTYPE, "C.UTF-8");
}

static const char* enPaso(Paso paso) {
  switch (paso) {
    case Paso::abrir: return "al abrir el archivo";
    case Paso::esperar: return "al esperar a que acabe";
    case Paso::crear: return "al crear el archivo nuevo";
    case Paso::copia: return "al hacer la copia de seguridad";
    case Paso::escribir: return "al escribir el mapa";
    case Paso::atributos: return "al copiar los permisos del archivo";
    case Paso::volcar: return "al volcar el archivo al disco";
    case Paso::renombrar: return "al renombrar";
    case Paso::cerrar: return "al cerrar el archivo";
  }
  return "";
}

// The reason in words, up to where the backup's path would follow.
static std::string razonEnPalabras(const Resultado& fallo) {
  // Another save holding the map past the wait is told as that.
  const std::string motivo = fallo.paso == Paso::esperar && fallo.error == EAGAIN
                                 ? "otro programa está guardando este mapa; vuelva a guardar cuando acabe"
                                 : textoDelFalloAlGuardar(fallo.error, Lengua::espanol);
  std::string razon = motivo + " (" + enPaso(fallo.paso) + ")";
  // A map that could not be put back is named where its old self is.
  if (!fallo.copia.empty()) razon += "; el mapa antiguo está guardado en";
  // Without /proc a save has only one way left; the user is told why.
  if (access("/proc/self/fd", F_OK) != 0)
    return "/proc no está montado, y sin él solo se guarda creando otro archivo junto al mapa; " + razon;
  return razon;
}

std::string razonDelFallo(const Resultado& fallo) {
  return fallo.copia.empty() ? razonEnPalabras(fallo) : razonEnPalabras(fallo) + " " + fallo.copia;
}

// The name as the alert shows it, on one line: each control byte as an
// escape (a tab or a line end would widen or break the line), and "@"
// doubled, since the alert's label reads "@" as the start of a symbol.
static std::string visible(const std::string& nombre) {
  std::string resultado;
  for (char c : nombre) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (c == '\t') {
      resultado += "\\t";
    } else if (c == '\n') {
      resultado += "\\n";
    } else if (c == '\r') {
      resultado += "\\r";
    } else if (byte < 0x20 || byte == 0x7f) {
      const char cifras[] = "0123456789abcdef";
      resultado += {'\\', 'x', cifras[byte >> 4], cifras[byte & 15]};
    } else {
      resultado += c;
      if (c == '@') resultado += '@';
    }
  }
  return resultado;
}

// The alert is as wide as its widest line measures plus its icon and
// margins, and as tall as its lines plus its button: within a 1,024-pixel
// screen, and within the screen it shows on. Its text is one message of the
// toolkit, of 1,023 bytes at most.
constexpr std::size_t maxBytesDelMensaje = 1023;
constexpr int maxAnchoDelAviso = 1024;
constexpr int margenesDelAviso = 90;
// The toolkit keeps a window this far from the screen's sides, where a
// window manager draws its frame.
constexpr int bordesDeVentana = 8;
// A backup's path has room on the last lines, beside the name's.
constexpr std::size_t maxBytesDeLaCopia = 400;

static int anchoParaTexto() {
  int x, y, ancho, alto;
  Fl::screen_work_area(x, y, ancho, alto);
  return std::min(ancho - bordesDeVentana, maxAnchoDelAviso) - margenesDelAviso;
}

static bool cabeEnLinea(const std::string& linea) {
  fl_font(fl_message_font_, fl_message_size_ < 0 ? FL_NORMAL_SIZE : fl_message_size_);
  int medido = 0, alto = 0;
  fl_measure(linea.c_str(), medido, alto);
  return medido <= anchoParaTexto();
}

// Cut points move back to the start of a character, so none is split.
static std::size_t inicioDeCaracter(const std::string& texto, std::size_t i) {
  const char* inicio = texto.data();
  return static_cast<std::size_t>(fl_utf8back(inicio + i, inicio, inicio + texto.size()) - inicio);
}

// `texto` as the alert shows it, with as few bytes cut from its middle as
// `cabe` asks and "…" in their place. A path keeps its file's own name
// whole while that fits, and as much of its folders' start and end as fits.
template <class Cabe>
static std::string acortado(const std::string& texto, Cabe cabe) {
  if (cabe(visible(texto))) return visible(texto);
  const std::size_t barra = texto.rfind('/');
  const std::size_t propio = barra == std::string::npos ? 0 : texto.size() - barra;
  const auto guardando = [&](std::size_t guardados) {
    const std::size_t cola = guardados >= propio ? propio + (guardados - propio) / 2 : guardados - guardados / 2;
    const std::size_t fin = inicioDeCaracter(texto, guardados - cola);
    const std::size_t desde = inicioDeCaracter(texto, texto.size() - cola);
    return visible(texto.substr(0, fin)) + "\xE2\x80\xA6" + visible(texto.substr(desde));
  };
  // The more bytes kept, the wider: the most that fit, found by halves.
  std::size_t bajo = 0, alto = texto.size() - 1;
  while (bajo < alto) {
    const std::size_t medio = bajo + (alto - bajo + 1) / 2;
    if (cabe(guardando(medio))) bajo = medio;
    else alto = medio - 1;
  }
  return guardando(bajo);
}

// `palabras` broken at their blanks into lines that fit, then `camino`:
// shortened if it fits no line of its own, never broken.
static std::string enLineas(const std::string& palabras, const std::string& camino = "") {
  std::string texto, linea;
  const auto anadir = [&](const std::string& palabra) {
    if (linea.empty() || cabeEnLinea(linea + " " + palabra)) {
      linea += (linea.empty() ? "" : " ") + palabra;
      return;
    }
    texto += linea + "\n";
    linea = palabra;
  };
  for (std::size_t desde = 0; desde < palabras.size();) {
    const std::size_t blanco = std::min(palabras.find(' ', desde), palabras.size());
    anadir(palabras.substr(desde, blanco - desde));
    desde = blanco + 1;
  }
  if (!camino.empty())
    anadir(acortado(camino, [](const std::string& visto) {
      return visto.size() <= maxBytesDeLaCopia && cabeEnLinea(visto);
    }));
  return texto + linea;
}

static std::string razonEnLineas(const Resultado& fallo) { return enLineas(razonEnPalabras(fallo), fallo.copia); }

// The reason goes on lines of its own, so that it widens the alert no
// more than the name does.
static std::string conNombre(const std::string& nombre, const std::string& razon) {
  return "No se pudo guardar el circuito en «" + nombre + "»:\n" + razon;
}

std::string mensajeDeFallo(const char* nombre, const Resultado& fallo) {
  const std::string razon = razonEnLineas(fallo);
  const std::string mostrado = acortado(nombre, [&](const std::string& visto) {
    const std::string mensaje = conNombre(visto, razon);
    return mensaje.size() <= maxBytesDelMensaje && cabeEnLinea(mensaje.substr(0, mensaje.find('\n')));
  });
  return conNombre(mostrado, razon);
}
void avisarFallo(const char* nombre, const Resultado& fallo) {
  const std::string mensaje = mensajeDeFallo(nombre, fallo);
  fl_close = "Cerrar";
  fl_message_title("Guardar");
  fl_alert("%s", mensaje.c_str());
}

std::string mensajeDeRestos(const char* nombre, const std::vector<Resto>& restos) {
  std::string cuerpo;
  for (const Resto& resto : restos) {
    const char* que = resto.copia ? (resto.seguro ? "El mapa antiguo quedó en" : "Puede que el mapa antiguo quedara en")
                                  : (resto.seguro ? "Un mapa nuevo a medias quedó en"
                                                  : "Puede que un mapa nuevo a medias quedara en");
    const char* luego = resto.copia ? "El circuito cargado puede mezclar el mapa antiguo y el nuevo; para recuperar el "
                                      "antiguo, cargue ese archivo y guárdelo con el nombre del mapa."
                                    : "El mapa cargado está entero.";
    cuerpo += "\n" + enLineas(que, resto.camino) + "\n" + enLineas(luego);
  }
  cuerpo += "\n" + enLineas("Estos archivos se quitarán cuando guarde este mapa.");
  const std::string mostrado = acortado(nombre, [&](const std::string& visto) {
    const std::string primera = "Un guardado interrumpido de «" + visto + "» dejó archivos junto a él:";
    return primera.size() + cuerpo.size() <= maxBytesDelMensaje && cabeEnLinea(primera);
  });
  std::string mensaje = "Un guardado interrumpido de «" + mostrado + "» dejó archivos junto a él:" + cuerpo;
  // Many leftovers are told by the first that fit.
  if (mensaje.size() > maxBytesDelMensaje) mensaje.erase(inicioDeCaracter(mensaje, maxBytesDelMensaje));
  return mensaje;
}

void avisarRestos(const char* nombre, const std::vector<Resto>& restos) {
  const std::string mensaje = mensajeDeRestos(nombre, restos);
  fl_close = "Cerrar";
  fl_message_title("Cargar");
  fl_alert("%s", mensaje.c_str());
}
