/*
 * Times a program from just before its fork until the X server reports a mapped window, and
 * returns the median for the editor and for its two floor programs. The three run in turn within
 * each round, so a slow spell of the machine falls on all of them. hastaMapear depends on
 * medirArranques having selected SubstructureNotifyMask on the root window first: without it no
 * MapNotify would arrive and each call would last its full 30 seconds.
 */
#include "arranque.h"

#include "comun.h"
#include "support/xdriver.h"

#include <X11/Xlib.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#ifndef QUINDREL_MINIMO
#error "QUINDREL_MINIMO must name the minimal FLTK program"
#endif
#ifndef QUINDREL_VACIO
#error "QUINDREL_VACIO must name the program of an empty window"
#endif

namespace {

double hastaMapear(Display* d, const char* programa) {
  // Empties what the previous child left in the queue: a MapNotify still waiting there would end
  // this measurement at once.
  while (XPending(d)) {
    XEvent viejo;
    XNextEvent(d, &viejo);
  }
  const double inicio = ahora();
  const pid_t pid = fork();
  if (pid == 0) {
    const int nulo = open("/dev/null", O_WRONLY);
    dup2(nulo, 1);
    dup2(nulo, 2);
    execl(programa, programa, static_cast<char*>(nullptr));
    _exit(127);
  }
  double mapeado = -1;
  pollfd conexion{ConnectionNumber(d), POLLIN, 0};
  while (mapeado < 0 && ahora() - inicio < 30) {
    // Xlib may already hold events it has read from the socket, which poll would not see, so its
    // queue is asked first. The 100 ms limit brings the loop back to check the 30 seconds.
    if (!XPending(d)) {
      poll(&conexion, 1, 100);
      continue;
    }
    XEvent evento;
    XNextEvent(d, &evento);
    if (evento.type == MapNotify) mapeado = ahora() - inicio;
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  if (mapeado < 0) std::fprintf(stderr, "%s never mapped a window\n", programa);
  return mapeado;
}

}  // namespace

Arranques medirArranques() {
  Display* d = XOpenDisplay(nullptr);
  XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
  std::vector<double> te, tm, tv;
  for (int i = 0; i < (pequeno ? 1 : 20); ++i) {
    te.push_back(hastaMapear(d, xd::ejecutable()));
    tm.push_back(hastaMapear(d, QUINDREL_MINIMO));
    tv.push_back(hastaMapear(d, QUINDREL_VACIO));
  }
  XCloseDisplay(d);
  return {mediana(te), mediana(tm), mediana(tv)};
}
