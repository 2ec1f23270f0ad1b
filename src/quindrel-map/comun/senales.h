// The signals that end a run at once, and what a run tidies up before they
// do: a half-made folder, a progress line.
#ifndef QUINDREL_MAPA_SENALES_H
#define QUINDREL_MAPA_SENALES_H

#include <signal.h>

#include <iterator>

constexpr int senalesDeFin[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// While it lives, each of those signals whose action is the default runs
// `manejador` instead, with the default action already back
// (SA_RESETHAND), so that raising the signal there acts as it would have.
// Signals the program ignores stay ignored.
class AlTerminar {
 public:
  explicit AlTerminar(void (*manejador)(int));
  ~AlTerminar();
  AlTerminar(const AlTerminar&) = delete;
  AlTerminar& operator=(const AlTerminar&) = delete;

 private:
  struct sigaction previas[std::size(senalesDeFin)] = {};
};

#endif
