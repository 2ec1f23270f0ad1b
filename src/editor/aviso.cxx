#include "aviso.h"

#include <FL/fl_ask.H>
#include <FL/fl_draw.H>
#include <FL/fl_utf8.h>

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

// The alert's label reads "@" as the start of a symbol; "@@" shows one "@".
static std::string sinSimbolos(const std::string& texto) {
  std::string resultado;
  for (char c : texto) {
    resultado += c;
    if (c == '@') resultado += '@';
  }
  return resultado;
}

static std::string conNombre(const std::string& nombre, const std::string& razon) {
  return "No se pudo guardar el circuito en \"" + sinSimbolos(nombre) + "\": " + razon;
}

// Room in the toolkit's message buffer, and in width for the text on a
// 1,024-pixel screen beside the alert's icon and margins.
constexpr std::size_t maxBytesDelMensaje = 1023;
constexpr double maxAnchoDelMensaje = 860;

static bool cabe(const std::string& mensaje) {
  if (mensaje.size() > maxBytesDelMensaje) return false;
  fl_font(fl_message_font_, fl_message_size_ < 0 ? FL_NORMAL_SIZE : fl_message_size_);
  return fl_width(mensaje.c_str(), static_cast<int>(mensaje.size())) <= maxAnchoDelMensaje;
}

// Cut points move back to the start of a character, so none is split.
static std::size_t inicioDeCaracter(const std::string& texto, std::size_t i) {
  const char* inicio = texto.data();
  return static_cast<std::size_t>(fl_utf8back(inicio + i, inicio, inicio + texto.size()) - inicio);
}

std::string mensajeDeFallo(const char* nombre, int error) {
  const std::string completo = nombre, razon = razonDelFallo(error);
  std::string mensaje = conNombre(completo, razon);
  // Keep the start and the end of a long name, as many bytes of each as fit.
  for (std::size_t mitad = std::min<std::size_t>(completo.size() / 2, maxBytesDelMensaje);
       !cabe(mensaje) && mitad > 0; --mitad) {
    const std::size_t fin = inicioDeCaracter(completo, mitad);
    const std::size_t desde = inicioDeCaracter(completo, completo.size() - mitad);
    mensaje = conNombre(completo.substr(0, fin) + "\xE2\x80\xA6" + completo.substr(desde), razon);
  }
  return mensaje;
}

void avisarFallo(const char* nombre, int error) {
  const std::string mensaje = mensajeDeFallo(nombre, error);
  fl_close = "Cerrar";
  fl_message_title("Guardar");
  fl_alert("%s", mensaje.c_str());
}
