// The shells' completions, run by the shells themselves: bash's function on
// COMP_WORDS, fish's `complete -C`, zsh loading its function. What they
// offer comes from the command, in the user's language.
#include "orden.h"

#include <chrono>
#include <regex>
#include <thread>

namespace {

// The folder that holds quindrel-map.bash, quindrel-map.fish and zsh's _quindrel-map. It is pasted
// between single quotes into shell code below, so the path must not contain one.
const std::string guiones = QUINDREL_COMPLETIONS;

// Gives each test a folder with a text map, a file that is no map, an exported map and one with
// two layers. The tests expect exact lists of these files, so a file added in SetUp changes what
// they must expect.
class Completar : public Carpeta {
 protected:
  void SetUp() override {
    Carpeta::SetUp();
    escribir(en("nivel.txt"), mapaDe({"111111"}));
    escribir(en("nota.md"), "#\n");
    // Fatal on purpose: the lines below cut up this file's text, and an absent layer would make
    // substr throw.
    ASSERT_EQ(mapa({"export", "nivel.txt", "-o", "una.tmx"}, carpeta).estado, 0);
    std::string tmx = leer(en("una.tmx"));
    // From the layer's indentation through the newline after its end tag: "</layer>" is 8
    // characters, the newline the ninth.
    const std::size_t capa = tmx.find(" <layer"), fin = tmx.find("</layer>") + 9;
    std::string otra = tmx.substr(capa, fin - capa);
    // 15 is the length of name="circuito", quotes included.
    otra.replace(otra.find("name=\"circuito\""), 15, "name=\"muro\"");
    // The copy goes in a group right after the original, so this map has the layers circuito and
    // g/muro.
    escribir(en("dos.tmx"), tmx.substr(0, fin) + "<group name=\"g\">" + otra + "</group>\n" + tmx.substr(fin));
  }
  // The command found on PATH, as a user's shell finds it.
  Idioma conRuta(Idioma idioma = {}) const {
    const std::string programa = QUINDREL_MAPA;
    // Cutting at the last slash leaves the program's folder, which comes first in PATH; the system
    // folders after it are for the shells and tmux.
    idioma.push_back("PATH=" + programa.substr(0, programa.rfind('/')) + ":/usr/bin:/bin");
    return idioma;
  }
  // What bash's completion function offers for `linea`, the cursor at its end.
  std::vector<std::string> bash(const std::string& linea, const Idioma& idioma = {}) {
    // The line arrives as $1, so its quotes need no escaping. `read` drops a trailing blank, hence
    // the empty word added for it: "quindrel-map check --format " becomes four words, the last
    // empty, and COMP_CWORD is 3. With no candidates printf would still print an empty line, so it
    // is skipped, and the final `true` keeps the status 0.
    const std::string guion =
        "source /usr/share/bash-completion/bash_completion; source '" + guiones + "/quindrel-map.bash'; "
        "read -ra COMP_WORDS <<< \"$1\"; [[ $1 == *' ' ]] && COMP_WORDS+=(''); "
        "COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _quindrel_map; (( ${#COMPREPLY[@]} )) && printf '%s\\n' \"${COMPREPLY[@]}\"; true";
    const Salida s = correr({"bash", "-c", guion, "bash", linea}, carpeta, conRuta(idioma));
    EXPECT_EQ(s.estado, 0) << s.err;
    std::vector<std::string> ofrecidas = lineasDe(s.out);
    // Sorted so that the order of the offers does not matter; the expected lists must be in sorted
    // order too.
    std::sort(ofrecidas.begin(), ofrecidas.end());
    return ofrecidas;
  }
};

using Lista = std::vector<std::string>;

// The empty lists matter as much as the others: --layer has no map to read yet, --output-dir finds
// no folder here, and after a bare `--` options are no longer offered.
TEST_F(Completar, BashOffersSubcommandsOptionsValuesLayersAndFiles) {
  const struct {
    const char* linea;
    Lista ofrecidas;
  } casos[] = {
      {"quindrel-map ren", {"render"}},
      {"quindrel-map re", {"recount", "render", "replace", "review"}},
      {"quindrel-map --v", {"--version"}},
      {"quindrel-map check --f", {"--files-from", "--format"}},
      {"quindrel-map check --format ", {"codeclimate", "github", "gnu", "json", "sarif"}},
      {"quindrel-map check --format g", {"github", "gnu"}},
      {"quindrel-map export nivel.txt --format ", {"tmj", "tmx"}},
      {"quindrel-map import dos.tmx --layer ", {"circuito", "g/muro"}},
      {"quindrel-map import --layer ", {}},
      {"quindrel-map render -o ", {"dos.tmx", "nivel.txt", "nota.md", "quindrel-tiles.png", "una.tmx"}},
      {"quindrel-map render --rows ", {}},
      {"quindrel-map render --output-dir ", {}},
      {"quindrel-map merge -L ", {}},
      {"quindrel-map render nivel.txt --sc", {"--scale"}},
      {"quindrel-map diff n", {"nivel.txt", "nota.md"}},
      {"quindrel-map merge -- --", {}},
  };
  for (const auto& caso : casos) EXPECT_EQ(bash(caso.linea), caso.ofrecidas) << caso.linea;
}

// A shell run as a user runs it, under tmux: the words typed, the cursor
// moved left `izquierda` times, Tab pressed once; what the line then says,
// or, for a Tab that `lista` the choices, the screen.
class EnTerminal {
 public:
  // Each terminal has its own tmux server, on a socket named after the shell's first word, such as
  // .tmux-bash. The variables go between single quotes, so none may contain one.
  EnTerminal(const std::string& carpeta, const std::vector<std::string>& entorno, const std::string& shell)
      : socket_(carpeta + "/.tmux-" + shell.substr(0, shell.find(' '))), entorno_(entorno) {
    std::string orden = "cd '" + carpeta + "' && exec env";
    for (const std::string& variable : entorno) orden += " '" + variable + "'";
    orden += " " + shell;
    // 200 columns keep a typed line on a single row; a wrapped one would not match what esperar
    // looks for.
    const Salida s = tmux({"new-session", "-d", "-x", "200", "-y", "30", orden});
    EXPECT_EQ(s.estado, 0) << s.err;
    // Keys are sent only once the prompt stands, which is after the start-up files have loaded the
    // completions.
    esperar([](const std::string& l, const std::string&) { return l == ">"; });
  }
  // The session is detached, so the server and its shell would outlive the test if not stopped
  // here.
  ~EnTerminal() { tmux({"kill-server"}); }
  std::string tabular(const std::string& tecleado, int izquierda = 0) { return tab(tecleado, izquierda, false); }
  std::string lista(const std::string& tecleado) { return tab(tecleado, 0, true); }

