#include "aviso.h"

#include <FL/Fl.H>
#include <FL/fl_ask.H>
#include <FL/fl_draw.H>
#include <FL/fl_utf8.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

std::string razonDelFallo(int error) {
  switch (error) {
    case ENOSPC: return "no queda espacio en el disco";
    case EACCES:
    case EPERM: return "permiso denegado";
    case EROFS: return "el sistema de archivos es de solo lectura";
    case ENOENT: return "no existe el archivo o la carpeta";
    case EISDIR: return "es una carpeta";
    case ENOTDIR: return "una parte del nombre no es una carpeta";
    case ENAMETOOLONG: return "el nombre es demasiado largo";
    case EDQUOT: return "se ha superado la cuota de disco";
    case EIO: return "error de entrada/salida";
    default: return std::strerror(error);
  }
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

static std::string conNombre(const std::string& nombre, const std::string& razon) {
  return "No se pudo guardar el circuito en \"" + nombre + "\": " + razon;
}

// Room in the toolkit's message buffer. The alert is as wide as its text
// measures plus its icon and margins, and one line of text always fits its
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

std::string mensajeDeFallo(const char* nombre, int error) {
  const std::string completo = nombre, razon = razonDelFallo(error);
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

void avisarFallo(const char* nombre, int error) {
  const std::string mensaje = mensajeDeFallo(nombre, error);
  fl_close = "Cerrar";
  fl_message_title("Guardar");
  fl_alert("%s", mensaje.c_str());
}
