// review: every map that differs between two revisions, judged against
// git's own list, diff's counts and pictures, and a real browser.
#include "orden.h"
#include "support/grupos.h"

#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <regex>
#include <thread>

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
      R"re(<tr><td class="mapa">([^<]*)</td><td>([^<]*)</td><td class="n">([0-9]+)</td><td class="n">([0-9]+)</td><td class="n">([0-9]+)</td><td>(.*?)</td><td>(?:<img src="([^"]*)"[^>]*>(?:<br>[^<]*)?|[^<]*)</td></tr>)re");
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
  EXPECT_NE(md.find("| niveles/&lt;b\\>&amp;\\|\\[x\\]\\`.txt | added | 0 | 5 | 0 | 1 error, 0 warnings | pictures/"),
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

// Headless Chromium, with a profile of its own and no network.
std::vector<std::string> chromiumSinVentana(const std::string& perfil) {
  return {"chromium", "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
          "--disable-background-networking", "--disable-component-update", "--disable-sync",
          "--force-color-profile=srgb", "--user-data-dir=" + perfil};
}

// The rows of a map's section in index.md as a Markdown renderer shows
// them: each table row's cells as text.
std::vector<std::vector<std::string>> filasDeTabla(const std::string& html) {
  std::vector<std::vector<std::string>> filas;
  static const std::regex fila(R"re(<tr>([\s\S]*?)</tr>)re"), celda(R"re(<t[dh][^>]*>([\s\S]*?)</t[dh]>)re");
  for (std::sregex_iterator i(html.begin(), html.end(), fila), fin; i != fin; ++i) {
    const std::string dentro = (*i)[1];
    std::vector<std::string> celdas;
    for (std::sregex_iterator j(dentro.begin(), dentro.end(), celda); j != fin; ++j) celdas.push_back(sinEntidades((*j)[1]));
    filas.push_back(celdas);
  }
  return filas;
}

// index.md as GitHub and GitLab show it: a table that draws each changed
// map's rows one character a cell, old beside new, numbered and marked as
// the picture marks them; the legend says which character is which tile;
// nothing links where the page is not.
TEST_F(Review, IndexMdDrawsEveryChangedMapInTextAsTheHostsShowIt) {
  const std::string r = historia();
  ASSERT_EQ(mapa({"review", "main...rama", "-o", "revision"}, r).estado, 1);
  const std::string md = leer(r + "/revision/index.md");
  const Salida html = correr({"cmark-gfm", "--extension", "table", r + "/revision/index.md"}, carpeta);
  ASSERT_EQ(html.estado, 0) << html.err;
  EXPECT_FALSE(std::regex_search(html.out, std::regex(R"re((src|href)="(?!https?:))re"))) << html.out;
  // The legend: one character for each tile digit, no two alike.
  std::map<std::string, char> simbolos;
  const std::smatch leyenda = [&] {
    std::smatch m;
    EXPECT_TRUE(std::regex_search(md, m, std::regex("\nLegend:(.*)\n"))) << md;
    return m;
  }();
  const std::string textoLeyenda = leyenda[1];
  static const std::regex par(R"re( (\S+) ([0-9]) )re");
  for (std::sregex_iterator i(textoLeyenda.begin(), textoLeyenda.end(), par), fin; i != fin; ++i)
    simbolos[(*i)[1]] = (*i)[2].str()[0];
  ASSERT_EQ(simbolos.size(), 10u) << textoLeyenda;
  // And one for a byte that is no tile, drawn as '?' here.
  std::smatch ninguna;
  ASSERT_TRUE(std::regex_search(textoLeyenda, ninguna, std::regex(" (\\S+) no tile$"))) << textoLeyenda;
  simbolos[ninguna[1]] = '?';
  const auto digitos = [&](std::string celdas) {
    std::string fila;
    while (!celdas.empty()) {
      bool hallado = false;
      for (const auto& [simbolo, digito] : simbolos) {
        if (celdas.rfind(simbolo, 0) == 0) {
          fila += digito, celdas.erase(0, simbolo.size()), hallado = true;
          break;
        }
      }
      if (!hallado) return fila + "?";
    }
    return fila;
  };
  const auto comoSeDibuja = [](std::string fila) {
    for (char& c : fila) c = c >= '0' && c <= '9' ? c : '?';
    return fila.substr(0, 6);
  };
  // Each map of index.html has its section, and its table the map's rows.
  const std::vector<Fila> filas = filasDeIndice(leer(r + "/revision/index.html"));
  ASSERT_EQ(filas.size(), 4u);
  for (const Fila& f : filas) {
    SCOPED_TRACE(f.mapa);
    const std::size_t seccion = html.out.find("<h2>" + [&] {
      std::string escapado;
      for (const char c : f.mapa) escapado += c == '<' ? "&lt;" : c == '>' ? "&gt;" : c == '&' ? "&amp;" : std::string(1, c);
      return escapado;
    }() + "</h2>");
    ASSERT_NE(seccion, std::string::npos) << html.out;
    const std::size_t desde = html.out.find("<table>", seccion), hasta = html.out.find("</table>", desde);
    ASSERT_NE(hasta, std::string::npos);
    const std::vector<std::vector<std::string>> tabla = filasDeTabla(html.out.substr(desde, hasta - desde));
    ASSERT_GT(tabla.size(), 1u);
    const std::size_t flecha = f.mapa.find(" → ");
    const std::string viejo = flecha == std::string::npos ? f.mapa : f.mapa.substr(0, flecha);
    const std::string nuevo = flecha == std::string::npos ? f.mapa : f.mapa.substr(flecha + 5);
    const auto filasDe = [&](const std::string& revision, const std::string& ruta) {
      const Salida g = git({"show", revision + ":" + ruta}, r);
      std::vector<std::string> l = lineasDe(g.out);
      if (!l.empty()) l.erase(l.begin());  // the count line
      return l;
    };
    const std::vector<std::string> antes = f.estado == "added" ? std::vector<std::string>{} : filasDe("main~1", viejo);
    const std::vector<std::string> despues = f.estado == "deleted" ? std::vector<std::string>{} : filasDe("rama", nuevo);
    std::size_t quitadas = 0, anadidas = 0, cambiadas = 0;
    for (std::size_t k = 1; k < tabla.size(); ++k) {
      const std::vector<std::string>& c = tabla[k];
      ASSERT_EQ(c.size(), 5u);
      if (c[0] == "⋮") continue;
      if (!c[0].empty()) {
        EXPECT_EQ(digitos(c[1]), comoSeDibuja(antes.at(std::stoul(c[0]) - 1))) << "old row " << c[0];
      }
      if (!c[4].empty()) {
        EXPECT_EQ(digitos(c[3]), comoSeDibuja(despues.at(std::stoul(c[4]) - 1))) << "new row " << c[4];
      }
      // The mark as the picture's: removed, added, changed, or none.
      const std::string esperada = c[0].empty() ? "+" : c[4].empty() ? "-" : c[1] != c[3] ? "~" : "";
      EXPECT_EQ(c[2], esperada) << "row " << c[0] << "/" << c[4];
      quitadas += c[2] == "-", anadidas += c[2] == "+", cambiadas += c[2] == "~";
    }
    EXPECT_EQ((std::array<std::size_t, 3>{quitadas, anadidas, cambiadas}),
              (std::array<std::size_t, 3>{f.quitadas, f.anadidas, f.cambiadas}));
  }
  // A browser shows the rendered page's tables as they are: every row of
  // every drawing.
  escribir(en("index.html"), "<!DOCTYPE html><meta charset=\"utf-8\">" + html.out);
  std::vector<std::string> dom = chromiumSinVentana(en("perfil"));
  dom.insert(dom.end(), {"--dump-dom", "file://" + en("index.html")});
  const Salida visto = correr(dom, carpeta);
  ASSERT_EQ(visto.estado, 0) << visto.err;
  EXPECT_EQ(filasDeTabla(visto.out).size(), filasDeTabla(html.out).size());
  EXPECT_NE(visto.out.find(simbolos.begin()->first), std::string::npos);
  // The comment holds the same, with its mark first.
  const std::string comentario = leer(r + "/revision/comment.md");
  EXPECT_EQ(comentario, "<!-- quindrel-map review -->\n" + md);
  EXPECT_NE(md.find("Totals: 4 maps changed;"), std::string::npos) << md;
  std::smatch commits;
  ASSERT_TRUE(std::regex_search(md, commits, std::regex("Commits: ([0-9a-f]{40}) → ([0-9a-f]{40})")));
  EXPECT_EQ(commits[2].str() + "\n", git({"rev-parse", "rama"}, r).out);
  EXPECT_EQ(commits[1].str() + "\n", git({"merge-base", "main", "rama"}, r).out);
}

// A long change is drawn as its first lines and a line saying how many
// more there are and where the whole picture is; a deleted map as its
// first rows and a line for the rest, in the pages and its picture.
TEST_F(Review, ALongChangeIsCutWithALineThatSaysWhereTheRestIs) {
  const std::string r = repositorio("r", mapaDe(filasDesde(0, 200)), true);
  escribir(r + "/niveles/viejo.txt", mapaDe(filasDesde(1000, 200)));
  EXPECT_EQ(git({"add", "-A"}, r).estado, 0);
  EXPECT_EQ(git({"commit", "-q", "-m", "viejo"}, r).estado, 0);
  EXPECT_EQ(git({"checkout", "-q", "-b", "rama"}, r).estado, 0);
  escribir(r + "/niveles/n.txt", mapaDe(filasDesde(5000, 200)));
  fs::remove(r + "/niveles/viejo.txt");
  EXPECT_EQ(git({"commit", "-q", "-am", "fuera"}, r).estado, 0);
  ASSERT_EQ(mapa({"review", "main...rama", "-o", "revision"}, r).estado, 0);
  const std::string md = leer(r + "/revision/index.md");
  EXPECT_NE(md.find("\n170 more lines; the whole picture is pictures/1-n.png in the review's folder.\n"), std::string::npos)
      << md;
  EXPECT_NE(md.find("\nand 180 more rows, removed with the map\n"), std::string::npos) << md;
  const Salida html = correr({"cmark-gfm", "--extension", "table", r + "/revision/index.md"}, carpeta);
  for (const char* mapa : {"niveles/n.txt", "niveles/viejo.txt"}) {
    const std::size_t desde = html.out.find("<table>", html.out.find(std::string("<h2>") + mapa));
    const std::size_t hasta = html.out.find("</table>", desde);
    EXPECT_EQ(filasDeTabla(html.out.substr(desde, hasta - desde)).size(), std::string(mapa) == "niveles/n.txt" ? 31u : 21u)
        << mapa;
  }
  // The deleted map's picture: its first 20 rows, each a tile high.
  const std::vector<Fila> filas = filasDeIndice(leer(r + "/revision/index.html"));
  ASSERT_EQ(filas.size(), 2u);
  EXPECT_EQ(filas[1].dibujo, "pictures/2-viejo.png");
  EXPECT_EQ(pixelesDe(r + "/revision/pictures/2-viejo.png").alto, 20u * 15u);
  EXPECT_NE(leer(r + "/revision/index.html").find("<br>and 180 more rows, removed with the map</td>"), std::string::npos);
}

// A block of rows moved is marked moved in the text picture too: > where
// it was, < where it went, each row beside its number.
TEST_F(Review, AMovedBlockIsMarkedMovedInThePages) {
  const std::vector<std::string> filas = filasDesde(0, 20);
  const std::string r = repositorio("r", mapaDe(filas), true);
  EXPECT_EQ(git({"checkout", "-q", "-b", "rama"}, r).estado, 0);
  std::vector<std::string> movidas = filas;
  std::rotate(movidas.begin() + 5, movidas.begin() + 8, movidas.begin() + 15);
  escribir(r + "/niveles/n.txt", mapaDe(movidas));
  EXPECT_EQ(git({"commit", "-q", "-am", "movidas"}, r).estado, 0);
  ASSERT_EQ(mapa({"review", "main...rama", "-o", "revision", "-U", "0"}, r).estado, 0);
  const Salida html = correr({"cmark-gfm", "--extension", "table", r + "/revision/index.md"}, carpeta);
  const std::size_t desde = html.out.find("<table>", html.out.find("<h2>niveles/n.txt</h2>"));
  const std::vector<std::vector<std::string>> tabla = filasDeTabla(html.out.substr(desde, html.out.find("</table>", desde) - desde));
  std::vector<std::string> marcas;
  for (std::size_t k = 1; k < tabla.size(); ++k) marcas.push_back(tabla[k][2]);
  EXPECT_EQ(marcas, (std::vector<std::string>{">", ">", ">", "", "<", "<", "<"}));
  EXPECT_EQ(tabla[1][0], "6");
  EXPECT_EQ(tabla[5][4], "13");
  EXPECT_NE(leer(r + "/revision/index.html").find("&gt; marks a row of a block moved elsewhere"), std::string::npos);
}

// Each picture is named after its map, equal names kept apart by their
// number and unsafe bytes made underscores; -U sets the context as for
// diff; the page's title holds the commits, and its head the totals and
// what the pictures' marks mean.
TEST_F(Review, PicturesAreNamedAfterTheirMapsAndTheContextIsAsAsked) {
  const std::string r = repositorio("r", mapaDe(filasDesde(0, 20)), true);
  EXPECT_EQ(git({"checkout", "-q", "-b", "rama"}, r).estado, 0);
  std::vector<std::string> n = filasDesde(0, 20);
  n[10] = "999999";
  escribir(r + "/niveles/n.txt", mapaDe(n));
  fs::create_directories(r + "/niveles/otra");
  escribir(r + "/niveles/otra/n.txt", mapaDe({"123456"}));
  escribir(r + "/niveles/\"raro\" <ñ>.txt", mapaDe({"123456"}));
  EXPECT_EQ(git({"add", "-A"}, r).estado, 0);
  EXPECT_EQ(git({"commit", "-q", "-m", "rama"}, r).estado, 0);
  for (const auto& [contexto, lineas] : std::vector<std::pair<std::string, std::size_t>>{{"", 7}, {"0", 1}, {"5", 11}}) {
    SCOPED_TRACE("-U " + contexto);
    const std::string salida = "revision" + contexto;
    std::vector<std::string> argumentos = {"review", "main...rama", "-o", salida};
    if (!contexto.empty()) argumentos.insert(argumentos.end(), {"-U", contexto});
    ASSERT_EQ(mapa(argumentos, r).estado, 0);
    std::vector<std::string> dibujos;
    for (const Fila& f : filasDeIndice(leer(r + "/" + salida + "/index.html"))) dibujos.push_back(f.dibujo);
    EXPECT_EQ(dibujos, (std::vector<std::string>{"pictures/1-_raro______.png", "pictures/2-n.png", "pictures/3-n.png"}));
    EXPECT_EQ(pixelesDe(r + "/" + salida + "/pictures/2-n.png").alto, lineas * 15u);
    const Salida html = correr({"cmark-gfm", "--extension", "table", r + "/" + salida + "/index.md"}, carpeta);
    const std::size_t desde = html.out.find("<table>", html.out.find("<h2>niveles/n.txt</h2>"));
    EXPECT_EQ(filasDeTabla(html.out.substr(desde, html.out.find("</table>", desde) - desde)).size(), lineas + 1);
  }
  EXPECT_EQ(mapa({"review", "main...rama", "-o", "mal", "-U", "x"}, r).err,
            "quindrel-map: -U x: not a whole number of rows, 0 or more\n");
  const std::string html = leer(r + "/revision/index.html");
  const std::string base = lineasDe(git({"merge-base", "main", "rama"}, r).out).at(0);
  const std::string punta = lineasDe(git({"rev-parse", "rama"}, r).out).at(0);
  EXPECT_NE(html.find("<title>Maps changed in main...rama (" + base.substr(0, 12) + " → " + punta.substr(0, 12) + ")</title>"),
            std::string::npos)
      << html.substr(0, 400);
  EXPECT_NE(html.find("<p class=\"totales\">Totals: 3 maps changed; 0 rows removed, 2 added, 1 changed; 0 errors, 0 warnings.</p>"),
            std::string::npos);
  EXPECT_NE(html.find("- marks a row removed (red), + a row added (green) and ~ a row changed (amber)"), std::string::npos);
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
    // The comment stays within what GitHub takes; both name the maps with
    // findings first, and say how many more index.html has.
    const std::string comentario = leer(r + "/" + salida + "/comment.md");
    EXPECT_LE(comentario.size(), 65536u);
    for (const std::string& pagina : {md, comentario}) {
      const std::size_t malo = pagina.find("| niveles/malos/"), bueno = pagina.find("| niveles/bien");
      EXPECT_NE(malo, std::string::npos);
      EXPECT_TRUE(bueno == std::string::npos || malo < bueno);
      EXPECT_TRUE(std::regex_search(pagina, std::regex("[0-9]+ more maps are (listed|drawn) in index.html only.\n")));
    }
  }
  const std::string html = leer(r + "/revision200/index.html");
  EXPECT_NE(html.find("150 errors, 0 warnings"), std::string::npos);
  // Up to 300 maps are each listed and drawn.
  EXPECT_EQ(git({"checkout", "-q", "-b", "trescientos", "main"}, r).estado, 0);
  for (int i = 0; i < 300; ++i) escribir(r + "/niveles/t" + std::to_string(i) + ".txt", mapaDe({"123456"}));
  EXPECT_EQ(git({"add", "-A"}, r).estado, 0);
  EXPECT_EQ(git({"commit", "-q", "-m", "trescientos"}, r).estado, 0);
  ASSERT_EQ(mapa({"review", "main...trescientos", "-o", "revision300"}, r).estado, 0);
  const std::string md = leer(r + "/revision300/index.md");
  EXPECT_EQ(md.find("too many to list here"), std::string::npos);
  EXPECT_EQ(std::count(md.begin(), md.end(), '\n') > 300 * 4, true);
  EXPECT_NE(md.find("\n## niveles/t99.txt\n"), std::string::npos);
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
  const std::vector<std::string> chromium = chromiumSinVentana(en("perfil"));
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

// Whatever stands at a map's path, the other maps are reviewed: a binary,
// a text that is no map, a Git LFS pointer, a map become a link or a
// submodule and an added link are listed as what they are, nothing read
// through a link; a path that matches nothing is a warning.
TEST_F(Review, WhatIsNoMapIsListedAsWhatItIsAndTheMapsAreReviewed) {
  const std::string r = repositorio("r", mapaDe(filasDesde(0, 5)), true);
  escribir(r + "/niveles/enlazado.txt", mapaDe(filasDesde(10, 5)));
  escribir(r + "/niveles/modulo.txt", mapaDe(filasDesde(20, 5)));
  EXPECT_EQ(git({"add", "-A"}, r).estado, 0);
  EXPECT_EQ(git({"commit", "-q", "-m", "mapas"}, r).estado, 0);
  EXPECT_EQ(git({"checkout", "-q", "-b", "rara"}, r).estado, 0);
  escribir(r + "/niveles/n.txt", mapaDe(filasDesde(1, 5)));
  escribir(r + "/niveles/binario.txt", std::string("1\n12\0" "456\n", 9));
  escribir(r + "/niveles/texto.txt", "hola\nadiós\n");
  escribir(r + "/niveles/lfs.txt", "version https://git-lfs.github.com/v1\noid sha256:4d7a\nsize 12\n");
  fs::remove(r + "/niveles/enlazado.txt");
  fs::create_symlink("n.txt", r + "/niveles/enlazado.txt");
  fs::create_symlink("/etc/passwd", r + "/niveles/fuera.txt");
  EXPECT_EQ(git({"add", "-A"}, r).estado, 0);
  const std::string commit = lineasDe(git({"rev-parse", "HEAD"}, r).out).at(0);
  EXPECT_EQ(git({"rm", "-q", "--cached", "niveles/modulo.txt"}, r).estado, 0);
  EXPECT_EQ(git({"update-index", "--add", "--cacheinfo", "160000," + commit + ",niveles/modulo.txt"}, r).estado, 0);
  EXPECT_EQ(git({"commit", "-q", "-m", "rara"}, r).estado, 0);
  const Salida s = mapa({"review", "main...rara", "-o", "revision", "niveles", "nada/"}, r);
  EXPECT_EQ(s.estado, 0) << s.err;
  EXPECT_EQ(s.err, "quindrel-map: nada/: warning: no file that differs between the revisions is under this path\n");
  std::map<std::string, std::string> vistos;
  for (const Fila& f : filasDeIndice(leer(r + "/revision/index.html"))) vistos[f.mapa] = f.estado + ": " + f.hallazgos + " " + f.dibujo;
  const std::map<std::string, std::string> esperados = {
      {"niveles/binario.txt", "added:  "}, {"niveles/texto.txt", "added:  "},   {"niveles/lfs.txt", "added:  "},
      {"niveles/enlazado.txt", "changed:  "}, {"niveles/modulo.txt", "changed:  "}, {"niveles/fuera.txt", "added:  "},
      {"niveles/n.txt", "changed: none pictures/"}};
  ASSERT_EQ(vistos.size(), esperados.size());
  for (const auto& [mapa, como] : esperados) EXPECT_EQ(vistos[mapa].substr(0, como.size()), como) << mapa;
  const std::string html = leer(r + "/revision/index.html");
  for (const char* razon : {"git sees it as binary: it is no map", "not a map file: its first line is no count line",
                            "a Git LFS pointer, not the map: git lfs pull fetches", "now a symbolic link, not a map",
                            "now a submodule, not a map", "a symbolic link, not followed"}) {
    EXPECT_NE(html.find(razon), std::string::npos) << razon;
  }
  EXPECT_EQ(html.find("root:"), std::string::npos) << "a link was followed";
  EXPECT_EQ(nombresEn(r + "/revision/pictures").size(), 1u);
}

// libgit2's words never reach the user: each failure in the command's, a
// shallow clone with the way to mend it.
TEST_F(Review, GitsFailuresAreToldInTheCommandsWords) {
  const std::string r = historia();
  const std::string arbol = lineasDe(git({"rev-parse", "main^{tree}"}, r).out).at(0);
  const struct {
    std::vector<std::string> argumentos;
    std::string carpeta, mensaje;
  } casos[] = {
      {{"nada", "rama"}, r, "nada: no such revision in this repository"},
      {{"main~40", "rama"}, r, "main~40: no such revision in this repository"},
      {{arbol, "rama"}, r, arbol + ": names no commit"},
      {{"main", "rama"}, carpeta, "review: no git repository here or in any folder above this one"},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.mensaje);
    std::vector<std::string> argumentos = {"review"};
    argumentos.insert(argumentos.end(), caso.argumentos.begin(), caso.argumentos.end());
    argumentos.insert(argumentos.end(), {"-o", "salida"});
    const Salida s = mapa(argumentos, caso.carpeta);
    EXPECT_EQ(s.estado, 2);
    EXPECT_EQ(s.err, "quindrel-map: " + caso.mensaje + "\n");
  }
  const Salida es = mapa({"review", "nada", "rama", "-o", "salida"}, r, porLanguage);
  EXPECT_EQ(es.err, "quindrel-map: nada: no existe esa revisión en este repositorio\n");
  // A clone of each branch's last commit alone has no merge base.
  const std::string superficial = en("superficial");
  ASSERT_EQ(git({"clone", "-q", "--depth", "1", "--no-single-branch", "file://" + r, superficial}, carpeta).estado, 0);
  const Salida s = mapa({"review", "origin/main...origin/rama", "-o", "salida"}, superficial);
  EXPECT_EQ(s.estado, 2);
  EXPECT_EQ(s.err, "quindrel-map: origin/main...origin/rama: the merge base is not in this shallow clone; fetch the whole "
                   "history (fetch-depth: 0 in actions/checkout, GIT_DEPTH: 0 in GitLab CI)\n");
}

// Ctrl-C, SIGTERM and SIGHUP in the middle of a long review end it at once
// and take its half-made folder with them.
TEST_F(Review, ASignalEndsTheReviewAndLeavesNoFolderBehind) {
  const std::string r = repositorio("r", mapaDe({"111111"}), true);
  EXPECT_EQ(git({"checkout", "-q", "-b", "muchos"}, r).estado, 0);
  for (unsigned i = 0; i < 300; ++i) escribir(r + "/niveles/m" + std::to_string(i) + ".txt", mapaAlAzar(3000, i));
  EXPECT_EQ(git({"add", "-A"}, r).estado, 0);
  EXPECT_EQ(git({"commit", "-q", "-m", "muchos"}, r).estado, 0);
  const auto aMedias = [&] {
    for (const std::string& n : nombresEn(r))
      if (n.rfind(".quindrel-review-", 0) == 0) return nombresEn(r + "/" + n + "/pictures").size();
    return std::size_t{0};
  };
  for (const int senal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(senal));
    const pid_t hijo = fork();
    ASSERT_GE(hijo, 0);
    if (hijo == 0) {
      signal(senal, SIG_DFL);
      if (chdir(r.c_str()) != 0) _exit(126);
      execl(QUINDREL_MAPA, QUINDREL_MAPA, "review", "main...muchos", "-o", "revision", nullptr);
      _exit(127);
    }
    const auto hasta = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (aMedias() < 3 && std::chrono::steady_clock::now() < hasta) usleep(2000);
    ASSERT_GE(aMedias(), 3u) << "the review never began its pictures";
    kill(hijo, senal);
    int estado = 0;
    waitpid(hijo, &estado, 0);
    EXPECT_TRUE(WIFSIGNALED(estado) && WTERMSIG(estado) == senal) << estado;
    std::set<std::string> quedan = nombresEn(r);
    for (const std::string& n : quedan) EXPECT_EQ(n.rfind(".quindrel-review-", 0), std::string::npos) << n;
    EXPECT_EQ(quedan.count("revision"), 0u);
  }
}

// The pages for people speak the user's language: the findings' words and
// the page's own language; the scripts' forms keep check's English words.
TEST_F(Review, ThePagesSpeakTheUsersLanguage) {
  const std::string r = repositorio("r", mapaDe({"111111"}), true);
  EXPECT_EQ(git({"checkout", "-q", "-b", "rama"}, r).estado, 0);
  escribir(r + "/niveles/crlf.txt", "1\r\n123456\r\n");
  std::string muchas = "150\n";
  for (int i = 0; i < 150; ++i) muchas += "1\n";
  escribir(r + "/niveles/muchas.txt", muchas);
  EXPECT_EQ(git({"add", "-A"}, r).estado, 0);
  EXPECT_EQ(git({"commit", "-q", "-m", "hallazgos"}, r).estado, 0);
  ASSERT_EQ(mapa({"review", "main...rama", "-o", "en"}, r).estado, 1);
  ASSERT_EQ(mapa({"review", "main...rama", "-o", "es"}, r, porLanguage).estado, 1);
  const std::string ingles = leer(r + "/en/index.md"), espanol = leer(r + "/es/index.md");
  EXPECT_NE(ingles.find(": warning: CR LF"), std::string::npos) << ingles;
  EXPECT_NE(ingles.find(": note: 50 more findings"), std::string::npos) << ingles;
  for (const char* ajena : {": warning:", ": note:"}) EXPECT_EQ(espanol.find(ajena), std::string::npos) << ajena << "\n" << espanol;
  EXPECT_NE(espanol.find(": aviso: "), std::string::npos) << espanol;
  EXPECT_NE(espanol.find(": nota: "), std::string::npos) << espanol;
  EXPECT_NE(leer(r + "/en/index.html").find("<html lang=\"en\">"), std::string::npos);
  EXPECT_NE(leer(r + "/es/index.html").find("<html lang=\"es\">"), std::string::npos);
  EXPECT_NE(leer(r + "/es/index.html").find(": aviso: "), std::string::npos);
  // The legend names each tile by the palette's name, and in English says
  // what it means too; in Spanish the name says it.
  EXPECT_NE(ingles.find(" 8 Baldosa rota (broken floor) ·"), std::string::npos) << ingles;
  EXPECT_NE(espanol.find(" 8 Baldosa rota ·"), std::string::npos) << espanol;
  EXPECT_EQ(espanol.find("(broken floor)"), std::string::npos) << espanol;
}

// Where no thread can be made (a container's limit on tasks), the maps are
// reviewed one at a time into the same pages and pictures, in the same
// order.
TEST_F(Review, WithoutThreadsTheSamePagesAndPicturesAreWritten) {
  const Grupo grupo = grupoNuevo("quindrel-review-" + std::to_string(getpid()), "pids");
  if (grupo.carpeta.empty()) GTEST_SKIP() << "no pids cgroup can be made here (needs root and a writable hierarchy)";
  const std::string r = historia();
  EXPECT_EQ(git({"checkout", "-q", "-b", "muchos", "rama"}, r).estado, 0);
  for (unsigned i = 0; i < 40; ++i) escribir(r + "/niveles/m" + std::to_string(i) + ".txt", mapaAlAzar(60, i));
  EXPECT_EQ(git({"add", "-A"}, r).estado, 0);
  EXPECT_EQ(git({"commit", "-q", "-m", "muchos"}, r).estado, 0);
  ASSERT_EQ(mapa({"review", "main...muchos", "-o", "con"}, r).estado, 1);
  {
    std::ofstream limite(grupo.carpeta + "/" + grupo.limite);
    limite << 1;
  }
  // The leak checker of a sanitized build needs a thread of its own at the
  // end, which the group does not allow.
  const Salida s = correr({"sh", "-c", "echo $$ > '" + grupo.carpeta + "/cgroup.procs' && ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\" exec '" +
                                           std::string(QUINDREL_MAPA) + "' review main...muchos -o sin"},
                          r);
  rmdir(grupo.carpeta.c_str());
  EXPECT_EQ(s.estado, 1) << s.err;
  EXPECT_EQ(s.err, "");
  const std::set<std::string> dibujos = nombresEn(r + "/con/pictures");
  EXPECT_EQ(dibujos.size(), 44u);
  EXPECT_EQ(nombresEn(r + "/sin/pictures"), dibujos);
  for (const std::string& d : dibujos) EXPECT_EQ(leer(r + "/sin/pictures/" + d), leer(r + "/con/pictures/" + d)) << d;
  for (const char* pagina : {"index.md", "comment.md", "index.html"})
    EXPECT_EQ(leer(r + "/sin/" + pagina), leer(r + "/con/" + pagina)) << pagina;
}

// A revision that does not exist, an output that exists: one line, exit
// 2, nothing left.
TEST_F(Review, FailuresLeaveNothing) {
  const std::string r = historia();
  const auto nadaDejado = [&](const std::string& que) {
    for (const auto& e : fs::directory_iterator(r)) {
      EXPECT_EQ(e.path().filename().string().rfind(".quindrel-review", 0), std::string::npos) << que;
    }
  };
  Salida s = mapa({"review", "main", "nada", "-o", "salida"}, r);
  EXPECT_EQ(s.err, "quindrel-map: nada: no such revision in this repository\n");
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

// A stand-in of a code host's API on loopback: each request, one a
// connection, is answered with what `responder` gives for it, and kept.
struct Peticion {
  std::string metodo, ruta, autorizacion, cuerpo;
};
struct Respuesta {
  int estado;
  std::string cuerpo;
};

class Anfitrion {
 public:
  explicit Anfitrion(std::function<Respuesta(const Peticion&)> responder) : responder_(std::move(responder)) {
    escucha_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in direccion{};
    direccion.sin_family = AF_INET;
    direccion.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t largo = sizeof direccion;
    if (escucha_ < 0 || bind(escucha_, reinterpret_cast<sockaddr*>(&direccion), sizeof direccion) != 0 ||
        listen(escucha_, 16) != 0 || getsockname(escucha_, reinterpret_cast<sockaddr*>(&direccion), &largo) != 0) {
      ADD_FAILURE() << "no loopback socket: " << std::strerror(errno);
      return;
    }
    puerto_ = ntohs(direccion.sin_port);
    hilo_ = std::thread([this] { atender(); });
  }
  ~Anfitrion() {
    if (escucha_ >= 0) shutdown(escucha_, SHUT_RDWR);
    if (hilo_.joinable()) hilo_.join();
    if (escucha_ >= 0) close(escucha_);
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(puerto_); }
  std::vector<Peticion> peticiones() {
    const std::lock_guard<std::mutex> cerrojo(mutex_);
    return peticiones_;
  }
  // The requests that change something: all but GET.
  std::vector<Peticion> escrituras() {
    std::vector<Peticion> hechas;
    for (const Peticion& p : peticiones())
      if (p.metodo != "GET") hechas.push_back(p);
    return hechas;
  }

 private:
  void atender() {
    for (;;) {
      const int conexion = accept4(escucha_, nullptr, nullptr, SOCK_CLOEXEC);
      if (conexion < 0) return;
      std::string leido;
      char bloque[65536];
      std::size_t finCabeza;
      while ((finCabeza = leido.find("\r\n\r\n")) == std::string::npos) {
        const ssize_t n = read(conexion, bloque, sizeof bloque);
        if (n <= 0) break;
        leido.append(bloque, static_cast<std::size_t>(n));
      }
      if (finCabeza == std::string::npos) {
        close(conexion);
        continue;
      }
      Peticion p;
      std::istringstream cabeza(leido.substr(0, finCabeza));
      cabeza >> p.metodo >> p.ruta;
      std::size_t largo = 0;
      bool continuar = false;
      for (std::string linea; std::getline(cabeza, linea);) {
        if (!linea.empty() && linea.back() == '\r') linea.pop_back();
        const std::size_t dos = linea.find(':');
        if (dos == std::string::npos) continue;
        std::string nombre = linea.substr(0, dos);
        for (char& c : nombre) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const std::string valor = linea.substr(linea.find_first_not_of(' ', dos + 1));
        if (nombre == "content-length") largo = std::stoul(valor);
        if (nombre == "authorization" || nombre == "private-token") p.autorizacion = valor;
        if (nombre == "expect") continuar = true;
      }
      if (continuar) {
        const std::string sigue = "HTTP/1.1 100 Continue\r\n\r\n";
        if (write(conexion, sigue.data(), sigue.size()) < 0) ADD_FAILURE() << "cannot answer";
      }
      p.cuerpo = leido.substr(finCabeza + 4);
      while (p.cuerpo.size() < largo) {
        const ssize_t n = read(conexion, bloque, sizeof bloque);
        if (n <= 0) break;
        p.cuerpo.append(bloque, static_cast<std::size_t>(n));
      }
      const Respuesta r = responder_(p);
      {
        const std::lock_guard<std::mutex> cerrojo(mutex_);
        peticiones_.push_back(p);
      }
      const std::string respuesta = "HTTP/1.1 " + std::to_string(r.estado) + " X\r\nContent-Type: application/json\r\n"
                                    "Content-Length: " + std::to_string(r.cuerpo.size()) +
                                    "\r\nConnection: close\r\n\r\n" + r.cuerpo;
      if (write(conexion, respuesta.data(), respuesta.size()) < 0) ADD_FAILURE() << "cannot answer";
      close(conexion);
    }
  }
  std::function<Respuesta(const Peticion&)> responder_;
  int escucha_ = -1;
  int puerto_ = 0;
  std::thread hilo_;
  std::mutex mutex_;
  std::vector<Peticion> peticiones_;
};

// The review's comment as a host receives it: every @ followed by a
// zero-width space.
std::string sinMenciones(std::string texto) {
  for (std::size_t i = 0; (i = texto.find('@', i)) != std::string::npos; i += 4) texto.insert(i + 1, "\u200b");
  return texto;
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
      for (; i + 1 < lineas.size() && lineas[i + 1].find("- ") == sangria + 2; ++i) {
        if (lineas[i + 1].substr(sangria + 4) != "|") {
          hechos.push_back(lineas[i + 1].substr(sangria + 4));
          continue;
        }
        // A block item: the lines indented under it.
        std::string bloque;
        std::size_t j = i + 1;
        for (; j + 1 < lineas.size() && lineas[j + 1].find_first_not_of(' ') > sangria + 2; ++j) bloque += lineas[j + 1] + "\n";
        hechos.push_back(bloque);
        i = j - 1;
      }
    }
  }
  hechos.erase(std::remove_if(hechos.begin(), hechos.end(),
                              [](const std::string& p) { return p.find("apt-get install") != std::string::npos; }),
               hechos.end());
  return hechos;
}