 private:
  std::string tab(const std::string& tecleado, int izquierda, bool lista) {
    // -l sends the text as it is, so no word in it is taken for a key's name.
    tmux({"send-keys", "-t", "0", "-l", tecleado});
    for (int i = 0; i < izquierda; ++i) tmux({"send-keys", "-t", "0", "Left"});
    const std::string antes = "> " + tecleado;
    // Tab must wait for the whole text to show: a half-drawn line already differs from `antes` and
    // would pass for a completed one. Since esperar trims trailing blanks, `tecleado` must not end
    // in one.
    esperar([&](const std::string& l, const std::string&) { return l == antes; });
    tmux({"send-keys", "-t", "0", "Tab"});
    // A completion changes the line; a list leaves text below the prompt's row. If Tab does
    // neither, the wait runs out and the unchanged text goes back to the caller, whose check then
    // shows it.
    const auto [linea, pantalla] = esperar([&](const std::string& l, const std::string& p) {
      return lista ? p.find('\n', p.find(antes) + 1) < p.find_last_not_of('\n') : l != antes;
    });
    // Leaves a bare prompt for the next case. C-e goes first because C-u may erase only what is
    // left of the cursor, and C-l removes any list still on the screen.
    tmux({"send-keys", "-t", "0", "C-e", "C-u", "C-l"});
    esperar([](const std::string& l, const std::string&) { return l == ">"; });
    return lista ? pantalla : linea;
  }
  // The socket keeps these calls away from other tmux servers, and /dev/null keeps the user's tmux
  // settings out.
  Salida tmux(std::vector<std::string> argumentos) const {
    argumentos.insert(argumentos.begin(), {"tmux", "-S", socket_, "-f", "/dev/null"});
    return correr(argumentos, ".", entorno_);
  }
  // The prompt's line and the screen, once `listo` finds them as it wants
  // them and they stay so for a moment (a shell may redraw); as they are
  // after 10 s otherwise.
  std::pair<std::string, std::string> esperar(
      const std::function<bool(const std::string& linea, const std::string& pantalla)>& listo) const {
    std::string linea, pantalla, vista;
    int igual = 0;
    // A new screen counts as 0 and must then be seen unchanged three more times, so a match takes
    // about four captures, or 200 ms. 200 rounds of 50 ms make the 10 s.
    for (int vuelta = 0; vuelta < 200 && igual < 3; ++vuelta) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      pantalla = tmux({"capture-pane", "-p", "-t", "0"}).out;
      linea.clear();
      // The last row that starts with > wins, without its trailing blanks: an empty prompt "> "
      // reads as ">".
      for (const std::string& l : lineasDe(pantalla))
        if (l.rfind(">", 0) == 0) linea = l.substr(0, l.find_last_not_of(' ') + 1);
      igual = listo(linea, pantalla) && pantalla == vista ? igual + 1 : 0;
      vista = pantalla;
    }
    return {linea, pantalla};
  }
  std::string socket_;
  std::vector<std::string> entorno_;
};

