/*
 * Measures the command-line map program as a user meets it, by running whole processes: against
 * Tiled, diff, git and shell loops doing the same job, and against a program of floors. The
 * helpers write input maps into the run's folder from fixed seeds, then time a process, or trace
 * it to read its peak memory. The order matters, since later measurements reuse files made by
 * earlier ones and inherit the environment variables set on the way. A program that cannot start,
 * or ends with an unexpected status, throws and ends the measurements.
 */
#include "mapa.h"

#include "comun.h"
#include "support/base64.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>

#include <zlib.h>
#include <zstd.h>

// POSIX leaves this declaration to the program. It is read at each spawn, so that variables set
// with setenv reach the children started afterwards.
extern char** environ;

namespace {

// Runs a whole process with no input or output, Qt drawing off-screen, and
// returns how long it took (or, with `cpu`, the CPU time it used, its own
// and the kernel's for it); an exit status above `hasta` is a failure.
double correr(const std::vector<std::string>& palabras, int hasta = 0, bool cpu = false) {
  // The pointers borrow the text of `palabras`, which outlives the child's start. posix_spawnp
  // asks for char* but does not write through them, and needs the null at the end.
  std::vector<char*> argv;
  for (const std::string& p : palabras) argv.push_back(const_cast<char*>(p.c_str()));
  argv.push_back(nullptr);
  // This stays set in the benchmark's own process, so children started later by other means get it
  // too.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // These run in the child before its program starts. What a program prints, such as a whole
  // merged map, goes to /dev/null, so no terminal or pipe slows it down.
  posix_spawn_file_actions_t acciones;
  posix_spawn_file_actions_init(&acciones);
  posix_spawn_file_actions_addopen(&acciones, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&acciones, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&acciones, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  // The clock starts before the spawn and is read after the wait, so the wall time takes in
  // process creation, loading and exit, not just the job.
  const double inicio = ahora();
  // The error is the returned value, not errno. The file actions are released before it is looked
  // at, so the throw leaves nothing behind.
  const int error = posix_spawnp(&pid, argv[0], &acciones, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&acciones);
  if (error != 0) throw std::runtime_error("cannot start " + palabras[0]);
  int estado = 0;
  // wait4 gives the usage of this child, with the descendants it waited for; getrusage would give
  // the sum over all the children so far.
  struct rusage uso {};
  wait4(pid, &estado, 0, &uso);
  // Whole seconds plus microseconds: 1 and 250000 make 1.25.
  const auto enSegundos = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; };
  const double segundos = cpu ? enSegundos(uso.ru_utime) + enSegundos(uso.ru_stime) : ahora() - inicio;
  // `hasta` is there for programs whose status is an answer: diff ends with 1 when its files
  // differ. Death by a signal fails whatever its value.
  if (!WIFEXITED(estado) || WEXITSTATUS(estado) > hasta) throw std::runtime_error(palabras[0] + " failed");
  return segundos;
}

// Reads the kernel's high-water mark of resident memory. From a line such as "VmHWM:     5120 kB",
// the text after the six characters of the label gives 5120, as atol skips the blanks and stops at
// the unit. -1 means that the line was not found, which the caller takes as a failure.
long picoEnKb(pid_t pid) {
  std::ifstream estado("/proc/" + std::to_string(pid) + "/status");
  std::string linea;
  while (std::getline(estado, linea))
    if (linea.rfind("VmHWM:", 0) == 0) return std::atol(linea.c_str() + 6);
  return -1;
}

// The peak resident memory of the program `palabras` runs, in MB. The
// kernel's own count for a child (ru_maxrss) takes in what the process was
// before its exec, here this whole benchmark: the program is stopped as it
// exits instead, its memory still there, and its own high-water mark read.
double picoDeMemoria(const std::vector<std::string>& palabras, int hasta = 0) {
  std::vector<char*> argv;
  for (const std::string& p : palabras) argv.push_back(const_cast<char*>(p.c_str()));
  argv.push_back(nullptr);
  // A plain fork, not a spawn as in `correr`, because the child has to ask to be traced between
  // the fork and the exec.
  const pid_t pid = fork();
  if (pid == 0) {
    const int nada = open("/dev/null", O_RDWR);
    dup2(nada, 0);
    dup2(nada, 1);
    dup2(nada, 2);
    // Under the sanitizers, the leak checker stops the program at its exit
    // with ptrace, which a program already traced cannot allow.
    const char* opciones = std::getenv("ASAN_OPTIONS");
    // Whatever options were already set are kept, with this one put last: "abort_on_error=1"
    // becomes "abort_on_error=1:detect_leaks=0".
    setenv("ASAN_OPTIONS", (std::string(opciones ? opciones : "") + ":detect_leaks=0").c_str(), 1);
    // From here on a successful exec stops the child with SIGTRAP before its program runs any
    // code, and that stop is the one the parent waits for first.
    ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    execvp(argv[0], argv.data());
    // Reached when the exec fails. _exit skips the exit handlers and output buffers copied from
    // the parent; the parent then sees an exit where it expected a stop, and throws.
    _exit(127);
  }
  int estado = 0;
  waitpid(pid, &estado, 0);  // stopped at its exec
  if (!WIFSTOPPED(estado)) throw std::runtime_error("cannot follow " + palabras[0]);
  // Options can be set only while the child is stopped, so this comes before letting it go on. The
  // process started here is the one followed; programs it starts itself are neither traced nor
  // counted.
  ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACEEXIT);
  ptrace(PTRACE_CONT, pid, nullptr, nullptr);
  long pico = -1;
  for (;;) {
    // Each turn handles one stop: the exit event, where the memory is still there to be read, or a
    // signal on its way to the program. The loop leaves once the process is really gone.
    waitpid(pid, &estado, 0);
    if (WIFEXITED(estado) || WIFSIGNALED(estado)) break;
    // Tracing holds back a signal until it is handed over, so it is passed on below and the
    // program behaves as it would untraced.
    int senal = WSTOPSIG(estado);
    // An event stop carries its number above the signal: with SIGTRAP 5 and PTRACE_EVENT_EXIT 6,
    // both sides are 0x605. That SIGTRAP belongs to the tracing, so 0 is passed on in its place.
    if (estado >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
      pico = picoEnKb(pid);
      senal = 0;
    }
    ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void*>(static_cast<long>(senal)));
  }
  // A negative peak means that the exit event was not seen or had no figure to read, even if the
  // program ended well.
  if (!WIFEXITED(estado) || WEXITSTATUS(estado) > hasta || pico < 0) throw std::runtime_error(palabras[0] + " failed");
  return static_cast<double>(pico) / 1024.0;
}

