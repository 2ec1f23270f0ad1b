#include "atributos.h"

#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// After a call that failed to give the new file what the old one carried:
// a refusal (this process may not, the file system cannot) leaves writing
// in place; a failure of the disk fails the save.
Rumbo trasNegativa() { return esNegativa(errno) ? Rumbo::enSuSitio : Rumbo::fallido; }

// The extended attributes a copy of a file should carry: the access ACL
// and the user, security and trusted ones. Empty when there are none.
bool nombresDeAtributos(int fd, std::vector<std::string>& nombres) {
  nombres.clear();
  std::vector<char> lista;
  for (;;) {
    const ssize_t n = llamar("flistxattr", [&] { return ::flistxattr(fd, lista.data(), lista.size()); });
    if (n < 0 && errno == ERANGE) {
      lista.resize(lista.size() * 2 + 256);
      continue;
    }
    if (n < 0) return errno == ENOTSUP || errno == EOPNOTSUPP;  // a file system without any
    if (static_cast<std::size_t>(n) > lista.size()) {
      lista.resize(static_cast<std::size_t>(n));
      continue;
    }
    for (std::size_t i = 0; i < static_cast<std::size_t>(n); i += std::strlen(lista.data() + i) + 1) {
      const std::string nombre = lista.data() + i;
      if (nombre == "system.posix_acl_access" || nombre.rfind("user.", 0) == 0 ||
          nombre.rfind("security.", 0) == 0 || nombre.rfind("trusted.", 0) == 0)
        nombres.push_back(nombre);
    }
    return true;
  }
}

bool leerAtributo(int fd, const std::string& nombre, std::string& valor) {
  for (valor.assign(256, '\0');;) {
    const ssize_t n = llamar("fgetxattr", [&] { return ::fgetxattr(fd, nombre.c_str(), valor.data(), valor.size()); });
    if (n >= 0) {
      valor.resize(static_cast<std::size_t>(n));
      return true;
    }
    if (errno != ERANGE) return false;
    valor.resize(valor.size() * 4);
  }
}

// The inode flags a user sets on a file (chattr) that a copy should carry.
constexpr int banderasDelUsuario = FS_NODUMP_FL | FS_NOATIME_FL | FS_SYNC_FL | FS_COMPR_FL | FS_NOCOW_FL;

// Gives the new file the old one's flags. A file system without flags
// (ENOTTY) has none to give.
Rumbo copiarBanderas(int viejo, int nuevo) {
  int antes = 0, despues = 0;
  if (::ioctl(viejo, FS_IOC_GETFLAGS, &antes) != 0) return Rumbo::hecho;
  if (::ioctl(nuevo, FS_IOC_GETFLAGS, &despues) != 0) return (antes & banderasDelUsuario) ? Rumbo::enSuSitio : Rumbo::hecho;
  if ((antes & banderasDelUsuario) == (despues & banderasDelUsuario)) return Rumbo::hecho;
  int puestas = (despues & ~banderasDelUsuario) | (antes & banderasDelUsuario);
  if (::ioctl(nuevo, FS_IOC_SETFLAGS, &puestas) != 0 || ::ioctl(nuevo, FS_IOC_GETFLAGS, &despues) != 0 ||
      (despues & banderasDelUsuario) != (antes & banderasDelUsuario))
    return Rumbo::enSuSitio;
  return Rumbo::hecho;
}

// Whether the kernel shows the file's owner or group as its overflow id
// (/proc/sys/kernel/overflowuid, overflowgid; 65534 unless set otherwise):
// an id this user namespace does not map, which no new file may be given,
// though the namespace may map the overflow id itself to another user.
bool duenoDesconocido(const struct stat& datos) {
  const auto desbordado = [](const char* archivo) {
    unsigned long id = 65534;
    if (std::FILE* f = std::fopen(archivo, "re")) {
      if (std::fscanf(f, "%lu", &id) != 1) id = 65534;
      std::fclose(f);
    }
    return id;
  };
  return datos.st_uid == desbordado("/proc/sys/kernel/overflowuid") ||
         datos.st_gid == desbordado("/proc/sys/kernel/overflowgid");
}

}  // namespace

void banderasPrevias(int viejo, int nuevo) {
  int antes = 0, despues = 0;
  if (::ioctl(viejo, FS_IOC_GETFLAGS, &antes) != 0 || (antes & FS_NOCOW_FL) == 0) return;
  if (::ioctl(nuevo, FS_IOC_GETFLAGS, &despues) != 0) return;
  despues |= FS_NOCOW_FL;
  ::ioctl(nuevo, FS_IOC_SETFLAGS, &despues);
}

Rumbo copiarAtributos(int viejo, const struct stat& datos, int nuevo) {
  const Etapa etapa(Paso::atributos);
  if (duenoDesconocido(datos)) return Rumbo::enSuSitio;
  if (llamar("fchown", [&] { return ::fchown(nuevo, datos.st_uid, datos.st_gid); }) != 0) return trasNegativa();
  // The mode first: setting an ACL sets the mode bits it covers.
  if (llamar("fchmod", [&] { return ::fchmod(nuevo, datos.st_mode & 07777); }) != 0) return trasNegativa();
  std::vector<std::string> nombres, heredados;
  if (!nombresDeAtributos(viejo, nombres) || !nombresDeAtributos(nuevo, heredados)) return trasNegativa();
  // An ACL the new file took from its folder's default, the old one lacks.
  for (const std::string& nombre : heredados)
    if (std::find(nombres.begin(), nombres.end(), nombre) == nombres.end() &&
        llamar("fremovexattr", [&] { return ::fremovexattr(nuevo, nombre.c_str()); }) != 0)
      return trasNegativa();
  std::string valor, devuelto;
  for (const std::string& nombre : nombres) {
    if (!leerAtributo(viejo, nombre, valor)) return trasNegativa();
    if (llamar("fsetxattr", [&] { return ::fsetxattr(nuevo, nombre.c_str(), valor.data(), valor.size(), 0); }) != 0)
      return trasNegativa();
    if (!leerAtributo(nuevo, nombre, devuelto)) return trasNegativa();
    if (devuelto != valor) return Rumbo::enSuSitio;
  }
  struct stat ahora {};
  if (llamar("fstat", [&] { return ::fstat(nuevo, &ahora); }) != 0) return Rumbo::fallido;
  const bool iguales = ahora.st_uid == datos.st_uid && ahora.st_gid == datos.st_gid &&
                       (ahora.st_mode & 07777) == (datos.st_mode & 07777);
  return iguales ? copiarBanderas(viejo, nuevo) : Rumbo::enSuSitio;
}


bool esNegativa(int error) {
  return error == EPERM || error == EACCES || error == ENOTSUP || error == EOPNOTSUPP || error == ENOSYS ||
         error == ERANGE || error == E2BIG || error == EINVAL;
}
