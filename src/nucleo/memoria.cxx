#include "memoria.h"

#include <dirent.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <limits>
#include <sstream>
#include <utility>
#include <vector>

namespace {

constexpr std::uint64_t sinLimite = std::numeric_limits<std::uint64_t>::max();

std::uint64_t restar(std::uint64_t limite, std::uint64_t usado) { return limite > usado ? limite - usado : 0; }

// A cgroup file holds a number, or "max" for no limit.
std::uint64_t leerValor(const std::string& camino) {
  std::ifstream archivo(camino);
  std::string palabra;
  if (!(archivo >> palabra) || palabra == "max") return sinLimite;
  try {
    return std::stoull(palabra);
  } catch (const std::exception&) {
    return sinLimite;
  }
}

// The number after `clave` in a cgroup's memory.stat; 0 when it is not there.
std::uint64_t leerClave(const std::string& camino, const std::string& clave) {
  std::ifstream archivo(camino);
  std::string nombre;
  std::uint64_t valor = 0;
  while (archivo >> nombre >> valor)
    if (nombre == clave) return valor;
  return 0;
}

// A field of mountinfo, whose blanks, tabs, newlines and backslashes come
// as octal escapes ("\040" for a blank).
std::string decodificar(const std::string& campo) {
  std::string texto;
  for (std::size_t i = 0; i < campo.size(); ++i) {
    const bool octal = campo[i] == '\\' && i + 3 < campo.size() &&
                       campo.substr(i + 1, 3).find_first_not_of("01234567") == std::string::npos;
    if (octal) {
      texto += static_cast<char>(std::stoi(campo.substr(i + 1, 3), nullptr, 8));
      i += 3;
    } else {
      texto += campo[i];
    }
  }
  return texto;
}

std::vector<std::string> partir(const std::string& texto, char separador) {
  std::vector<std::string> partes;
  std::istringstream entrada(texto);
  for (std::string parte; std::getline(entrada, parte, separador);) partes.push_back(parte);
  return partes;
}

// Where the hierarchy mounted with file system `tipo` (and, for v1, the
// memory controller) is, and which of its cgroups that mount shows at its
// top; empty when it is not mounted.
bool buscarMontaje(const std::string& raiz, const std::string& tipo, std::string& punto, std::string& base) {
  std::ifstream montajes(raiz + "/proc/self/mountinfo");
  for (std::string linea; std::getline(montajes, linea);) {
    const std::size_t guion = linea.find(" - ");
    if (guion == std::string::npos) continue;
    const std::vector<std::string> antes = partir(linea.substr(0, guion), ' ');
    const std::vector<std::string> despues = partir(linea.substr(guion + 3), ' ');
    if (antes.size() < 5 || despues.size() < 3 || despues[0] != tipo) continue;
    const std::vector<std::string> opciones = partir(despues[2], ',');
    if (tipo == "cgroup" && std::find(opciones.begin(), opciones.end(), "memory") == opciones.end()) continue;
    base = decodificar(antes[3]);
    punto = decodificar(antes[4]);
    return true;
  }
  return false;
}

// The room the cgroup whose files are in `carpeta` leaves. The page cache
// it holds that the kernel can take back before it refuses an allocation
// counts as room, active or not, but for what is yet to be written: without
// it a container whose cache has filled its limit has no room at all.
std::uint64_t holguraDeCarpeta(const std::string& carpeta, const std::string& tipo) {
  const bool v2 = tipo == "cgroup2";
  const std::string stat = carpeta + "memory.stat";
  const std::uint64_t limite = v2 ? std::min(leerValor(carpeta + "memory.max"), leerValor(carpeta + "memory.high"))
                                  : leerValor(carpeta + "memory.limit_in_bytes");
  if (limite == sinLimite) return sinLimite;
  const std::uint64_t cache = v2 ? leerClave(stat, "active_file") + leerClave(stat, "inactive_file")
                                 : leerClave(stat, "total_active_file") + leerClave(stat, "total_inactive_file");
  const std::uint64_t sucia = v2 ? leerClave(stat, "file_dirty") + leerClave(stat, "file_writeback")
                                 : leerClave(stat, "total_dirty") + leerClave(stat, "total_writeback");
  const std::uint64_t usado = restar(leerValor(carpeta + (v2 ? "memory.current" : "memory.usage_in_bytes")),
                                     restar(cache, sucia));
  return restar(limite, usado);
}

// The least room in the cgroup at `ruta` of the hierarchy and each above it.
std::uint64_t holguraDeCgroup(const std::string& raiz, const std::string& tipo, std::string ruta) {
  std::string punto, base;
  if (!buscarMontaje(raiz, tipo, punto, base)) return sinLimite;
  if (base != "/" && ruta.compare(0, base.size(), base) == 0) ruta.erase(0, base.size());
  std::uint64_t holgura = sinLimite;
  for (;;) {
    holgura = std::min(holgura, holguraDeCarpeta(raiz + punto + (ruta == "/" ? "" : ruta) + "/", tipo));
    const std::size_t barra = ruta.rfind('/');
    if (ruta.empty() || ruta == "/" || barra == std::string::npos) return holgura;
    ruta = barra == 0 ? "/" : ruta.substr(0, barra);
  }
}

// Without /proc, the cgroup holding this process is the folder of the
// hierarchy under `carpeta` (ending in '/') whose cgroup.procs lists its
// id, as the kernel shows ids to this process; empty when none does.
std::string carpetaConEsteProceso(const std::string& carpeta, const std::string& id, int hondo = 0) {
  std::ifstream procesos(carpeta + "cgroup.procs");
  for (std::string otro; procesos >> otro;)
    if (otro == id) return carpeta;
  // Deeper than any cgroup tree a system makes is no cgroup of its own.
  if (hondo > 32) return "";
  DIR* lista = opendir(carpeta.c_str());
  if (!lista) return "";
  std::string hallada;
  for (const dirent* entrada; hallada.empty() && (entrada = readdir(lista));) {
    const std::string nombre = entrada->d_name;
    if (entrada->d_type == DT_DIR && nombre != "." && nombre != "..")
      hallada = carpetaConEsteProceso(carpeta + nombre + "/", id, hondo + 1);
  }
  closedir(lista);
  return hallada;
}

// The least room in the cgroup at `carpeta` and each above it up to the
// hierarchy's top, `arriba`.
std::uint64_t holguraHastaArriba(const std::string& arriba, std::string carpeta, const std::string& tipo) {
  std::uint64_t holgura = sinLimite;
  for (;;) {
    holgura = std::min(holgura, holguraDeCarpeta(carpeta, tipo));
    if (carpeta.size() <= arriba.size()) return holgura;
    carpeta.erase(carpeta.rfind('/', carpeta.size() - 2) + 1);
  }
}

std::uint64_t holguraDeCgroups(const std::string& raiz) {
  std::ifstream grupos(raiz + "/proc/self/cgroup");
  // Without /proc, the hierarchies where they are usually mounted: the
  // cgroup that lists this process and those above it, or the hierarchy's
  // root (in a container with a cgroup namespace of its own, the
  // container's cgroup).
  if (!grupos) {
    const std::string id = std::to_string(getpid());
    std::uint64_t holgura = sinLimite;
    for (const auto& [arriba, tipo] : {std::pair<std::string, std::string>{raiz + "/sys/fs/cgroup/", "cgroup2"},
                                       {raiz + "/sys/fs/cgroup/memory/", "cgroup"}}) {
      const std::string propia = carpetaConEsteProceso(arriba, id);
      holgura = std::min(holgura, holguraHastaArriba(arriba, propia.empty() ? arriba : propia, tipo));
    }
    return holgura;
  }
  std::uint64_t holgura = sinLimite;
  for (std::string linea; std::getline(grupos, linea);) {
    const std::size_t a = linea.find(':'), b = linea.find(':', a + 1);
    if (a == std::string::npos || b == std::string::npos) continue;
    const std::string controladores = linea.substr(a + 1, b - a - 1), ruta = linea.substr(b + 1);
    if (linea.compare(0, a, "0") == 0 && controladores.empty()) {
      holgura = std::min(holgura, holguraDeCgroup(raiz, "cgroup2", ruta));
    } else {
      const std::vector<std::string> nombres = partir(controladores, ',');
      if (std::find(nombres.begin(), nombres.end(), "memory") != nombres.end())
        holgura = std::min(holgura, holguraDeCgroup(raiz, "cgroup", ruta));
    }
  }
  return holgura;
}

// Kilobytes after `clave` in /proc/meminfo, 0 when it is not there.
std::uint64_t kilobytes(const std::string& meminfo, const std::string& clave) {
  std::istringstream entrada(meminfo);
  for (std::string linea; std::getline(entrada, linea);) {
    std::istringstream campos(linea);
    std::string nombre;
    std::uint64_t valor = 0;
    if (campos >> nombre >> valor && nombre == clave + ":") return valor * 1024;
  }
  return 0;
}

}  // namespace