// With 5 runs the median is the third value, so one or two disturbed runs do not set the figure.
int veces() { return pequeno ? 1 : 5; }

Comparacion comparar(int filas, const std::vector<std::string>& nuestra, const std::vector<std::string>& suya,
                     int hasta = 0) {
  // Both sides are held to the same `hasta`, and are run in turn, ours first. These are wall
  // times, unlike those of `contraSuelo`.
  const auto [a, b] = medianas(veces(), [&] { correr(nuestra, hasta); }, [&] { correr(suya, hasta); });
  return {filas, a, b};
}

// Our job and its floor, in CPU time, alternately.
Suelo contraSuelo(const std::string& trabajo, int filas, const std::vector<std::string>& nuestra,
                  const std::vector<std::string>& suelo) {
  // `medianas` is not used here because it clocks wall time around the call, while the figure
  // wanted is the CPU time that `correr` returns.
  std::vector<double> a, b;
  for (int i = 0; i < veces(); ++i) {
    a.push_back(correr(nuestra, 0, true));
    b.push_back(correr(suelo, 0, true));
  }
  return {trabajo, filas, mediana(a), mediana(b)};
}

// A map of `filas` random rows (`nombre`.txt) and its rows alone
// (`nombre`.filas), with `cambios` rows from `desde` on changed, evenly
// apart, each in its cell `celda`.
std::string mapaCambiado(const std::string& nombre, int filas, int desde, int cambios, std::size_t celda = 0) {
  // The seed is fixed, so each call with the same `filas` starts from the same rows. That is what
  // makes two of these maps differ just in their changed cells.
  std::mt19937 azar(12);
  std::string texto;
  for (int i = 0; i < filas; ++i) {
    std::string fila(6, '0');
    for (char& c : fila) c = static_cast<char>('0' + azar() % 10);
    texto += fila + "\n";
  }
  // With 0 changes the body is not entered, so its divisions by `cambios` are not reached.
  for (int k = 0; k < cambios; ++k) {
    // A row takes 7 bytes, six digits and a newline. For 1000000 rows and 100 changes the step is
    // 10000, so `desde` 4001 changes rows 4001, 14001 and so on up to 994001, counted from 0. The
    // remainder keeps the first one inside the first step, and so the last one inside the map.
    char* fila = &texto[static_cast<std::size_t>(desde % (filas / cambios) + k * (filas / cambios)) * 7];
    // The new digit differs from the old one whatever it was: 9 becomes 8 and any other becomes 9.
    fila[celda] = fila[celda] == '9' ? '8' : '9';
  }
  const std::string camino = carpeta + "/" + nombre;
  // diff and git get the rows alone, while our program's map begins with a line holding the row
  // count.
  std::ofstream(camino + ".filas", std::ios::binary) << texto;
  std::ofstream(camino + ".txt", std::ios::binary) << std::to_string(filas) << "\n" << texto;
  return camino;
}

