// review: every map that differs between two revisions, judged against
// git's own list, diff's counts and pictures, and a real browser.
#include "orden.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <regex>

namespace {

// Rows numbered from `desde`, every one unlike the others.
std::vector<std::string> filasDesde(int desde, int n) {
  std::vector<std::string> f;
  for (int i = 0; i < n; ++i) {
    const std::string fila = std::to_string(100000 + (desde + i) * 37 % 900000);
    f.push_back(fila.substr(fila.size() - 6));
  }
  return f;
}

std::string sinEntidades(std::string texto) {
  for (const auto& [entidad, c] : std::vector<std::pair<std::string, std::string>>{
           {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&amp;", "&"}}) {
    for (std::size_t i = 0; (i = texto.find(entidad, i)) != std::string::npos; i += c.size()) texto.replace(i, entidad.size(), c);
  }
  return texto;
}

// One row of index.html's table, its cells as a browser shows their text.
struct Fila {
  std::string mapa, estado;
  std::size_t quitadas, anadidas, cambiadas;
  std::string hallazgos, dibujo;
};

std::vector<Fila> filasDeIndice(const std::string& html) {
  std::vector<Fila> filas;
  static const std::regex fila(
      R"re(<tr><td class="mapa">([^<]*)</td><td>([^<]*)</td><td class="n">([0-9]+)</td><td class="n">([0-9]+)</td><td class="n">([0-9]+)</td><td>(.*?)</td><td>(?:<img src="([^"]*)"[^>]*>|[^<]*)</td></tr>)re");
  for (std::sregex_iterator i(html.begin(), html.end(), fila), fin; i != fin; ++i) {
    const std::smatch& m = *i;
    filas.push_back({sinEntidades(m[1]), m[2], std::stoul(m[3]), std::stoul(m[4]), std::stoul(m[5]), m[6], m[7]});
  }
  return filas;
}

// Rows removed, added and changed as diff's text tells them: a run of
// removed rows and the run of added ones after it pair as changed rows.
std::array<std::size_t, 3> cuentasDeDiff(const std::string& texto) {
  std::array<std::size_t, 3> c{};
  std::size_t menos = 0, mas = 0;
  const auto cerrar = [&] {
    const std::size_t pares = std::min(menos, mas);
    c[0] += menos - pares, c[1] += mas - pares, c[2] += pares;
    menos = mas = 0;
  };
  for (const std::string& l : lineasDe(texto)) {
    if (l.rfind("---", 0) == 0 || l.rfind("+++", 0) == 0) continue;
    if (!l.empty() && l[0] == '-') {
      if (mas) cerrar();
      ++menos;
    } else if (!l.empty() && l[0] == '+') {
      ++mas;
    } else {
      cerrar();
    }
  }
  cerrar();
  return c;
}

class Review : public Git {
 protected:
  // main and a branch "rama" off it that adds, deletes, renames and
  // changes maps and touches files that are none; main goes on after it.
  std::string historia() {
    const std::string r = repositorio("r", mapaDe(filasDesde(0, 20)), true);
    escribir(r + "/niveles/borrar.txt", mapaDe(filasDesde(100, 20)));
    escribir(r + "/niveles/mover.txt", mapaDe(filasDesde(200, 20)));
    escribir(r + "/niveles/quieto.txt", mapaDe(filasDesde(300, 20)));
    escribir(r + "/LEEME", "hola\n");
    EXPECT_EQ(git({"add", "-A"}, r).estado, 0);
    EXPECT_EQ(git({"commit", "-q", "-m", "mapas"}, r).estado, 0);
    EXPECT_EQ(git({"checkout", "-q", "-b", "rama"}, r).estado, 0);
    std::vector<std::string> n = filasDesde(0, 20);
    n[3] = "999999", n.erase(n.begin() + 10), n.insert(n.begin() + 15, {"111111", "222222"});
    escribir(r + "/niveles/n.txt", mapaDe(n));
    fs::remove(r + "/niveles/borrar.txt");
    std::vector<std::string> movido = filasDesde(200, 20);
    movido[19] = "123450";
    fs::remove(r + "/niveles/mover.txt");
    escribir(r + "/niveles/movido.txt", mapaDe(movido));
    // An added map whose name HTML and Markdown would read, with a row
    // check finds wrong.
    std::vector<std::string> nuevo = filasDesde(400, 5);
    nuevo[2] = "12a456";
    escribir(r + "/niveles/<b>&|[x]`.txt", mapaDe(nuevo));
    escribir(r + "/LEEME", "adiós\n");
    escribir(r + "/niveles/notas.md", "no map\n");
    EXPECT_EQ(git({"add", "-A"}, r).estado, 0);
    EXPECT_EQ(git({"commit", "-q", "-m", "rama"}, r).estado, 0);
    EXPECT_EQ(git({"checkout", "-q", "main"}, r).estado, 0);
    escribir(r + "/niveles/quieto.txt", mapaDe(filasDesde(500, 20)));
    EXPECT_EQ(git({"commit", "-q", "-am", "main sigue"}, r).estado, 0);
    return r;
  }
};

TEST_F(Review, ListsWhatGitListsWithDiffsCountsAndPictures) {
  const std::string r = historia();
  const Salida s = mapa({"review", "main...rama", "-o", "revision"}, r);
  EXPECT_EQ(s.err, "");
  EXPECT_EQ(s.estado, 1);  // the added map has an error
  // The folder as mkdir makes one, not as private as its making was.
  const mode_t mascara = umask(0);
  umask(mascara);
  EXPECT_EQ(fs::status(r + "/revision").permissions(), static_cast<fs::perms>(0777 & ~mascara));
  const std::string html = leer(r + "/revision/index.html");
  const std::vector<Fila> filas = filasDeIndice(html);
  // What git lists among the maps, no more.
  std::map<std::string, std::string> listados;
  for (const std::string& l : lineasDe(git({"diff", "--name-status", "-M", "main...rama"}, r).out)) {
    std::vector<std::string> partes;
    std::stringstream campos(l);
    for (std::string p; std::getline(campos, p, '\t');) partes.push_back(p);
    if (partes.back().rfind("niveles/", 0) != 0 || partes.back().find(".txt") == std::string::npos) continue;
    const char estado = partes[0][0];
    listados[estado == 'R' ? partes[1] + " → " + partes[2] : partes.back()] =
        estado == 'A' ? "added" : estado == 'D' ? "deleted" : estado == 'R' ? "renamed" : "changed";
  }
  std::map<std::string, std::string> vistos;
  for (const Fila& f : filas) vistos[f.mapa] = f.estado;
  EXPECT_EQ(vistos, listados);
  EXPECT_EQ(listados.size(), 4u);
  // Each map's counts are diff's, and its picture diff's, byte for byte.
  for (const Fila& f : filas) {
    SCOPED_TRACE(f.mapa);
    const std::size_t flecha = f.mapa.find(" → ");
    const std::string viejo = flecha == std::string::npos ? f.mapa : f.mapa.substr(0, flecha);
    const std::string nuevo = flecha == std::string::npos ? f.mapa : f.mapa.substr(flecha + 5);
    const auto lado = [&](const std::string& revision, const std::string& ruta, const std::string& nombre) {
      const Salida g = git({"show", revision + ":" + ruta}, r);
      if (g.estado != 0) return std::string("/dev/null");
      escribir(en(nombre), g.out);
      return en(nombre);
    };
    const std::string a = f.estado == "added" ? "/dev/null" : lado("main~1", viejo, "viejo.txt");
    const std::string b = f.estado == "deleted" ? "/dev/null" : lado("rama", nuevo, "nuevo.txt");
    const Salida d = mapa({"diff", a, b, "--picture", "esperado.png"}, carpeta);
    EXPECT_EQ(d.estado, 1) << d.err;
    const std::array<std::size_t, 3> c = cuentasDeDiff(d.out);
    EXPECT_EQ((std::array<std::size_t, 3>{f.quitadas, f.anadidas, f.cambiadas}), c);
    ASSERT_FALSE(f.dibujo.empty());
    EXPECT_FALSE(pixelesDe(r + "/revision/" + f.dibujo).rgba.empty());
    EXPECT_EQ(leer(r + "/revision/" + f.dibujo), leer(en("esperado.png")));
  }
  // check's finding on the added map, in both pages.
  EXPECT_NE(html.find("4:3: error: row 3, column 3: &#39;a&#39; is no tile digit [no-baldosa]"), std::string::npos);
  const std::string md = leer(r + "/revision/index.md");
  EXPECT_NE(md.find("| niveles/&lt;b\\>&amp;\\|\\[x\\]\\`.txt | added | 0 | 5 | 0 | 1 error, 0 warnings | [picture](pictures/"),
            std::string::npos)
      << md;
  // Two revisions as they are: main's later change to quieto.txt shows.
  EXPECT_EQ(mapa({"review", "main", "rama", "-o", "dos"}, r).estado, 1);
  EXPECT_NE(leer(r + "/dos/index.html").find("niveles/quieto.txt"), std::string::npos);
  EXPECT_EQ(html.find("quieto"), std::string::npos);
  // Given paths are maps whatever the attributes say, and only they.
  const Salida solo = mapa({"review", "main...rama", "niveles/n.txt", "-o", "solo"}, r);
  EXPECT_EQ(solo.estado, 0) << solo.err;
  std::vector<std::string> mapas;
  for (const Fila& f : filasDeIndice(leer(r + "/solo/index.html"))) mapas.push_back(f.mapa);
  EXPECT_EQ(mapas, std::vector<std::string>{"niveles/n.txt"});
}

// index.md stays under GitHub's 1 MiB step summary: many maps, or many
// findings, give the totals and leave the list to index.html.
TEST_F(Review, IndexMdStaysUnderAMebibyte) {
  const std::string r = repositorio("r", mapaDe({"111111"}), true);
  EXPECT_EQ(git({"checkout", "-q", "-b", "muchos"}, r).estado, 0);
  // 230 maps of one row, and 200 with 150 findings each, 100 of them told.
  std::string cortas = "150\n";
  for (int i = 0; i < 150; ++i) cortas += "1\n";
  fs::create_directories(r + "/niveles/malos");
  for (int i = 0; i < 430; ++i) {
    escribir(r + "/niveles/" + (i < 200 ? "malos/" : "bien") + std::to_string(i) + ".txt", i < 200 ? cortas : mapaDe({"123456"}));
  }
  EXPECT_EQ(git({"add", "-A"}, r).estado, 0);
  EXPECT_EQ(git({"commit", "-q", "-m", "muchos"}, r).estado, 0);
  for (const auto& [rutas, mapas] : std::vector<std::pair<std::string, std::size_t>>{{"", 430}, {"niveles/malos", 200}}) {
    SCOPED_TRACE(mapas);
    const std::string salida = "revision" + std::to_string(mapas);
    std::vector<std::string> argumentos = {"review", "main...muchos", "-o", salida};
    if (!rutas.empty()) argumentos.push_back(rutas);
    const Salida s = mapa(argumentos, r);
    EXPECT_EQ(s.estado, 1) << s.err;
    const std::string md = leer(r + "/" + salida + "/index.md");
    EXPECT_LT(md.size(), 1024u * 1024u);
    EXPECT_NE(md.find(std::to_string(mapas) + " maps changed: too many to list here; index.html lists them all."),
              std::string::npos)
        << md.substr(0, 500);
    EXPECT_EQ(filasDeIndice(leer(r + "/" + salida + "/index.html")).size(), mapas);
    // The totals count every finding, those past a file's 100 shown too.
    EXPECT_NE(md.find("| 30000 | 0 |\n"), std::string::npos) << md;
  }
  const std::string html = leer(r + "/revision200/index.html");
  EXPECT_NE(html.find("150 errors, 0 warnings"), std::string::npos);
}

// What a branch does to maps besides changing rows: a deleted map's old
// faults are not the branch's, an executable map is a map, and a name with
// a quotation mark stays inside the picture's alt attribute.
TEST_F(Review, DeletionsModesAndQuotesAreReviewedAsGitKeepsThem) {
  const std::string r = repositorio("r", mapaDe(filasDesde(0, 5)), true);
  escribir(r + "/niveles/malo.txt", mapaDe({"12a456"}));
  escribir(r + "/niveles/ejecutable.txt", mapaDe(filasDesde(10, 5)));
  EXPECT_EQ(git({"add", "-A"}, r).estado, 0);
  EXPECT_EQ(git({"commit", "-q", "-m", "mapas"}, r).estado, 0);
  EXPECT_EQ(git({"checkout", "-q", "-b", "rama"}, r).estado, 0);
  fs::remove(r + "/niveles/malo.txt");
  escribir(r + "/niveles/ejecutable.txt", mapaDe(filasDesde(20, 5)));
  fs::permissions(r + "/niveles/ejecutable.txt", fs::perms::owner_exec, fs::perm_options::add);
  escribir(r + "/niveles/comilla\"s.txt", mapaDe(filasDesde(30, 5)));
  EXPECT_EQ(git({"add", "-A"}, r).estado, 0);
  EXPECT_EQ(git({"commit", "-q", "-m", "rama"}, r).estado, 0);
  const Salida s = mapa({"review", "main...rama", "-o", "revision"}, r);
  EXPECT_EQ(s.estado, 0) << s.err;
  const std::string html = leer(r + "/revision/index.html");
  std::set<std::string> mapas;
  for (const Fila& f : filasDeIndice(html)) mapas.insert(f.mapa + " " + f.estado);
  EXPECT_EQ(mapas, (std::set<std::string>{"niveles/comilla\"s.txt added", "niveles/ejecutable.txt changed",
                                          "niveles/malo.txt deleted"}));
  EXPECT_NE(html.find("alt=\"niveles/comilla&quot;s.txt\""), std::string::npos) << html;
}

// Chromium opens index.html: every picture loaded, the names as written.
TEST_F(Review, ABrowserShowsThePicturesAndTheNamesAsWritten) {
  const std::string r = historia();
  ASSERT_EQ(mapa({"review", "main...rama", "-o", "revision"}, r).estado, 1);
  const std::vector<std::string> chromium = {"chromium", "--headless", "--no-sandbox", "--disable-gpu",
                                             "--disable-quic", "--no-first-run", "--disable-background-networking",
                                             "--disable-component-update", "--disable-sync",
                                             "--force-color-profile=srgb", "--user-data-dir=" + en("perfil")};
  const std::string pagina = "file://" + r + "/revision/index.html";
  std::vector<std::string> dom = chromium;
  dom.insert(dom.end(), {"--dump-dom", pagina});
  const Salida d = correr(dom, carpeta);
  ASSERT_EQ(d.estado, 0) << d.err;
  std::vector<std::string> nombres;
  for (const Fila& f : filasDeIndice(d.out)) nombres.push_back(f.mapa);
  EXPECT_NE(std::find(nombres.begin(), nombres.end(), "niveles/<b>&|[x]`.txt"), nombres.end()) << d.out;
  EXPECT_EQ(nombres.size(), 4u);
  std::vector<std::string> foto = chromium;
  foto.insert(foto.end(), {"--window-size=1400,2000", "--screenshot=" + en("pantalla.png"), pagina});
  const Salida f = correr(foto, carpeta);
  ASSERT_EQ(f.estado, 0) << f.err;
  const Pixeles p = pixelesDe(en("pantalla.png"));
  ASSERT_FALSE(p.rgba.empty());
  // The marks' colours are only in the pictures: each kind drawn means
  // the pictures loaded.
  std::map<std::array<int, 3>, std::size_t> colores;
  for (std::size_t i = 0; i + 3 < p.rgba.size(); i += 4) ++colores[{p.rgba[i], p.rgba[i + 1], p.rgba[i + 2]}];
  for (const std::array<int, 3> marca : {std::array<int, 3>{220, 50, 47}, {64, 180, 70}, {240, 170, 20}}) {
    EXPECT_GT(colores[marca], 100u) << marca[0];
  }
}

// A revision that does not exist, a binary map, a file that is no map,
// an output that exists: one line, exit 2, nothing left.
TEST_F(Review, FailuresLeaveNothing) {
  const std::string r = historia();
  const auto nadaDejado = [&](const std::string& que) {
    for (const auto& e : fs::directory_iterator(r)) {
      EXPECT_EQ(e.path().filename().string().rfind(".quindrel-review", 0), std::string::npos) << que;
    }
  };
  Salida s = mapa({"review", "main", "nada", "-o", "salida"}, r);
  EXPECT_EQ(s.err, "quindrel-map: review: nada: revspec 'nada' not found\n");
  EXPECT_EQ(s.estado, 2);
  EXPECT_FALSE(fs::exists(r + "/salida"));
  escribir(r + "/archivo", "mio\n");
  s = mapa({"review", "main...rama", "-o", "archivo"}, r);
  EXPECT_EQ(s.err, "quindrel-map: archivo: exists and is not a folder; name a new or empty folder\n");
  EXPECT_EQ(leer(r + "/archivo"), "mio\n");
  fs::create_directory(r + "/llena");
  escribir(r + "/llena/x", "x");
  EXPECT_EQ(mapa({"review", "main...rama", "-o", "llena"}, r).estado, 2);
  EXPECT_EQ(nombresEn(r + "/llena"), std::set<std::string>{"x"});
  // An empty folder is taken, and a name ending in a slash names it.
  fs::create_directory(r + "/vacia");
  EXPECT_EQ(mapa({"review", "main...rama", "-o", "vacia/"}, r).estado, 1);
  EXPECT_TRUE(fs::exists(r + "/vacia/index.md"));
  s = mapa({"review", "main", "-o", "una"}, r);
  EXPECT_EQ(s.err, "quindrel-map: review: needs two revisions, or a range REV1...REV2; see quindrel-map review --help\n");
  EXPECT_EQ(s.estado, 2);
  // A binary map and a file that is no map, on a branch of their own.
  for (const auto& [nombre, bytes, error] : std::vector<std::tuple<std::string, std::string, std::string>>{
           {"binario.txt", std::string("1\n12\0" "456\n", 9), "git sees it as binary: it is no map"},
           {"texto.txt", "hola\nadiós\n", "not a map file: its first line is no count line"}}) {
    SCOPED_TRACE(nombre);
    EXPECT_EQ(git({"checkout", "-q", "-B", "mala", "main"}, r).estado, 0);
    escribir(r + "/niveles/" + nombre, bytes);
    EXPECT_EQ(git({"add", "-A"}, r).estado, 0);
    EXPECT_EQ(git({"commit", "-q", "-m", "mala"}, r).estado, 0);
    s = mapa({"review", "main", "mala", "-o", "mala"}, r);
    EXPECT_EQ(s.err, "quindrel-map: niveles/" + nombre + ": " + error + "\n");
    EXPECT_EQ(s.estado, 2);
    EXPECT_FALSE(fs::exists(r + "/mala"));
    nadaDejado(nombre);
    EXPECT_EQ(git({"checkout", "-q", "main"}, r).estado, 0);
  }
  // Reviews into one folder at once: one writes it, the others say so.
  std::vector<pid_t> hijos;
  for (int i = 0; i < 4; ++i) {
    const pid_t hijo = fork();
    if (hijo == 0) {
      const Salida h = mapa({"review", "main...rama", "-o", "juntas"}, r);
      _exit(h.estado == 1 ? 1 : h.err == "quindrel-map: juntas: is not empty; name a new or empty folder\n" ? 2 : 3);
    }
    hijos.push_back(hijo);
  }
  std::multiset<int> estados;
  for (const pid_t hijo : hijos) {
    int estado = 0;
    waitpid(hijo, &estado, 0);
    estados.insert(WEXITSTATUS(estado));
  }
  EXPECT_EQ(estados.count(1), 1u);
  EXPECT_EQ(estados.count(2), 3u);
  EXPECT_EQ(filasDeIndice(leer(r + "/juntas/index.html")).size(), 4u);
  // A warning alone passes, unless --strict.
  EXPECT_EQ(git({"checkout", "-q", "-B", "avisos", "main"}, r).estado, 0);
  escribir(r + "/niveles/crlf.txt", "1\r\n123456\r\n");
  EXPECT_EQ(git({"add", "-A"}, r).estado, 0);
  EXPECT_EQ(git({"commit", "-q", "-m", "crlf"}, r).estado, 0);
  EXPECT_EQ(git({"checkout", "-q", "main"}, r).estado, 0);
  EXPECT_EQ(mapa({"review", "main...avisos", "-o", "aviso"}, r).estado, 0);
  EXPECT_EQ(mapa({"review", "main...avisos", "--strict", "-o", "estricto"}, r).estado, 1);
  EXPECT_NE(leer(r + "/aviso/index.md").find("| 0 errors, 1 warning |"), std::string::npos);
  // No map changed: exit 0, and the pages say so.
  s = mapa({"review", "main", "main", "-o", "igual"}, r);
  EXPECT_EQ(s.estado, 0) << s.err;
  EXPECT_NE(leer(r + "/igual/index.md").find("No map changed."), std::string::npos);
  nadaDejado("all");
}

// The shell steps of a CI file: GitHub's `run:` blocks, GitLab's
// `script:` items; the step that installs the command is left out, as the
// command is on PATH here.
std::vector<std::string> pasos(const std::string& archivo) {
  std::vector<std::string> hechos;
  std::vector<std::string> lineas = lineasDe(leer(archivo));
  for (std::size_t i = 0; i < lineas.size(); ++i) {
    const std::string& l = lineas[i];
    const std::size_t sangria = l.find_first_not_of(' ');
    if (sangria == std::string::npos) continue;
    const std::string resto = l.substr(sangria);
    if (resto == "run: |") {
      std::string bloque;
      for (; i + 1 < lineas.size() && (lineas[i + 1].empty() || lineas[i + 1].find_first_not_of(' ') > sangria); ++i)
        bloque += lineas[i + 1] + "\n";
      hechos.push_back(bloque);
    } else if (resto.rfind("run: ", 0) == 0) {
      hechos.push_back(resto.substr(5));
    } else if (resto == "script:") {
      for (; i + 1 < lineas.size() && lineas[i + 1].find("- ") == sangria + 2; ++i)
        hechos.push_back(lineas[i + 1].substr(sangria + 4));
    }
  }
  hechos.erase(std::remove_if(hechos.begin(), hechos.end(),
                              [](const std::string& p) { return p.find("apt-get install") != std::string::npos; }),
               hechos.end());
  return hechos;
}

// The README's CI files, their shell steps run as the runner runs them, on
// a clone whose branch changes maps.
TEST_F(Review, TheCiFilesStepsReviewAPullRequest) {
  const std::string r = historia();
  const std::string clon = en("clon");
  ASSERT_EQ(git({"clone", "-q", r, clon}, carpeta).estado, 0);
  ASSERT_EQ(git({"checkout", "-q", "-b", "rama", "origin/rama"}, clon).estado, 0);

  const std::vector<std::string> github = pasos(QUINDREL_CI "/github-workflow.yml");
  ASSERT_EQ(github.size(), 2u);
  const std::string resumen = en("resumen.md");
  const Idioma variables = {"GITHUB_BASE_REF=main", "GITHUB_STEP_SUMMARY=" + resumen};
  Salida s = correr({"bash", "-e", "-c", github[0]}, clon, variables);
  EXPECT_EQ(s.estado, 123) << s.err;  // xargs: check exited 1
  EXPECT_NE(s.out.find("::error file=niveles/<b>&|[x]`.txt,line=4,col=3,title=quindrel-map [no-baldosa]::"),
            std::string::npos)
      << s.out;
  s = correr({"bash", "-e", "-c", github[1]}, clon, variables);
  EXPECT_EQ(s.estado, 1) << s.err;
  EXPECT_EQ(leer(resumen), leer(clon + "/level-review/index.md"));
  EXPECT_EQ(filasDeIndice(leer(clon + "/level-review/index.html")).size(), 4u);

  fs::remove_all(clon + "/level-review");
  const std::vector<std::string> gitlab = pasos(QUINDREL_CI "/gitlab-ci.yml");
  ASSERT_EQ(gitlab.size(), 3u);
  const Idioma variablesGitlab = {"CI_MERGE_REQUEST_TARGET_BRANCH_NAME=main"};
  EXPECT_EQ(correr({"bash", "-e", "-c", gitlab[0]}, clon, variablesGitlab).estado, 0);
  s = correr({"bash", "-c", gitlab[1]}, clon, variablesGitlab);
  const nlohmann::json sarif = nlohmann::json::parse(leer(clon + "/levels.sarif"));
  EXPECT_EQ(sarif.at("runs").at(0).at("results").size(), 1u);
  s = correr({"bash", "-e", "-c", gitlab[2]}, clon, variablesGitlab);
  EXPECT_EQ(s.estado, 1) << s.err;
  EXPECT_EQ(filasDeIndice(leer(clon + "/level-review/index.html")).size(), 4u);
}

}  // namespace