std::uint64_t memoriaLibre(const std::string& raiz, std::uint64_t limiteEspacio, std::uint64_t limiteDatos,
                           std::uint64_t libreEnMonticulo) {
  std::uint64_t libre = holguraDeCgroups(raiz);

  std::uint64_t paginas = 0, residentes = 0, compartidas = 0, texto = 0, bibliotecas = 0, datos = 0;
  std::ifstream(raiz + "/proc/self/statm") >> paginas >> residentes >> compartidas >> texto >> bibliotecas >> datos;
  const std::uint64_t pagina = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
  if (limiteEspacio != RLIM_INFINITY) libre = std::min(libre, restar(limiteEspacio, paginas * pagina));
  if (limiteDatos != RLIM_INFINITY) libre = std::min(libre, restar(limiteDatos, datos * pagina));

  std::ifstream archivo(raiz + "/proc/meminfo");
  const std::string meminfo((std::istreambuf_iterator<char>(archivo)), std::istreambuf_iterator<char>());
  if (meminfo.find("MemAvailable:") != std::string::npos)
    libre = std::min(libre, kilobytes(meminfo, "MemAvailable") + kilobytes(meminfo, "SwapFree"));
  return libre == sinLimite ? libre : libre + libreEnMonticulo;
}

std::uint64_t memoriaLibre() {
  // Rows freed by a list just cleared wait in the allocator's bins until
  // a larger allocation merges them, and the first file read below can
  // merge them and give them back to the system: counted before as free in
  // the heap and then as address space no longer used, they would be
  // counted twice. Merged and given back first, the two agree.
  malloc_trim(0);
  rlimit espacio {}, datos {};
  getrlimit(RLIMIT_AS, &espacio);
  getrlimit(RLIMIT_DATA, &datos);
  const std::uint64_t libre = memoriaLibre("/", espacio.rlim_cur, datos.rlim_cur, mallinfo2().fordblks);
  // Without /proc the system's memory is told by sysinfo: free, buffers
  // and free swap.
  struct sysinfo sistema {};
  if (std::ifstream("/proc/meminfo") || sysinfo(&sistema) != 0) return libre;
  const std::uint64_t unidad = sistema.mem_unit ? sistema.mem_unit : 1;
  return std::min(libre, (std::uint64_t{sistema.freeram} + sistema.bufferram + sistema.freeswap) * unidad +
                             mallinfo2().fordblks);
}

std::uint64_t (*memoriaParaCargar)() = [] { return memoriaLibre(); };

