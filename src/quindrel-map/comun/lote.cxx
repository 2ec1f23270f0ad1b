#include "lote.h"

#include "entrada.h"
#include "fallo.h"
#include "idioma.h"
#include "opciones.h"
#include "salida.h"
#include "senales.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <new>

std::string salidaEnCarpeta(const std::string& carpeta, const std::string& entrada, const std::string& extension) {
  // Without a slash rfind gives npos, and adding 1 makes it 0: the whole name is kept.
  std::string nombre = entrada.substr(entrada.rfind('/') + 1);
  const std::size_t punto = nombre.rfind('.');
  // Only the last extension goes, so "maps/a.b.map" becomes "a.b". A dot in first place starts a
  // hidden file's name and is no extension.
  if (punto != std::string::npos && punto > 0) nombre.erase(punto);
  // An empty folder adds no slash, which would turn the name into one under the root.
  return carpeta + (carpeta.empty() || carpeta.back() == '/' ? "" : "/") + nombre + extension;
}

void comprobarLote(const std::string& carpeta, const std::vector<std::string>& entradas,
                   const std::vector<std::string>& salidas) {
  struct stat datos {};
  const bool hay = stat(carpeta.c_str(), &datos) == 0;
  if (!hay && errno != ENOENT) throw falloDeSistema(carpeta, _("cannot open the output folder"));
  if (hay && !S_ISDIR(datos.st_mode)) throw Fallo{carpeta, _("is not a folder; --output-dir names the folder to write into")};
  // An output that is one of the maps would be written while another job reads it.
  std::map<std::pair<dev_t, ino_t>, std::string> leidas;
  for (const std::string& entrada : entradas)
    if (stat(entrada.c_str(), &datos) == 0) leidas.emplace(std::make_pair(datos.st_dev, datos.st_ino), entrada);
  for (const std::string& salida : salidas) {
    if (stat(salida.c_str(), &datos) == 0 && leidas.count({datos.st_dev, datos.st_ino})) {
      throw Fallo{salida, _("is one of the maps being read; write the outputs into another folder")};
    }
  }
  std::map<std::string, std::string> de;
  for (std::size_t i = 0; i < entradas.size(); ++i) {
    if (entradas[i] == "-") throw Fallo{"-", _("standard input is no map of a batch: name each map")};
    const auto [otra, nueva] = de.emplace(salidas[i], entradas[i]);
    if (!nueva) {
      throw Fallo{salidas[i], formato(_("would be written for both %s and %s; rename one, or write them in two runs"),
                                      {otra->second, entradas[i]})};
    }
  }
  // The folder itself, once nothing else is refused, as mkdir makes it:
  // not the folders above it. Another run may have made it meanwhile.
  if (!hay && mkdir(carpeta.c_str(), 0777) != 0 && errno != EEXIST) {
    throw falloDeSistema(carpeta, _("cannot make the output folder"));
  }
  if (!hay && (stat(carpeta.c_str(), &datos) != 0 || !S_ISDIR(datos.st_mode))) {
    throw Fallo{carpeta, _("is not a folder; --output-dir names the folder to write into")};
  }
}

std::size_t trabajosDe(const std::string& texto) {
  if (texto.empty()) {
    cpu_set_t cpus;
    return sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? static_cast<std::size_t>(CPU_COUNT(&cpus)) : 1;
  }
  const auto trabajos = numero(texto, 1, 1024);
  if (!trabajos) throw Fallo{conValor("--jobs", texto), _("not a whole number from 1 to 1024")};
  return *trabajos;
}

namespace {

// One process of the batch: its maps' errors and warnings come through
// `err`, and a line "INDEX STATUS" through `fin` as each map is done.
struct Trabajador {
  pid_t pid = -1;
  // -1 marks a pipe not yet made or already closed; enLote polls only the others.
  int err = -1, fin = -1;
  // What has been read of each pipe past its last whole line.
  std::string deErr, deFin;
};

// Clears the progress line before a signal ends the run, then lets the
// signal act as it would have: only calls a handler may make.
void borrarAlTerminar(int senal) {
  const int error = errno;
  if (write(2, "\r\033[K", 4) < 0) {
  }
  errno = error;
  raise(senal);  // SA_RESETHAND: as it would have acted
}

// The progress line, on a terminal only: written over itself, cleared for
// any other line and at the end, however the run ends (Ctrl-C, SIGTERM,
// SIGHUP, SIGQUIT, an error). Signals the program ignores stay ignored.
struct Progreso {
  bool visible = isatty(2) != 0;
  std::size_t total = 0, hechos = 0;
  std::chrono::steady_clock::time_point inicio = std::chrono::steady_clock::now();
  std::optional<AlTerminar> senales{};

