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

std::string razonDelFallo(const Resultado& fallo) {
  // Another save holding the map past the wait is told as that.
  const std::string motivo = fallo.paso == Paso::esperar && fallo.error == EAGAIN
                                 ? "otro programa está guardando este mapa; vuelva a guardar cuando acabe"
                                 : textoDelFalloAlGuardar(fallo.error, Lengua::espanol);
  std::string razon = motivo + " (" + enPaso(fallo.paso) + ")";
  // A map that could not be put back is named where its old self is.
  if (!fallo.copia.empty()) razon += "; el mapa antiguo está guardado en " + fallo.copia;
  // Without /proc a save has only one way left; the user is told why.
  if (access("/proc/self/fd", F_OK) != 0)
    return "/proc no está montado, y sin él solo se guarda creando otro archivo junto al mapa; " + razon;
  return razon;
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

// The reason goes on a line of its own, so that it widens the alert no
// more than the name does.
static std::string conNombre(const std::string& nombre, const std::string& razon) {
  return "No se pudo guardar el circuito en «" + nombre + "»:\n" + razon;
}

// Room in the toolkit's message buffer. The alert is as wide as its text
// measures plus its icon and margins, and two lines of text always fit its
// height: it stays within a 1,024-pixel screen, and within the screen it
// shows on.
constexpr std::size_t maxBytesDelMensaje = 1023;
constexpr int maxAnchoDelAviso = 1024;
constexpr int margenesDelAviso = 90;

static bool cabe(const std::string& mensaje) {
  if (mensaje.size() > maxBytesDelMensaje) return false;
  int x, y, ancho, alto;
  Fl::screen_work_area(x, y, ancho, alto);
  fl_font(fl_message_font_, fl_message_size_ < 0 ? FL_NORMAL_SIZE : fl_message_size_);
  int medido = 0, lineas = 0;
  fl_measure(mensaje.c_str(), medido, lineas);
  return medido + margenesDelAviso <= std::min(ancho, maxAnchoDelAviso);
}

// Cut points move back to the start of a character, so none is split.
static std::size_t inicioDeCaracter(const std::string& texto, std::size_t i) {
  const char* inicio = texto.data();
  return static_cast<std::size_t>(fl_utf8back(inicio + i, inicio, inicio + texto.size()) - inicio);
}

std::string mensajeDeFallo(const char* nombre, const Resultado& fallo) {
  const std::string completo = nombre, razon = razonDelFallo(fallo);
  std::string mensaje = conNombre(visible(completo), razon);
  // Keep the start and the end of a long name, as many bytes of each as fit.
  for (std::size_t mitad = std::min<std::size_t>(completo.size() / 2, maxBytesDelMensaje);
       !cabe(mensaje) && mitad > 0; --mitad) {
    const std::size_t fin = inicioDeCaracter(completo, mitad);
    const std::size_t desde = inicioDeCaracter(completo, completo.size() - mitad);
    mensaje = conNombre(visible(completo.substr(0, fin)) + "\xE2\x80\xA6" + visible(completo.substr(desde)), razon);
  }
  return mensaje;
}

void avisarFallo(const char* nombre, const Resultado& fallo) {
  const std::string mensaje = mensajeDeFallo(nombre, fallo);
  fl_close = "Cerrar";
  fl_message_title("Guardar");
  fl_alert("%s", mensaje.c_str());
}