// GitLab's script: its items run by one shell, as its runner runs them.
std::string guionDeGitlab() {
  std::string guion;
  for (const std::string& paso : pasos(QUINDREL_CI "/gitlab-ci.yml")) guion += paso + "\n";
  return guion;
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
  EXPECT_EQ(s.estado, 1) << s.err;
  EXPECT_NE(s.out.find("::error file=niveles/<b>&|[x]`.txt,line=4,col=3,title=quindrel-map [no-baldosa]::"),
            std::string::npos)
      << s.out;
  s = correr({"bash", "-e", "-c", github[1]}, clon, variables);
  EXPECT_EQ(s.estado, 1) << s.err;
  EXPECT_EQ(leer(resumen), leer(clon + "/level-review/index.md"));
  EXPECT_EQ(filasDeIndice(leer(clon + "/level-review/index.html")).size(), 4u);

  // GitLab reviews whatever check finds, and fails at the end; the
  // findings are its Code Quality report, one array.
  fs::remove_all(clon + "/level-review");
  const Idioma variablesGitlab = {"CI_MERGE_REQUEST_TARGET_BRANCH_NAME=main"};
  s = correr({"bash", "-eo", "pipefail", "-c", guionDeGitlab()}, clon, variablesGitlab);
  EXPECT_EQ(s.estado, 1) << s.err;
  EXPECT_NE(s.out.find("No note: the CI/CD variable QUINDREL_NOTE_TOKEN"), std::string::npos) << s.out;
  const nlohmann::json calidad = nlohmann::json::parse(leer(clon + "/gl-code-quality-report.json"));
  ASSERT_EQ(calidad.size(), 1u);
  EXPECT_EQ(calidad[0].at("location").at("path"), "niveles/<b>&|[x]`.txt");
  EXPECT_EQ(calidad[0].at("severity"), "major");
  EXPECT_EQ(filasDeIndice(leer(clon + "/level-review/index.html")).size(), 4u);
}