// A map of `filas` rows, each one of `tipos` kinds of row at random, and its
// rows alone, as `mapaCambiado` writes them: few kinds make a line diff's
// search costly, since most rows of one map match many of the other's.
std::string mapaDeTipos(const std::string& nombre, int filas, int tipos, unsigned semilla) {
  std::mt19937 azar(semilla);
  std::string texto;
  // A row is one digit six times: with 2 kinds, 111111 or 222222. Starting from '1', up to 9 kinds
  // are still digits.
  for (int i = 0; i < filas; ++i) texto += std::string(6, static_cast<char>('1' + azar() % static_cast<unsigned>(tipos))) + "\n";
  const std::string camino = carpeta + "/" + nombre;
  std::ofstream(camino + ".filas", std::ios::binary) << texto;
  std::ofstream(camino + ".txt", std::ios::binary) << std::to_string(filas) << "\n" << texto;
  return camino;
}

// A map of `filas` rows of random digits: sequential numbers would flatter
// render, whose picture compresses better.
std::string mapaAlAzar(int filas) {
  // Seeded with the size, so a second call for the same size writes the same bytes again under the
  // same name.
  std::mt19937 azar(static_cast<unsigned>(filas));
  std::string texto = std::to_string(filas) + "\n";
  for (int i = 0; i < filas; ++i) {
    for (int c = 0; c < 6; ++c) texto += static_cast<char>('0' + azar() % 10);
    texto += '\n';
  }
  const std::string camino = carpeta + "/azar-" + std::to_string(filas) + ".txt";
  std::ofstream(camino, std::ios::binary) << texto;
  return camino;
}

