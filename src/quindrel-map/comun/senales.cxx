/*
 * Sets a handler on the ending signals while an object lives, then restores the actions it
 * replaced.
 */
#include "senales.h"

AlTerminar::AlTerminar(void (*manejador)(int)) {
  struct sigaction nueva {};
  nueva.sa_handler = manejador;
  // Without SA_NODEFER a signal raised in its own handler would wait until that returned.
  nueva.sa_flags = SA_RESETHAND | SA_NODEFER;
  sigemptyset(&nueva.sa_mask);
  for (std::size_t i = 0; i < std::size(senalesDeFin); ++i) {
    sigaction(senalesDeFin[i], nullptr, &previas[i]);
    if (previas[i].sa_handler == SIG_DFL) sigaction(senalesDeFin[i], &nueva, nullptr);
  }
}

AlTerminar::~AlTerminar() {
  for (std::size_t i = 0; i < std::size(senalesDeFin); ++i)
    if (previas[i].sa_handler == SIG_DFL) sigaction(senalesDeFin[i], &previas[i], nullptr);
}