// GitLab's note, posted with the project's token against a stand-in of
// GitLab's API: made once, then edited, never another user's; a failed
// request is told and fails the job.
TEST_F(Review, TheGitlabNoteIsPostedOnceThenUpdated) {
  const std::string r = en("clon");
  ASSERT_EQ(git({"clone", "-q", historia(), r}, carpeta).estado, 0);
  ASSERT_EQ(git({"checkout", "-q", "-b", "rama", "origin/rama"}, r).estado, 0);
  const std::string marca = "<!-- quindrel-map review -->";
  std::mutex m;
  bool publicada = false;
  Anfitrion gitlab([&](const Peticion& p) -> Respuesta {
    const std::lock_guard<std::mutex> cerrojo(m);
    if (p.autorizacion != "secreto") return {401, "{}"};
    if (p.metodo == "GET" && p.ruta == "/api/v4/user") return {200, R"({"id":11})"};
    const std::string notas = "/api/v4/projects/5/merge_requests/9/notes";
    if (p.metodo == "GET" && p.ruta == notas + "?per_page=100&page=1") {
      nlohmann::json lista = {{{"id", 3}, {"author", {{"id", 12}}}, {"body", marca + " a copy"}}};
      if (publicada) lista.push_back({{"id", 77}, {"author", {{"id", 11}}}, {"body", marca}});
      return {200, lista.dump()};
    }
    if (p.metodo == "POST" && p.ruta == notas) return publicada = true, Respuesta{201, "{}"};
    if (p.metodo == "PUT" && p.ruta == notas + "/77") return {200, "{}"};
    return {200, "[]"};
  });
  const auto correrJob = [&](const std::string& ficha) {
    fs::remove_all(r + "/level-review");
    return correr({"bash", "-eo", "pipefail", "-c", guionDeGitlab()}, r,
                  {"CI_MERGE_REQUEST_TARGET_BRANCH_NAME=main", "CI_API_V4_URL=" + gitlab.url() + "/api/v4",
                   "CI_PROJECT_ID=5", "CI_MERGE_REQUEST_IID=9", "QUINDREL_NOTE_TOKEN=" + ficha});
  };
  Salida s = correrJob("secreto");
  EXPECT_EQ(s.estado, 1) << s.err;
  EXPECT_NE(s.out.find("Posted the review as a note."), std::string::npos) << s.out;
  s = correrJob("secreto");
  EXPECT_EQ(s.estado, 1) << s.err;
  EXPECT_NE(s.out.find("Updated the review note."), std::string::npos) << s.out;
  const std::vector<Peticion> escritas = gitlab.escrituras();
  ASSERT_EQ(escritas.size(), 2u);
  EXPECT_EQ(escritas[0].metodo + " " + escritas[1].metodo, "POST PUT");
  for (const Peticion& p : escritas) {
    EXPECT_EQ(nlohmann::json::parse(p.cuerpo).at("body").get<std::string>(),
              sinMenciones(leer(r + "/level-review/comment.md")));
  }
  s = correrJob("otro");
  EXPECT_NE(s.estado, 0);
  EXPECT_EQ(gitlab.escrituras().size(), 2u);
}