// The TMX map at `tmx` with its layer's data as Tiled writes it in another
// encoding: "base64", or base64 of "zlib", "gzip" or "zstd". Returns the
// new map's name and sets `csv` to the bytes of the layer's CSV text.
std::string codificado(const std::string& tmx, const std::string& como, std::size_t& csv) {
  std::ifstream entrada(tmx, std::ios::binary);
  const std::string texto((std::istreambuf_iterator<char>(entrada)), std::istreambuf_iterator<char>());
  const std::string abre = "<data encoding=\"csv\">";
  // `desde` is the first byte after the opening tag and `hasta` the "<" of the closing one, so
  // their difference is the CSV text with its commas and line breaks.
  const std::size_t desde = texto.find(abre) + abre.size(), hasta = texto.find("</data>");
  csv = hasta - desde;
  std::string gids;
  // Anything that is not a digit separates numbers. The inner loop needs no check against `hasta`,
  // because the "<" there ends a number.
  for (std::size_t i = desde; i < hasta;) {
    if (texto[i] < '0' || texto[i] > '9') {
      ++i;
      continue;
    }
    std::uint32_t g = 0;
    for (; texto[i] >= '0' && texto[i] <= '9'; ++i) g = g * 10 + static_cast<std::uint32_t>(texto[i] - '0');
    // Each number becomes four bytes, lowest first: 305 is 0x131 and gives 31 01 00 00.
    for (int b = 0; b < 4; ++b) gids += static_cast<char>(g >> (8 * b) & 0xff);
  }
  std::string datos = gids;
  if (como == "zstd") {
    // The buffer is first made as large as the result can be, then cut to the size actually
    // written.
    datos.resize(ZSTD_compressBound(gids.size()));
    datos.resize(ZSTD_compress(datos.data(), datos.size(), gids.data(), gids.size(), 3));
  } else if (como != "base64") {
    z_stream z{};
    // 15 is the largest window, with a zlib header; adding 16 to it makes deflate write a gzip
    // header instead.
    deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, como == "gzip" ? 31 : 15, 8, Z_DEFAULT_STRATEGY);
    datos.resize(deflateBound(&z, static_cast<uLong>(gids.size())) + 32);
    z.next_in = reinterpret_cast<Bytef*>(gids.data());
    z.avail_in = static_cast<uInt>(gids.size());
    z.next_out = reinterpret_cast<Bytef*>(datos.data());
    z.avail_out = static_cast<uInt>(datos.size());
    // One call with Z_FINISH does it all, because the output has room for the whole result; with
    // less room it would have to be repeated.
    deflate(&z, Z_FINISH);
    datos.resize(z.total_out);
    deflateEnd(&z);
  }
  const std::string atributos = "encoding=\"base64\"" + (como == "base64" ? std::string() : " compression=\"" + como + "\"");
  // The text before the old opening tag, the new tag with its data, and the rest from "</data>"
  // on, so the closing tag comes over with the rest.
  const std::string nuevo = texto.substr(0, desde - abre.size()) + "<data " + atributos + ">\n   " + base64(datos) +
                            "\n  " + texto.substr(hasta);
  // The last four characters are taken for ".tmx": "azar-10000.tmx" gives "azar-10000-zlib.tmx".
  const std::string camino = tmx.substr(0, tmx.size() - 4) + "-" + como + ".tmx";
  std::ofstream(camino, std::ios::binary) << nuevo;
  return camino;
}

// A repository with `mapas` maps of 200 rows on main, and a branch "rama"
// that changes three rows of each; returns its folder.
std::string repositorioDeMapas(int mapas) {
  const std::string r = carpeta + "/repositorio";
  std::mt19937 azar(7);
  const auto fila = [&] {
    std::string f(6, '0');
    for (char& c : f) c = static_cast<char>('0' + azar() % 10);
    return f;
  };
  // The name and address are given on each command, so committing does not depend on the user's
  // git settings. `orden` is put into the shell line unquoted, for the shell to split into words.
  const auto git = [&](const std::string& orden) {
    correr({"sh", "-c", "cd '" + r + "' && git -c user.name=bench -c user.email=b@example.org " + orden});
  };
  correr({"mkdir", "-p", r + "/niveles"});
  git("init -q -b main");
  // The stream is a temporary and closes at the end of this statement, so the file is complete
  // when `git add -A` takes it into the first commit.
  std::ofstream(r + "/.gitattributes") << "niveles/*.txt diff=quindrel merge=quindrel\n";
  std::vector<std::vector<std::string>> filas(static_cast<std::size_t>(mapas));
  // Writes each map anew from the rows in memory. Each stream closes at the end of its turn,
  // before git reads the folder.
  const auto escribir = [&] {
    for (int i = 0; i < mapas; ++i) {
      std::ofstream mapa(r + "/niveles/" + std::to_string(i) + ".txt");
      mapa << filas[static_cast<std::size_t>(i)].size() << "\n";
      for (const std::string& f : filas[static_cast<std::size_t>(i)]) mapa << f << "\n";
    }
  };
  for (auto& f : filas)
    for (int k = 0; k < 200; ++k) f.push_back(fila());
  escribir();
  git("add -A");
  git("commit -q -m mapas");
  // The branch leaves main at the commit of the untouched maps, which is therefore the merge base
  // that the review and the shell loop compare with.
  git("checkout -q -b rama");
  for (auto& f : filas)
    for (int k = 0; k < 3; ++k) f[azar() % f.size()] = fila();
  escribir();
  git("commit -q -am cambios");
  // Leaves main checked out, so the branch is read from git's objects and not from the working
  // folder.
  git("checkout -q main");
  return r;
}

