#include "xvfb.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

static pid_t servidorPropio = -1;

void pararXvfb(pid_t& servidor) {
  if (servidor <= 0) return;
  kill(servidor, SIGTERM);
  waitpid(servidor, nullptr, 0);
  servidor = -1;
}

void pararXvfb() { pararXvfb(servidorPropio); }

std::string lanzarXvfb(pid_t& servidor, const std::string& pantalla) {
  int tubo[2];
  if (pipe(tubo) != 0) throw std::runtime_error("pipe for Xvfb failed");
  servidor = fork();
  if (servidor < 0) throw std::runtime_error("fork for Xvfb failed");
  if (servidor == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    close(tubo[0]);
    // It reports every display number it finds taken on the way to a free one.
    const int nulo = open("/dev/null", O_WRONLY);
    if (nulo >= 0) dup2(nulo, 2);
    const std::string fd = std::to_string(tubo[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", pantalla.c_str(),
           "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(tubo[1]);
  // Xvfb writes the display number it took once it accepts connections.
  std::string numero;
  pollfd espera{tubo[0], POLLIN, 0};
  char c;
  while (poll(&espera, 1, 20000) > 0 && read(tubo[0], &c, 1) == 1 && c != '\n') numero += c;
  close(tubo[0]);
  if (numero.empty()) {
    pararXvfb(servidor);
    throw std::runtime_error("Xvfb did not start (is the xvfb package installed?)");
  }
  return ":" + numero;
}

void iniciarXvfb() {
  setenv("DISPLAY", lanzarXvfb(servidorPropio).c_str(), 1);
  unsetenv("FLTK_SCHEME");  // the standard look, whatever the caller's desktop uses
}