  Progreso() {
    if (visible) senales.emplace(borrarAlTerminar);
  }
  ~Progreso() { borrar(); }
  Progreso(const Progreso&) = delete;
  Progreso& operator=(const Progreso&) = delete;

  void borrar() const {
    if (visible) std::fputs("\r\033[K", stderr);
  }
  void dibujar() const {
    if (!visible) return;
    const double pasados = std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
    // The mean time of a finished map times those left: 10 of 40 done in 5 s leaves 5 * 30 / 10 =
    // 15 s. With none done there is no mean, and 0 is shown.
    const double quedan = hechos == 0 ? 0 : pasados * static_cast<double>(total - hechos) / static_cast<double>(hechos);
    std::fputs(("\r\033[K" + formato(_("%s of %s maps, %s s, about %s s left"),
                                     {std::to_string(hechos), std::to_string(total),
                                      std::to_string(static_cast<long long>(pasados)),
                                      std::to_string(static_cast<long long>(quedan + 0.5))}))
                   .c_str(),
               stderr);
    std::fflush(stderr);
  }
};

void trabajar(std::size_t primero, std::size_t paso, std::size_t total, int fin,
              const std::function<void(std::size_t)>& uno) {
  // The workers share no queue: of 4, worker 1 takes maps 1, 5, 9 and so on. Exceptions are caught
  // inside the loop, so a failed map does not stop those after it.
  for (std::size_t i = primero; i < total; i += paso) {
    int estado = 0;
    try {
      uno(i);
    } catch (const Fallo& fallo) {
      estado = decir(fallo);
    } catch (const std::bad_alloc&) {
      estado = 2;
    } catch (const std::exception& error) {
      estado = decir({"quindrel-map", error.what()});
    }
    std::fflush(stderr);
    const std::string linea = std::to_string(i) + " " + std::to_string(estado) + "\n";
    // A worker that cannot report ends at once; its maps without a status are the ones enLote
    // tells of.
    if (write(fin, linea.data(), linea.size()) < 0) _exit(2);
  }
}

// Takes what a worker's pipe holds; false at its end.
bool tomar(int& fd, std::string& dado) {
  char bloque[4096];
  const ssize_t n = read(fd, bloque, sizeof bloque);
  if (n > 0) {
    dado.append(bloque, static_cast<std::size_t>(n));
    return true;
  }
  // An interrupted read is no end: the pipe stays open and is polled again. Any other error is
  // taken as the end.
  if (n < 0 && errno == EINTR) return true;
  close(fd);
  // `fd` is the Trabajador's own field, so this takes the pipe out of the next poll.
  fd = -1;
  return false;
}

}  // namespace