// Twenty team rules, of every kind, as a team would write them: on a map
// of random rows each breaks now and then (some thousand findings in all),
// each a warning so that check passes.
std::string normasDeTodaClase() {
  // Each entry is the one line that sets a rule apart; the loop below adds the table header, code,
  // message and severity around it.
  const std::vector<std::string> pruebas = {
      R"(forbid = ["?22???"])",
      R"(forbid = ["?2????", "?2????"])",
      R"(forbid = ["[125]?2???", "[^2]?2???", "??2???"])",
      R"(forbid = ["1?????", "?1????", "??1???", "???1??", "????1?"])",
      R"(max-run = { pattern = "??2???", rows = 3 })",
      R"(max-run = { pattern = "[0123]?????", rows = 4 })",
      R"(max-run = { pattern = "[^0]?????", rows = 30 })",
      R"(max-run = { pattern = "?????[13579]", rows = 6 })",
      R"(first = ["4?????"])",
      R"(first = ["??????", "?0????"])",
      R"(first = ["[12]?????", "??????", "?????9"])",
      R"(last = ["9?????"])",
      R"(last = ["??????", "?9????"])",
      R"(last = ["[34]?????", "??????", "?????1"])",
      R"(count = { tile = "4", min = 1, max = 1 })",
      R"(count = { tile = "9", max = 700000 })",
      R"(count = { tile = "3", min = 1, per-rows = 50 })",
      R"(count = { tile = "7", max = 80, per-rows = 100 })",
      R"(rows = { min = 10, max = 5000 })",
      R"(rows = { min = 1 })",
  };
  std::string texto;
  // Codes run from regla-0 to regla-19, so no two rules share one. The entry goes after its own
  // header because in TOML a key belongs to the last table opened.
  for (std::size_t i = 0; i < pruebas.size(); ++i) {
    texto += "[[rule]]\ncode = \"regla-" + std::to_string(i) + "\"\nmessage = \"regla " + std::to_string(i) +
             "\"\nseverity = \"warning\"\n" + pruebas[i] + "\n\n";
  }
  const std::string archivo = carpeta + "/quindrel-bench.toml";
  std::ofstream(archivo) << texto;
  return archivo;
}

}  // namespace