// zsh keeps the blank it adds after a word completed before another.
std::string sinBlancosDobles(const std::string& linea) { return std::regex_replace(linea, std::regex("  +"), " "); }

// Names with blanks, quotes, backslashes and ~ complete in each shell as
// its users quote them, by each shell's own machinery: bash's readline,
// zsh's compsys, fish's.
TEST_F(Completar, NamesWithBlanksCompleteQuotedInEveryShell) {
  fs::create_directories(en("mis mapas"));
  const std::string tmx = leer(en("una.tmx"));
  const std::size_t capa = tmx.find(" <layer"), fin = tmx.find("</layer>") + 9;
  const std::string una = tmx.substr(capa, fin - capa);
  const auto nombrada = [&](const std::string& nombre) {
    std::string otra = una;
    return otra.replace(otra.find("name=\"circuito\""), 15, "name=\"" + nombre + "\"");
  };
  // The original layer is left out, so the layers are "Capa alternativa" and "Grupo A/muro", and
  // Ca and G each match just one.
  const std::string varias = tmx.substr(0, capa) + nombrada("Capa alternativa") + "<group name=\"Grupo A\">" +
                             nombrada("muro") + "</group>\n" + tmx.substr(fin);
  escribir(en("mis mapas/tres.tmx"), varias);
  escribir(en("tres.tmx"), varias);
  // Starts with m like the folder "mis mapas", so the --output-dir case passes only if files are
  // not offered there.
  escribir(en("muro.txt"), mapaDe({"111111"}));
  const std::string enCasa = std::string(getenv("HOME")) + "/tres.tmx";
  escribir(enCasa, varias);
  escribir(en("bashrc"), "PS1='> '\nsource /usr/share/bash-completion/bash_completion\nsource '" + guiones +
                             "/quindrel-map.bash'\n");
  // fpath is set before compinit, which searches it for completion functions. -u avoids its
  // question about insecure folders and -D its dump file.
  escribir(en(".zshrc"), "PS1='> '\nfpath=('" + guiones + "' $fpath)\nautoload -U compinit && compinit -u -D\n");
  // Each shell gets the prompt "> " that esperar looks for. fish's autosuggestions are off because
  // a capture would show them as if typed.
  const std::vector<std::pair<std::string, std::string>> shells = {
      {"bash", "bash --noprofile --rcfile bashrc -i"},
      {"zsh", "zsh -i"},
      {"fish", "fish -N -C 'function fish_prompt; echo \"> \"; end; set -g fish_autosuggestion_enabled 0; "
               "source " + guiones + "/quindrel-map.fish'"},
  };
  // `linea` is the expected line without the prompt. In the row with 9, " tres.tmx" is nine
  // characters, so the cursor lands right after "Ca".
  const struct {
    const char* tecleado;
    int izquierda;  // fish completes the line up to the cursor only
    const char* linea;
  } casos[] = {
      {"quindrel-map import tres.tmx --layer Ca", 0, "quindrel-map import tres.tmx --layer Capa\\ alternativa"},
      {"quindrel-map import tres.tmx --layer Capa\\ a", 0, "quindrel-map import tres.tmx --layer Capa\\ alternativa"},
      {"quindrel-map import tres.tmx --layer 'Grupo A/", 0, "quindrel-map import tres.tmx --layer 'Grupo A/muro'"},
      {"quindrel-map import mis\\ mapas/tres.tmx --layer G", 0, "quindrel-map import mis\\ mapas/tres.tmx --layer Grupo\\ A/muro"},
      {"quindrel-map import 'mis mapas/tres.tmx' --layer G", 0, "quindrel-map import 'mis mapas/tres.tmx' --layer Grupo\\ A/muro"},
      {"quindrel-map import ~/tres.tmx --layer G", 0, "quindrel-map import ~/tres.tmx --layer Grupo\\ A/muro"},
      {"quindrel-map import --layer Ca tres.tmx", 9, "quindrel-map import --layer Capa\\ alternativa tres.tmx"},
      {"quindrel-map check --format=js", 0, "quindrel-map check --format=json"},
      {"quindrel-map render mis\\ m", 0, "quindrel-map render mis\\ mapas/"},
      {"quindrel-map render --output-dir m", 0, "quindrel-map render --output-dir mis\\ mapas/"},
  };
  for (const auto& [nombre, shell] : shells) {
    // One terminal serves all the rows of a shell. ZDOTDIR makes zsh read the .zshrc written
    // above.
    EnTerminal terminal(carpeta, conRuta({"ZDOTDIR=" + carpeta}), shell);
    for (const auto& caso : casos) {
      if (nombre == "fish" && caso.izquierda > 0) continue;
      EXPECT_EQ(sinBlancosDobles(terminal.tabular(caso.tecleado, caso.izquierda)), std::string("> ") + caso.linea)
          << nombre << ": " << caso.tecleado;
    }
    if (nombre == "zsh") {
      // A value with no description is listed once, with no "-- value" after it.
      const std::string valores = terminal.lista("quindrel-map check --format g");
      EXPECT_NE(valores.find("github"), std::string::npos) << valores;
      EXPECT_EQ(valores.find("-- g"), std::string::npos) << valores;
    }
  }
  // This copy was written to the home folder for the ~ case. The checks above do not end the test
  // when they fail, so it is still removed then.
  fs::remove(enCasa);
}