int enLote(const std::vector<std::string>& entradas, std::size_t trabajos, const std::function<void(std::size_t)>& uno) {
  // No more processes than maps, and one even when there are none.
  trabajos = std::max<std::size_t>(1, std::min(trabajos, entradas.size()));
  // Done before the fork, so that each child inherits its share of the bound.
  repartirCotas(trabajos);
  // Text still buffered at the fork would be copied into each child and printed again by its
  // fflush.
  std::fflush(stdout);
  std::fflush(stderr);
  std::vector<Trabajador> trabajadores(trabajos);
  for (std::size_t w = 0; w < trabajos; ++w) {
    int err[2], fin[2];
    if (pipe2(err, O_CLOEXEC) != 0 || pipe2(fin, O_CLOEXEC) != 0) throw falloDeSistema("quindrel-map", _("cannot start the jobs"));
    const pid_t pid = fork();
    if (pid < 0) throw falloDeSistema("quindrel-map", _("cannot start the jobs"));
    if (pid == 0) {
      // The read ends of earlier workers came along with the fork. Held open here, they would keep
      // those workers from noticing that the parent is gone.
      for (const Trabajador& otro : trabajadores) {
        if (otro.err >= 0) close(otro.err);
        if (otro.fin >= 0) close(otro.fin);
      }
      close(err[0]);
      close(fin[0]);
      // From here on all the worker writes to stderr, decir and avisar included, goes to the
      // parent.
      dup2(err[1], 2);
      trabajar(w, trabajos, entradas.size(), fin[1], uno);
      std::fflush(nullptr);
      // _exit skips the exit handlers and static destructors the child inherited; the buffers were
      // flushed just before.
      _exit(0);
    }
    // The parent's copies of the write ends must go before the next fork. While any process holds
    // one, the pipe never reports its end and the loop below would not finish.
    close(err[1]);
    close(fin[1]);
    trabajadores[w] = {pid, err[0], fin[0], "", ""};
  }
  Progreso progreso;
  progreso.total = entradas.size();
  progreso.dibujar();
  std::vector<bool> hecho(entradas.size(), false);
  std::size_t fallidos = 0;
  for (;;) {
    std::vector<pollfd> vigilados;
    // `de[k]` describes `vigilados[k]`. Both are rebuilt each turn, as tomar closes pipes along
    // the way.
    std::vector<std::pair<std::size_t, bool>> de;  // worker, and whether it is the end-of-map pipe
    for (std::size_t w = 0; w < trabajos; ++w) {
      if (trabajadores[w].err >= 0) vigilados.push_back({trabajadores[w].err, POLLIN, 0}), de.emplace_back(w, false);
      if (trabajadores[w].fin >= 0) vigilados.push_back({trabajadores[w].fin, POLLIN, 0}), de.emplace_back(w, true);
    }
    // The loop ends when all pipes are closed, not when all maps are counted, so a killed worker
    // cannot leave it waiting.
    if (vigilados.empty()) break;
    if (poll(vigilados.data(), vigilados.size(), -1) < 0) {
      if (errno == EINTR) continue;
      throw falloDeSistema("quindrel-map", _("cannot follow the jobs"));
    }
    for (std::size_t k = 0; k < vigilados.size(); ++k) {
      // Any event counts, not just POLLIN: a closed pipe may raise POLLHUP alone, and only a read
      // finds its end.
      if (vigilados[k].revents == 0) continue;
      Trabajador& t = trabajadores[de[k].first];
      std::string& dado = de[k].second ? t.deFin : t.deErr;
      tomar(de[k].second ? t.fin : t.err, dado);
      // A read may stop in the middle of a line. Only whole lines are taken, so messages of two
      // workers never mix within one.
      for (std::size_t salto; (salto = dado.find('\n')) != std::string::npos; dado.erase(0, salto + 1)) {
        const std::string linea = dado.substr(0, salto);
        if (de[k].second) {
          // stoul stops at the blank: "7 2" is map 7 with status 2, counted as failed.
          const std::size_t i = std::stoul(linea);
          hecho[i] = true;
          ++progreso.hechos;
          if (linea.substr(linea.find(' ') + 1) != "0") ++fallidos;
        } else {
          progreso.borrar();
          std::fputs((linea + "\n").c_str(), stderr);
        }
      }
      progreso.dibujar();
    }
  }
  for (const Trabajador& t : trabajadores) {
    int estado = 0;
    // Only reaps the children. Their exit status is not used; `hecho` tells which maps were
    // finished.
    while (waitpid(t.pid, &estado, 0) < 0 && errno == EINTR) {
    }
  }
  progreso.borrar();
  // A last message without a line end is still held here, and is printed once the pipes are
  // closed.
  for (const Trabajador& t : trabajadores)
    if (!t.deErr.empty()) std::fputs((t.deErr + "\n").c_str(), stderr);
  // A map whose job ended before it was done (killed, out of memory) is told.
  for (std::size_t i = 0; i < entradas.size(); ++i) {
    // Maps that reported a failure were counted as their status came in, so none is counted twice.
    if (hecho[i]) continue;
    ++fallidos;
    decir({entradas[i], _("its job ended before it was done")});
  }
  return fallidos ? 2 : 0;
}
