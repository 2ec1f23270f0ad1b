// What a test needs of the kernel that a machine may refuse: a chroot, a
// container or a sysctl can deny namespaces and mounts to every process in
// it. Each check answers in a moment, in a child of its own, so that a test
// skips with the reason instead of waiting on a child that could not start.
#ifndef QUINDREL_TESTS_ESPACIOS_H
#define QUINDREL_TESTS_ESPACIOS_H

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

// Empty when `intento`, run in a child, succeeds; else what is missing,
// `que` naming it, and the kernel's reason (errno as the attempt left it).
inline std::string faltaEnUnHijo(const char* que, const std::function<bool()>& intento) {
  const pid_t hijo = fork();
  if (hijo < 0) return std::string("cannot fork to try ") + que + ": " + std::strerror(errno);
  if (hijo == 0) _exit(intento() ? 0 : errno ? errno : EPERM);
  int estado = 0;
  if (waitpid(hijo, &estado, 0) != hijo || !WIFEXITED(estado)) return std::string("trying ") + que + " failed";
  if (WEXITSTATUS(estado) == 0) return "";
  return std::string("no ") + que + " here (" + std::strerror(WEXITSTATUS(estado)) + ")";
}

// The namespaces `banderas` names (CLONE_NEWUSER, CLONE_NEWPID, ...).
inline std::string faltaEspacio(int banderas, const char* que) {
  return faltaEnUnHijo(que, [banderas] { return unshare(banderas) == 0; });
}

// Mounts of a process's own: a mount namespace whose mounts, from / down,
// are private to it, as `unshare -m` makes them. A chroot whose root is no
// mount point cannot make them so.
inline std::string faltaMontajePropio() {
  return faltaEnUnHijo("mount namespace with / of its own", [] {
    return unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
  });
}

#endif
