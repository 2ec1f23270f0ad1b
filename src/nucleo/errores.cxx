/*
 * Turns an errno into a sentence for the user, by way of two constant tables that pair each listed
 * number with an English and a Spanish text. A failed save is looked up first in the table of
 * meanings special to saving, then in the general one, and last in the C library, so the narrower
 * wording wins. Other errors start at the general table. Nothing here reads errno itself: the
 * caller passes the number, saved before later calls can change it.
 */
#include "errores.h"

#include <cerrno>
#include <cstring>
#include <iterator>
#include <libintl.h>

// A text the catalogues translate, marked where it is written.
#define N_(texto) texto

namespace {

// One row of either table. The pointers are to string literals, so rows need no cleanup and can be
// handed out by address.
struct Texto {
  // The key of the row. No number appears twice within a table, though one may stand in both, as
  // EPERM does.
  int error;
  // Also the key gettext looks up: a text reworded here but not in the catalogues comes out in
  // English.
  const char* ingles;
  // Returned as written, without gettext, so a change in the Spanish catalogue does not reach it.
  const char* espanol;
};

// English as the C library says it, so that English output stays what
// scripts have seen; the catalogues say it in each language in the
// project's words (archivo, carpeta), which glibc's does not use, and the
// editor's alert in its Spanish, the same as the Spanish catalogue's.
constexpr Texto generales[] = {
    {EPERM, N_("Operation not permitted"), "operación no permitida"},
    {ENOENT, N_("No such file or directory"), "no existe el archivo o la carpeta"},
    {EINTR, N_("Interrupted system call"), "la operación se interrumpió"},
    {EIO, N_("Input/output error"), "error de entrada/salida"},
    {ENXIO, N_("No such device or address"), "no existe ese dispositivo o esa dirección"},
    {E2BIG, N_("Argument list too long"), "la lista de argumentos es demasiado larga"},
    {EBADF, N_("Bad file descriptor"), "el descriptor de archivo no es válido"},
    {EAGAIN, N_("Resource temporarily unavailable"), "el recurso no está disponible por ahora"},
    {ENOMEM, N_("Cannot allocate memory"), "no queda memoria"},
    {EACCES, N_("Permission denied"), "permiso denegado"},
    {EFAULT, N_("Bad address"), "error interno del programa"},
    {EBUSY, N_("Device or resource busy"), "el archivo está en uso por el sistema"},
    {EEXIST, N_("File exists"), "el archivo ya existe"},
    {EXDEV, N_("Invalid cross-device link"), "el archivo está en otro sistema de archivos"},
    {ENODEV, N_("No such device"), "no existe ese dispositivo"},
    {ENOTDIR, N_("Not a directory"), "una parte del nombre no es una carpeta"},
    {EISDIR, N_("Is a directory"), "es una carpeta"},
    {EINVAL, N_("Invalid argument"), "argumento no válido"},
    {ENFILE, N_("Too many open files in system"), "hay demasiados archivos abiertos en el sistema"},
    {EMFILE, N_("Too many open files"), "hay demasiados archivos abiertos"},
    {ENOTTY, N_("Inappropriate ioctl for device"), "ese dispositivo no admite la operación"},
    {ETXTBSY, N_("Text file busy"), "el archivo es un programa en ejecución"},
    {EFBIG, N_("File too large"), "el archivo sería demasiado grande"},
    {ENOSPC, N_("No space left on device"), "no queda espacio en el disco"},
    {ESPIPE, N_("Illegal seek"), "ese archivo no permite desplazarse por él"},
    {EROFS, N_("Read-only file system"), "el sistema de archivos es de solo lectura"},
    {EMLINK, N_("Too many links"), "demasiados enlaces a ese archivo"},
    {EPIPE, N_("Broken pipe"), "quien leía de esa tubería la ha cerrado"},
    {ERANGE, N_("Numerical result out of range"), "resultado fuera de rango"},
    {ENAMETOOLONG, N_("File name too long"), "el nombre es demasiado largo"},
    {ENOSYS, N_("Function not implemented"), "el sistema no admite la operación"},
    {ENOTEMPTY, N_("Directory not empty"), "la carpeta no está vacía"},
    {ELOOP, N_("Too many levels of symbolic links"),
     "demasiados enlaces simbólicos, o un enlace que no se puede seguir aquí"},
    {ENODATA, N_("No data available"), "no hay datos"},
    {EOVERFLOW, N_("Value too large for defined data type"), "el archivo es demasiado grande para abrirlo"},
    {EBADFD, N_("File descriptor in bad state"), "el descriptor de archivo está en mal estado"},
    {EDESTADDRREQ, N_("Destination address required"), "el archivo no tiene destino"},
    {ENOTSUP, N_("Operation not supported"), "el sistema de archivos no admite la operación"},
    {ETIMEDOUT, N_("Connection timed out"), "se agotó el tiempo de espera"},
    {ESTALE, N_("Stale file handle"), "el archivo ya no está donde estaba"},
    {EDQUOT, N_("Disk quota exceeded"), "se ha superado la cuota de disco"},
};

// What an errno means when a save ends with it.
constexpr Texto alGuardar[] = {
    {ENXIO, N_("nobody reads from that pipe, or no such device"), "nadie lee de esa tubería o no existe ese dispositivo"},
    {E2BIG, N_("the file's attributes could not be copied"), "no se pudieron copiar los atributos del archivo"},
    {ERANGE, N_("the file's attributes could not be copied"), "no se pudieron copiar los atributos del archivo"},
    {ENODATA, N_("the file's attributes could not be copied"), "no se pudieron copiar los atributos del archivo"},
    {EBADF, N_("the file was closed during the save"), "el archivo se cerró durante el guardado"},
    {EAGAIN, N_("the file cannot be written now"), "ahora no se puede escribir en el archivo"},
    {EEXIST, N_("another file took the name during the save"), "otro archivo tomó ese nombre durante el guardado"},
    {ENODEV, N_("that device cannot hold a map"), "ese dispositivo no admite guardar un mapa"},
    {ESPIPE, N_("that device cannot hold a map"), "ese dispositivo no admite guardar un mapa"},
    {EINVAL, N_("the name or the file cannot be saved to"), "el nombre o el archivo no son válidos para guardar"},
    {EPERM, N_("Permission denied"), "permiso denegado"},
    {ENOTEMPTY, N_("a folder that is not empty has that name"), "hay una carpeta no vacía con ese nombre"},
    {ETIMEDOUT, N_("the reader took nothing in time"), "quien lee de ese archivo no lo ha leído a tiempo"},
    {ESTALE, N_("the name came to lead to another file during the save"),
     "el nombre pasó a designar otro archivo durante el guardado"},
};

// N is deduced from the array, so one search serves both tables whatever their length, and a row
// can be added without touching a count.
template <std::size_t N>
const Texto* buscar(const Texto (&tabla)[N], int error) {
  // By reference, since the address of the row is returned: a copy would be gone by then.
  for (const Texto& texto : tabla)
    if (texto.error == error) return &texto;
  // Null is the signal to go on to the next source of words, not a failure.
  return nullptr;
}

// Translation happens here, at each call, because the tables are constants built before any locale
// is chosen.
std::string dicho(const Texto& texto, Lengua lengua) {
  // gettext gives back the English text itself where the catalogue has no entry.
  return lengua == Lengua::espanol ? texto.espanol : gettext(texto.ingles);
}

}  // namespace

std::string textoDelError(int error, Lengua lengua) {
  if (const Texto* texto = buscar(generales, error)) return dicho(*texto, lengua);
  // The library may leave this buffer unused and return a string of its own, so only the returned
  // pointer is read.
  char espacio[256];
  // GNU's strerror_r: state of its own, so that threads may tell errors at once.
  const char* sistema = strerror_r(error, espacio, sizeof espacio);
  // The text is copied into the result before the buffer goes out of scope. The language asked for
  // plays no part in this branch.
  return std::string(sistema) + " (error " + std::to_string(error) + ")";
}

std::string textoDelFalloAlGuardar(int error, Lengua lengua) {
  // ESTALE in Spanish stops here with "el nombre pasó a designar otro archivo durante el
  // guardado", where textoDelError would say "el archivo ya no está donde estaba".
  if (const Texto* texto = buscar(alGuardar, error)) return dicho(*texto, lengua);
  // ENOSPC has no row for saving, so it gets the general "no queda espacio en el disco".
  return textoDelError(error, lengua);
}
