#include "errores.h"

#include <cerrno>
#include <cstring>
#include <iterator>

namespace {

struct Texto {
  int error;
  const char* ingles;
  const char* espanol;
};

// English as the C library says it, so that English output stays what
// scripts have seen; Spanish in the project's words (archivo, carpeta),
// which glibc's catalogue does not use.
constexpr Texto generales[] = {
    {EPERM, "Operation not permitted", "operación no permitida"},
    {ENOENT, "No such file or directory", "no existe el archivo o la carpeta"},
    {EINTR, "Interrupted system call", "la operación se interrumpió"},
    {EIO, "Input/output error", "error de entrada/salida"},
    {ENXIO, "No such device or address", "no existe ese dispositivo o esa dirección"},
    {E2BIG, "Argument list too long", "la lista de argumentos es demasiado larga"},
    {EBADF, "Bad file descriptor", "el descriptor de archivo no es válido"},
    {EAGAIN, "Resource temporarily unavailable", "el recurso no está disponible por ahora"},
    {ENOMEM, "Cannot allocate memory", "no queda memoria"},
    {EACCES, "Permission denied", "permiso denegado"},
    {EFAULT, "Bad address", "error interno del programa"},
    {EBUSY, "Device or resource busy", "el archivo está en uso por el sistema"},
    {EEXIST, "File exists", "el archivo ya existe"},
    {EXDEV, "Invalid cross-device link", "el archivo está en otro sistema de archivos"},
    {ENODEV, "No such device", "no existe ese dispositivo"},
    {ENOTDIR, "Not a directory", "una parte del nombre no es una carpeta"},
    {EISDIR, "Is a directory", "es una carpeta"},
    {EINVAL, "Invalid argument", "argumento no válido"},
    {ENFILE, "Too many open files in system", "hay demasiados archivos abiertos en el sistema"},
    {EMFILE, "Too many open files", "hay demasiados archivos abiertos"},
    {ENOTTY, "Inappropriate ioctl for device", "ese dispositivo no admite la operación"},
    {ETXTBSY, "Text file busy", "el archivo es un programa en ejecución"},
    {EFBIG, "File too large", "el archivo sería demasiado grande"},
    {ENOSPC, "No space left on device", "no queda espacio en el disco"},
    {ESPIPE, "Illegal seek", "ese archivo no permite desplazarse por él"},
    {EROFS, "Read-only file system", "el sistema de archivos es de solo lectura"},
    {EMLINK, "Too many links", "demasiados enlaces a ese archivo"},
    {EPIPE, "Broken pipe", "quien leía de esa tubería la ha cerrado"},
    {ERANGE, "Numerical result out of range", "resultado fuera de rango"},
    {ENAMETOOLONG, "File name too long", "el nombre es demasiado largo"},
    {ENOSYS, "Function not implemented", "el sistema no admite la operación"},
    {ENOTEMPTY, "Directory not empty", "la carpeta no está vacía"},
    {ELOOP, "Too many levels of symbolic links",
     "demasiados enlaces simbólicos, o un enlace que no se puede seguir aquí"},
    {ENODATA, "No data available", "no hay datos"},
    {EOVERFLOW, "Value too large for defined data type", "el archivo es demasiado grande para abrirlo"},
    {EBADFD, "File descriptor in bad state", "el descriptor de archivo está en mal estado"},
    {EDESTADDRREQ, "Destination address required", "el archivo no tiene destino"},
    {ENOTSUP, "Operation not supported", "el sistema de archivos no admite la operación"},
    {ETIMEDOUT, "Connection timed out", "se agotó el tiempo de espera"},
    {ESTALE, "Stale file handle", "el archivo ya no está donde estaba"},
    {EDQUOT, "Disk quota exceeded", "se ha superado la cuota de disco"},
};

// What an errno means when a save ends with it.
constexpr Texto alGuardar[] = {
    {ENXIO, "nobody reads from that pipe, or no such device", "nadie lee de esa tubería o no existe ese dispositivo"},
    {E2BIG, "the file's attributes could not be copied", "no se pudieron copiar los atributos del archivo"},
    {ERANGE, "the file's attributes could not be copied", "no se pudieron copiar los atributos del archivo"},
    {ENODATA, "the file's attributes could not be copied", "no se pudieron copiar los atributos del archivo"},
    {EBADF, "the file was closed during the save", "el archivo se cerró durante el guardado"},
    {EAGAIN, "the file cannot be written now", "ahora no se puede escribir en el archivo"},
    {EEXIST, "another file took the name during the save", "otro archivo tomó ese nombre durante el guardado"},
    {ENODEV, "that device cannot hold a map", "ese dispositivo no admite guardar un mapa"},
    {ESPIPE, "that device cannot hold a map", "ese dispositivo no admite guardar un mapa"},
    {EINVAL, "the name or the file cannot be saved to", "el nombre o el archivo no son válidos para guardar"},
    {EPERM, "Permission denied", "permiso denegado"},
    {ENOTEMPTY, "a folder that is not empty has that name", "hay una carpeta no vacía con ese nombre"},
    {ETIMEDOUT, "the reader took nothing in time", "quien lee de ese archivo no lo ha leído a tiempo"},
    {ESTALE, "the name came to lead to another file during the save",
     "el nombre pasó a designar otro archivo durante el guardado"},
};

template <std::size_t N>
const Texto* buscar(const Texto (&tabla)[N], int error) {
  for (const Texto& texto : tabla)
    if (texto.error == error) return &texto;
  return nullptr;
}

std::string dicho(const Texto& texto, Lengua lengua) {
  return lengua == Lengua::espanol ? texto.espanol : texto.ingles;
}

}  // namespace

std::string textoDelError(int error, Lengua lengua) {
  if (const Texto* texto = buscar(generales, error)) return dicho(*texto, lengua);
  char espacio[256];
  // GNU's strerror_r: state of its own, so that threads may tell errors at once.
  const char* sistema = strerror_r(error, espacio, sizeof espacio);
  return std::string(sistema) + " (error " + std::to_string(error) + ")";
}

std::string textoDelFalloAlGuardar(int error, Lengua lengua) {
  if (const Texto* texto = buscar(alGuardar, error)) return dicho(*texto, lengua);
  return textoDelError(error, lengua);
}