TEST_F(Completar, FishShowsEachCandidateWithItsDescriptionInTheUsersLanguage) {
  // `complete -C` prints a candidate per line, with a tab before its description; layers and files
  // come without one.
  const auto fish = [&](const std::string& linea, const Idioma& idioma) {
    const Salida s = correr({"fish", "-c", "source '" + guiones + "/quindrel-map.fish'; complete -C \"$argv\"", linea},
                            carpeta, conRuta(idioma));
    EXPECT_EQ(s.estado, 0) << s.err;
    return s.out;
  };
  EXPECT_EQ(fish("quindrel-map ren", {}), "render\tDraw a circuit as a PNG picture.\n");
  EXPECT_EQ(fish("quindrel-map ren", porLanguage), "render\tDibuja un circuito como imagen PNG.\n");
  EXPECT_EQ(fish("quindrel-map check --s", porLanguage), "--strict\tTermina con estado 1 también si solo hay avisos\n");
  EXPECT_EQ(fish("quindrel-map import dos.tmx --layer g", {}), "g/muro\n");
  EXPECT_EQ(fish("quindrel-map rows niv", {}), "nivel.txt\n");
}

TEST_F(Completar, ZshLoadsItsFunction) {
  // +X loads the function at once without running it; plain autoload would only mark the name, and
  // a missing file would go unnoticed. -f skips the user's start-up files.
  const Salida s = correr({"zsh", "-f", "-c", "fpath=('" + guiones + "' $fpath); autoload -U +X _quindrel-map"}, carpeta,
                          conRuta());
  EXPECT_EQ(s.estado, 0) << s.err;
  EXPECT_EQ(s.err, "");
}

// The command's own answer: nothing hidden shows, and a map that is no
// Tiled map gives no layers and no error.
TEST_F(Completar, TheHiddenAnswerIsNoSubcommandAndNeverFails) {
  EXPECT_EQ(mapa({"--help"}, carpeta).out.find("__complete"), std::string::npos);
  // The last argument is the empty word under the cursor. The answer is then its first line alone,
  // with no candidates after it.
  const Salida sinCapas = mapa({"__complete", "import", "nivel.txt", "--layer", ""}, carpeta);
  EXPECT_EQ(sinCapas.estado, 0);
  EXPECT_EQ(sinCapas.out, "palabras\n");
  EXPECT_EQ(sinCapas.err, "");
  EXPECT_EQ(mapa({"__complete"}, carpeta).estado, 0);
}

}  // namespace