Mapas medirMapas() {
  const std::string q = QUINDREL_MAPA;
  const int pocas = pequeno ? 100 : 10000;
  const int muchas = pequeno ? 1000 : 1000000;
  const std::string chico = mapa(pocas), grande_ = mapa(muchas);
  const std::string chicoTmx = carpeta + "/chico.tmx", grandeTmx = carpeta + "/grande.tmx";
  // Tiled's side reads these exports, so they have to exist before the first comparison.
  correr({q, "export", chico, "-o", chicoTmx});
  correr({q, "export", grande_, "-o", grandeTmx});

  Mapas m{};
  m.dibujar = comparar(pocas, {q, "render", chico, "-o", carpeta + "/nuestro.png"},
                       {"tmxrasterizer", chicoTmx, carpeta + "/suyo.png"});
  m.exportar = comparar(muchas, {q, "export", grande_, "-o", carpeta + "/nuestro.tmx"},
                        {"tiled", "--export-map", "tmx", grandeTmx, carpeta + "/suyo.tmx"});
  m.importar = comparar(muchas, {q, "import", grandeTmx, "-o", carpeta + "/vuelta.txt"},
                        {"tiled", "--export-map", "json", grandeTmx, carpeta + "/suyo.tmj"});
  // `nuestra` changes rows 17, 10017 and so on, and `suya` rows 4001, 14001 and so on: no row is
  // changed by both, so their merge has no conflicts.
  const std::string base = mapaCambiado("base", muchas, 0, 0), nuestra = mapaCambiado("nuestra", muchas, 17, 100),
                    suya = mapaCambiado("suya", muchas, 4001, 100);
  // Status 1 is accepted on both sides, since the maps differ and both programs say so with it.
  m.diferenciar = comparar(muchas, {q, "diff", "--minimal", base + ".txt", nuestra + ".txt"},
                           {"diff", "--minimal", base + ".filas", nuestra + ".filas"}, 1);
  // Memory beside the others' for the same work, both finding the maps differ.
  m.rssDiferenciar = {muchas, picoDeMemoria({q, "diff", base + ".txt", nuestra + ".txt"}, 1),
                      picoDeMemoria({"git", "diff", "--no-index", "--no-color", base + ".filas", nuestra + ".filas"}, 1)};
  m.rssMinimas = {muchas, picoDeMemoria({q, "diff", "--minimal", base + ".txt", nuestra + ".txt"}, 1),
                  picoDeMemoria({"diff", "--minimal", base + ".filas", nuestra + ".filas"}, 1)};
  const int ajenas = pequeno ? 1000 : 100000;
  // Same size and kinds but another seed, so the two maps are unrelated.
  const std::string una = mapaDeTipos("una", ajenas, 2, 1), otra = mapaDeTipos("otra", ajenas, 2, 2);
  m.diferenciarAjenos = comparar(ajenas, {q, "diff", una + ".txt", otra + ".txt"},
                                 {"git", "diff", "--no-index", "--no-color", una + ".filas", otra + ".filas"}, 1);
  const int revisados = pequeno ? 20 : 1000;
  const std::string r = repositorioDeMapas(revisados);
  // Each run first removes the last one's output, at the same small cost on both sides. The loop
  // finds the merge base, takes both states of each changed map out of git and starts our diff on
  // them, letting its status 1 pass. So it is one process for the whole branch against several for
  // each map.
  m.revisar = comparar(revisados, {"sh", "-c", "cd '" + r + "' && rm -rf revision && " + q + " review main...rama -o revision"},
                       {"sh", "-c",
                        "cd '" + r + "' && rm -rf bucle && mkdir bucle && base=$(git merge-base main rama) && n=0 && "
                        "git diff --name-only main...rama -- niveles | while read -r f; do n=$((n+1)); "
                        "git show \"$base:$f\" > bucle/a && git show \"rama:$f\" > bucle/b && { " + q +
                            " diff bucle/a bucle/b --picture bucle/$n.png > /dev/null || [ $? = 1 ]; }; done"});
  const int enLote = pequeno ? 20 : 1000;
  const std::string lote = carpeta + "/lote", doscientas = mapaAlAzar(200);
  std::filesystem::create_directories(lote + "/mapas");
  // Copies of a single map, so each file asks for the same work and the figures differ by how the
  // files are handed over.
  for (int i = 0; i < enLote; ++i)
    std::filesystem::copy_file(doscientas, lote + "/mapas/nivel" + std::to_string(i) + ".txt");
  // One process given all the files, with -j 2, against one process per file.
  m.lote = comparar(enLote,
                    {"sh", "-c", "cd '" + lote + "' && rm -rf a && mkdir a && " + q + " render mapas/*.txt --output-dir a -j 2"},
                    {"sh", "-c", "cd '" + lote + "' && rm -rf b && mkdir b && for f in mapas/*.txt; do " + q +
                                     " render \"$f\" -o \"b/${f#mapas/}.png\" || exit 1; done"});
  // -p makes git merge-file print its result. Without it the merge would be written over
  // `nuestra`.filas, which the conflict measurement below reads again. git takes our file before
  // the base, while our program takes the base first.
  m.mezclar = comparar(muchas, {q, "merge", "-o", "-", base + ".txt", nuestra + ".txt", suya + ".txt"},
                       {"git", "merge-file", "-p", nuestra + ".filas", base + ".filas", suya + ".filas"});
  const std::string dosFilas = carpeta + "/dos.txt";
  std::ofstream(dosFilas, std::ios::binary) << "2\n111111\n222222\n";
  const int arranques = pequeno ? 20 : 200;
  // Each command goes with the field that receives its medians. A start is short and its time
  // uneven, hence 200 runs where the other jobs have 5.
  for (const auto& [orden, medida] : {std::pair{std::string("rows"), &m.arrancarFilas}, {std::string("check"), &m.arrancarCheck}}) {
    const auto [nuestra, git] = medianas(arranques, [&] { correr({q, orden, dosFilas}); }, [&] { correr({"git", "--version"}); });
    *medida = {2, nuestra, git};
  }
  // Their side changes our 100 rows in another cell: 100 conflicts (git
  // merge-file's status counts them).
  const std::string choque = mapaCambiado("choque", muchas, 17, 100, 1);
  // git merge-file returns the number of conflicts, at most 127, so the 100 here are a good result
  // and not an error.
  m.mezclarConflictos = comparar(muchas, {q, "merge", "-o", "-", base + ".txt", nuestra + ".txt", choque + ".txt"},
                                 {"git", "merge-file", "-p", nuestra + ".filas", base + ".filas", choque + ".filas"}, 127);
  // The extension, enabled in a configuration folder of Tiled's own for
  // the rest of this run, for every Tiled run alike.
  const int circuito = pequeno ? 1000 : 100000;
  // Set before `tiled enable`, so that what it and Tiled write for the user lands in the run's
  // folder, which is deleted at the end.
  setenv("XDG_CONFIG_HOME", (carpeta + "/configuracion").c_str(), 1);
  setenv("HOME", carpeta.c_str(), 1);  // Tiled's sessions
  correr({q, "tiled", "enable"});
  const std::string txt = mapaAlAzar(circuito), tmx = carpeta + "/circuito.tmx";
  // No format is named, so Tiled goes by the file extensions. The TMX made here holds the same
  // circuit, which gives both sides of the next comparisons the same map.
  correr({"tiled", "--export-map", txt, tmx});
  // Both sides write TMX, so the difference lies in opening; the next comparison opens the same
  // TMX on both sides, so there it lies in saving.
  m.abrirEnTiled = comparar(circuito, {"tiled", "--export-map", txt, carpeta + "/abierto.tmx"},
                            {"tiled", "--export-map", tmx, carpeta + "/abierto.tmx"});
  m.guardarEnTiled = comparar(circuito, {"tiled", "--export-map", tmx, carpeta + "/guardado.txt"},
                              {"tiled", "--export-map", tmx, carpeta + "/guardado.tmx"});
  // The same jobs as on the big map, at a size where the fixed cost of starting a program weighs
  // more in the total.
  m.exportarPocas = comparar(pocas, {q, "export", chico, "-o", carpeta + "/nuestro.tmx"},
                             {"tiled", "--export-map", "tmx", chicoTmx, carpeta + "/suyo.tmx"});
  m.importarPocas = comparar(pocas, {q, "import", chicoTmx, "-o", carpeta + "/vuelta.txt"},
                             {"tiled", "--export-map", "json", chicoTmx, carpeta + "/suyo.tmj"});

  // Each job beside its floor, on random maps.
  const std::string s = QUINDREL_SUELOS;
  // The sizes are different with --pequeno too (100 and 1000), so each of the blocks kept for one
  // size runs once.
  for (const int filas : {pocas, muchas}) {
    const std::string azar = mapaAlAzar(filas), tmx = carpeta + "/azar-" + std::to_string(filas) + ".tmx";
    const std::string tmj = carpeta + "/azar-" + std::to_string(filas) + ".tmj";
    correr({q, "export", azar, "-o", tmx});
    correr({q, "export", azar, "-o", tmj});
    m.suelos.push_back(contraSuelo("check", filas, {q, "check", azar}, {s, "check", azar}));
    m.suelos.push_back(contraSuelo("export", filas, {q, "export", azar, "-o", carpeta + "/e.tmx"},
                                   {s, "export", azar, carpeta + "/f.tmx"}));
    m.suelos.push_back(contraSuelo("import", filas, {q, "import", tmx, "-o", carpeta + "/i.txt"},
                                   {s, "import", tmx, carpeta + "/j.txt"}));
    m.suelos.push_back(contraSuelo("import-tmj", filas, {q, "import", tmj, "-o", carpeta + "/i.txt"},
                                   {s, "import", tmj, carpeta + "/j.txt"}));
    std::size_t csv = 0;
    // Each encoding is made from the same TMX, so `csv` gets the same value each time and still
    // holds it after the loop.
    for (const char* como : {"base64", "zlib", "gzip", "zstd"}) {
      const std::string otro = codificado(tmx, como, csv);
      m.suelos.push_back(contraSuelo(std::string("import-") + como, filas, {q, "import", otro, "-o", carpeta + "/i.txt"},
                                     {s, "import", otro, carpeta + "/j.txt"}));
      // The limit is left at 0 until the last peak is in and the loop below can fill them all.
      if (filas == muchas) m.picos.push_back({como, picoDeMemoria({q, "import", otro, "-o", carpeta + "/i.txt"}), 0});
    }
    if (filas == muchas) {
      const std::string normas = normasDeTodaClase();
      m.conNormas = contraSuelo("check-rules", filas, {q, "check", "--rules", normas, azar}, {q, "check", "--no-rules", azar});
      m.megasConNormas = picoDeMemoria({q, "check", "--rules", normas, azar});
      m.megasSinNormas = picoDeMemoria({q, "check", "--no-rules", azar});
      m.picos.push_back({"csv", picoDeMemoria({q, "import", tmx, "-o", carpeta + "/i.txt"}), 0});
      m.picos.push_back({"tmj", picoDeMemoria({q, "import", tmj, "-o", carpeta + "/i.txt"}), 0});
      // What the program takes merely to start and print its version. It is subtracted from each
      // peak, so the limit is set against the memory of the import itself.
      const double nada = picoDeMemoria({q, "--version"});
      for (Pico& p : m.picos) {
        p.megas -= nada;
        // 1.2 times the CSV text in MB: 10 MB of text allow 12.0. The loop changes the peaks in
        // place, so it has to run once, after the last one is added.
        p.limite = 1.2 * static_cast<double>(csv) / (1024.0 * 1024.0);
      }
    }
    if (filas == pocas) {
      m.suelos.push_back(contraSuelo("render", filas, {q, "render", azar, "-o", carpeta + "/r.png"},
                                     {s, "render", azar, carpeta + "/s.png"}));
    }
  }
  // Both sizes are ranges of the same big map, so the file read is the same and only the number of
  // rows drawn changes.
  m.filasPocas = pequeno ? 10 : 1000;
  m.filasMuchas = pequeno ? 100 : 60000;
  std::vector<double> pocasMb, muchasMb;
  for (int i = 0; i < veces(); ++i) {
    pocasMb.push_back(picoDeMemoria({q, "render", grande_, "-o", carpeta + "/p.png", "--rows",
                                     "1:" + std::to_string(m.filasPocas)}));
    muchasMb.push_back(picoDeMemoria({q, "render", grande_, "-o", carpeta + "/p.png", "--rows",
                                      "1:" + std::to_string(m.filasMuchas)}));
  }
  m.megasPocas = mediana(pocasMb);
  m.megasMuchas = mediana(muchasMb);
  return m;
}