// GitHub's comment workflow, its step run as the runner runs it against a
// stand-in of GitHub's API: the review of a pull request from a fork is
// posted once, then updated, never over another user's comment; an
// artifact that is no review posts nothing.
TEST_F(Review, TheGithubCommentIsPostedOnceThenUpdatedAndAnythingElseRefused) {
  const std::string r = historia();
  EXPECT_EQ(git({"checkout", "-q", "rama"}, r).estado, 0);
  escribir(r + "/niveles/para @todos.txt", mapaDe({"123456"}));
  EXPECT_EQ(git({"add", "-A"}, r).estado, 0);
  EXPECT_EQ(git({"commit", "-q", "-m", "mencion"}, r).estado, 0);
  const std::string cabeza = lineasDe(git({"rev-parse", "HEAD"}, r).out).at(0);
  ASSERT_EQ(mapa({"review", "main...rama", "-o", "level-review"}, r).estado, 1);
  const std::string comentario = leer(r + "/level-review/comment.md");
  ASSERT_NE(comentario.find("@todos"), std::string::npos);
  const std::vector<std::string> pasosDeComentario = pasos(QUINDREL_CI "/github-comment.yml");
  ASSERT_EQ(pasosDeComentario.size(), 1u);
  const std::string marca = "<!-- quindrel-map review -->";
  std::mutex m;
  bool publicado = false;
  Anfitrion github([&](const Peticion& p) -> Respuesta {
    const std::lock_guard<std::mutex> cerrojo(m);
    if (p.autorizacion != "Bearer secreto") return {401, "{}"};
    if (p.metodo == "GET" && p.ruta == "/repos/equipo/niveles/pulls?state=open&per_page=100&page=1") {
      return {200, R"([{"number":3,"head":{"sha":"0000000000000000000000000000000000000000"}}])"};
    }
    if (p.metodo == "GET" && p.ruta == "/repos/equipo/niveles/pulls?state=open&per_page=100&page=2") {
      return {200, R"([{"number":7,"head":{"sha":")" + cabeza + R"("}}])"};
    }
    if (p.metodo == "GET" && p.ruta == "/repos/equipo/niveles/issues/7/comments?&per_page=100&page=1") {
      nlohmann::json comentarios = {{{"id", 1}, {"user", {{"login", "alguien"}}}, {"body", marca + " a copy"}}};
      if (publicado) comentarios.push_back({{"id", 42}, {"user", {{"login", "github-actions[bot]"}}}, {"body", marca}});
      return {200, comentarios.dump()};
    }
    if (p.metodo == "POST" && p.ruta == "/repos/equipo/niveles/issues/7/comments") return publicado = true, Respuesta{201, "{}"};
    if (p.metodo == "PATCH" && p.ruta == "/repos/equipo/niveles/issues/comments/42") return {200, "{}"};
    return {200, "[]"};
  });
  const Idioma variables = {"GITHUB_API_URL=" + github.url(), "GITHUB_REPOSITORY=equipo/niveles", "GH_TOKEN=secreto",
                            "HEAD_SHA=" + cabeza};
  const auto publicar = [&] { return correr({"bash", "-e", "-c", pasosDeComentario[0]}, r, variables); };
  Salida s = publicar();
  EXPECT_EQ(s.estado, 0) << s.err;
  EXPECT_EQ(s.out, "Posted the review on pull request #7.\n");
  s = publicar();
  EXPECT_EQ(s.estado, 0) << s.err;
  EXPECT_EQ(s.out, "Updated the review comment of pull request #7.\n");
  std::vector<Peticion> escritas = github.escrituras();
  ASSERT_EQ(escritas.size(), 2u);
  EXPECT_EQ(escritas[0].metodo + " " + escritas[1].metodo, "POST PATCH");
  for (const Peticion& p : escritas) {
    EXPECT_EQ(nlohmann::json::parse(p.cuerpo).at("body").get<std::string>(), sinMenciones(comentario));
  }
  // A comment as long as one may be, each byte a mention: its body, four
  // times as long once mentions are broken, passes no argument's limit.
  const std::string largo = marca + "\n" + std::string(60000, '@');
  escribir(r + "/level-review/comment.md", largo);
  s = publicar();
  EXPECT_EQ(s.estado, 0) << s.err;
  ASSERT_EQ(github.escrituras().size(), 3u);
  const std::string recibido = nlohmann::json::parse(github.escrituras()[2].cuerpo).at("body").get<std::string>();
  EXPECT_TRUE(recibido == sinMenciones(largo)) << recibido.size() << " bytes received, " << sinMenciones(largo).size() << " sent";
  escribir(r + "/level-review/comment.md", comentario);
  // What is no review of this pull request posts nothing.
  const std::string guardado = r + "/level-review/guardado.md";
  fs::rename(r + "/level-review/comment.md", guardado);
  const std::vector<std::pair<std::string, std::function<void()>>> malos = {
      {"no comment.md", [] {}},
      {"a link", [&] { fs::create_symlink(guardado, r + "/level-review/comment.md"); }},
      {"too long", [&] { escribir(r + "/level-review/comment.md", marca + "\n" + std::string(70000, 'x')); }},
      {"no mark", [&] { escribir(r + "/level-review/comment.md", "# Maps changed\n"); }}};
  for (const auto& [que, preparar] : malos) {
    SCOPED_TRACE(que);
    fs::remove(r + "/level-review/comment.md");
    preparar();
    s = publicar();
    EXPECT_EQ(s.estado, 1);
    EXPECT_EQ(std::count(s.err.begin(), s.err.end(), '\n'), 1) << s.err;
  }
  EXPECT_EQ(github.escrituras().size(), 3u);
  // A commit no open pull request has at its head: said, and nothing posted.
  fs::remove(r + "/level-review/comment.md");
  fs::rename(guardado, r + "/level-review/comment.md");
  s = correr({"bash", "-e", "-c", pasosDeComentario[0]}, r,
             {"GITHUB_API_URL=" + github.url(), "GITHUB_REPOSITORY=equipo/niveles", "GH_TOKEN=secreto",
              "HEAD_SHA=1111111111111111111111111111111111111111"});
  EXPECT_EQ(s.estado, 0) << s.err;
  EXPECT_NE(s.out.find("No open pull request"), std::string::npos) << s.out;
  // A refused request ends the step with its failure, posting nothing.
  s = correr({"bash", "-e", "-c", pasosDeComentario[0]}, r,
             {"GITHUB_API_URL=" + github.url(), "GITHUB_REPOSITORY=equipo/niveles", "GH_TOKEN=otro", "HEAD_SHA=" + cabeza});
  EXPECT_NE(s.estado, 0);
  EXPECT_EQ(github.escrituras().size(), 3u);
}

}  // namespace
