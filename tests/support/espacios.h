// What a test needs of the kernel that a machine may refuse: a chroot, a
// container or a sysctl can deny namespaces to every process in it. Each
// check answers in a moment, in a child of its own, so that a test skips
// with the reason instead of waiting on a child that could not start.
#ifndef QUINDREL_TESTS_ESPACIOS_H
#define QUINDREL_TESTS_ESPACIOS_H

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

// Empty when a process here may make the namespaces `banderas` names
// (CLONE_NEWUSER, CLONE_NEWNS, CLONE_NEWPID, ...); else what is missing,
// `que` naming it, and the kernel's reason.
inline std::string faltaEspacio(int banderas, const char* que) {
  const pid_t hijo = fork();
  if (hijo < 0) return std::string("cannot fork to try ") + que + ": " + std::strerror(errno);
  if (hijo == 0) _exit(unshare(banderas) == 0 ? 0 : errno);
  int estado = 0;
  if (waitpid(hijo, &estado, 0) != hijo || !WIFEXITED(estado)) return std::string("trying ") + que + " failed";
  if (WEXITSTATUS(estado) == 0) return "";
  return std::string("no ") + que + " here (" + std::strerror(WEXITSTATUS(estado)) + ")";
}

#endif
