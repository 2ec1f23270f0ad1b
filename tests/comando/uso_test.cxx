// Every refusal: one line on stderr naming what is wrong, exit status 2, and
// no output file made or changed.
#include "support/archivos.h"
#include "orden.h"

#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>

namespace {

// 256 MiB of gid 2 in about a quarter of a megabyte: a map of 16 rows whose
// data would inflate a thousandfold past what it declares.
std::string bomba() {
  // The empty braces set the allocator fields to null, which deflateInit reads as a request for
  // zlib's own allocator.
  z_stream z{};
  deflateInit(&z, 9);
  // Two cells of four bytes, lowest byte first, both holding tile 2. The length 4 has to be given:
  // without it the string would end at the first zero byte and hold one byte.
  const std::string trozo = std::string("\x02\0\0\0", 4) + std::string("\x02\0\0\0", 4);
  std::string bloque;
  while (bloque.size() < (1u << 20)) bloque += trozo;
  // Receives the compressed bytes a piece at a time; what deflate puts here is moved to comprimido
  // before the space is used again.
  std::string salida(1 << 20, '\0');
  std::string comprimido;
  // Feeds the same 1 MiB block 256 times, which makes 256 MiB of input without holding more than
  // one block of it in memory.
  for (int vez = 0; vez < 256; ++vez) {
    // deflate moves next_in forward and counts avail_in down as it reads, so both are set anew for
    // each turn.
    z.next_in = reinterpret_cast<Bytef*>(bloque.data());
    z.avail_in = static_cast<uInt>(bloque.size());
    // A full output buffer may mean that more is waiting, so deflate is called again with an empty
    // one. Space left over at the end of a call means that this block has been taken in.
    do {
      z.next_out = reinterpret_cast<Bytef*>(salida.data());
      z.avail_out = static_cast<uInt>(salida.size());
      // Z_NO_FLUSH lets deflate keep data back for better compression. Z_FINISH, given with the
      // last block alone, writes what is held and closes the stream; given earlier, it would end
      // the stream before the 256 MiB are in.
      deflate(&z, vez == 255 ? Z_FINISH : Z_NO_FLUSH);
      // The part of the buffer that was filled is its size less the space still free.
      comprimido.append(salida.data(), salida.size() - z.avail_out);
    } while (z.avail_out == 0);
  }
  // Frees what deflateInit took. The result is a string of its own, so it outlives the stream.
  deflateEnd(&z);
  return comprimido;
}

// One refusal: the words that cause it and the line the command must answer with. The text before
// the message on the line, "quindrel-map: ", and the closing newline are added when the case is
// run.
struct Caso {
  // Names the case in a failure's trace and is also its key in the Spanish table and in the set of
  // heavy cases, so two cases must not share it and a new name has to be entered in the Spanish
  // table too.
  const char* que;
  std::vector<std::string> argumentos;  // "@/" stands for the test's folder
  std::string mensaje;                  // so does it here
  // Makes the files the case needs beyond those of SetUp. Null when there are none; the run loop
  // tests for that before calling it.
  std::function<void(const std::string& carpeta)> preparar = nullptr;
};

// Sets out the inputs the cases share: a good map, an empty one, a tall one, two Tiled maps and a
// FIFO. The two Tiled maps are also kept as text, from which a case makes its faulty one by
// changing a piece, so the good files stay as they are.
class Uso : public Carpeta {
 protected:
  void SetUp() override {
    Carpeta::SetUp();
    // The example level has 16 rows, the number that the messages about rows outside the circuit
    // and the cell counts (6 by 16 is 96) rest on.
    escribir(en("m.txt"), leer(QUINDREL_EJEMPLOS "/primer-nivel.txt"));
    // A count line of zero and no rows after it: the empty circuit that render and export refuse.
    escribir(en("vacio.txt"), "0\n");
    // 10000 rows make a picture 1200000 pixels tall at scale 8, which is 120 pixels a row. The
    // limit of 1000000 then leaves room for 8333 whole rows, the number the refusal suggests in
    // --rows 1:8333.
    escribir(en("alto.txt"), mapaAlAzar(10000, 3));
    // The Tiled maps the refusals are made from are fixtures of their own
    // (the short example level, TMX and TMJ), not what the export under
    // test writes today.
    tmx = leer(QUINDREL_FIXTURES "/primer-nivel.tmx");
    tmj = leer(QUINDREL_FIXTURES "/primer-nivel.tmj");
    // A fatal failure here keeps the test body from running, where the searches in an empty text
    // would find nothing to cut at.
    ASSERT_FALSE(tmx.empty() || tmj.empty());
    escribir(en("bien.tmx"), tmx);
    escribir(en("bien.tmj"), tmj);
    // Opening a FIFO for reading normally waits for a writer, and this one has none. A command
    // that opened it plainly would hang until the time limit of the run loop instead of refusing
    // it.
    ASSERT_EQ(mkfifo(en("fifo").c_str(), 0600), 0);
  }
  // The text of the two fixture maps. The cases take changed copies of it, so that one case's
  // fault does not reach the next.
  std::string tmx, tmj;
};

// Builds a table of wrong command lines and a second one with their Spanish messages, then runs
// each case in up to four rounds. A round compares the exit status, the whole of both outputs and
// the names in the folder before and after, so a stray line or a file left behind fails it.
TEST_F(Uso, EachIsOneLineExitTwoAndNothingWritten) {
  // Ends in a slash because it takes the place of the "@/" in arguments and messages.
  const std::string c = carpeta + "/";
  // A one and 299 zeros. The message shows the first 60 characters of "--scale 1000...": the
  // option and its space take 8 of them, which leaves 52 digits before the dots.
  const std::string trescientas = "1" + std::string(299, '0');
  // The tag that opens the layer's cells. Put before "2," it pins a change to the cell at row 1,
  // column 1, since "2," alone stands in many places.
  const std::string datos = "<data encoding=\"csv\">\n";
  // Gives the map with its embedded tileset replaced by a reference to a file. firstgid stays 1,
  // so the tile numbers in the layer keep their meaning.
  const auto conTileset = [&](const std::string& fuente) {
    const std::size_t desde = tmx.find(" <tileset");
    // 11 is the length of the closing tag with its newline, so the cut takes the whole line and
    // the text goes on at the start of the next.
    const std::size_t hasta = tmx.find("</tileset>\n") + 11;
    return tmx.substr(0, desde) + " <tileset firstgid=\"1\" source=\"" + fuente + "\"/>\n" + tmx.substr(hasta);
  };
  // The map with its one layer replaced by what `capas` makes of it.
  const auto conCapas = [&](const std::string& d, const std::function<std::string(const std::string&)>& capas) {
    // The cut starts at the space that indents the layer, so the piece handed to capas is made of
    // whole lines.
    const std::size_t capa = tmx.find(" <layer");
    // 9 is the length of "</layer>" and its newline.
    const std::size_t fin = tmx.find("</layer>") + 9;
    escribir(d + "/x.tmx", tmx.substr(0, capa) + capas(tmx.substr(capa, fin - capa)) + tmx.substr(fin));
  };
  // The functions in the table hold references to tmx, tmj and the helpers above, and run later in
  // this same test, while those still exist. Much of what they write is named x.tmx or x.tmj, so a
  // case that needs such a file has to write it itself and not count on an earlier one.
  const std::vector<Caso> casos = {
      // How the command is used.
      {"no subcommand", {}, "usage: a subcommand is needed: " + subcomandosEnFrase("or") + "; see quindrel-map --help"},
      {"unknown subcommand", {"rendr", "@/m.txt", "-o", "@/out.png"},
       "rendr: unknown subcommand; the subcommands are " + subcomandosEnFrase("and")},
      {"a word before the subcommand", {"foo", "render", "@/m.txt", "-o", "@/out.png"},
       "foo: unknown subcommand; the subcommands are " + subcomandosEnFrase("and")},
      {"an option before the subcommand", {"--bogus", "render", "@/m.txt", "-o", "@/out.png"},
       "--bogus: unknown option; see quindrel-map --help"},
      {"help of no subcommand", {"help", "rendr"}, "rendr: unknown subcommand; the subcommands are " + subcomandosEnFrase("and")},
      {"help with more words", {"help", "check", "x.txt"}, "x.txt: unexpected argument for help, which takes one subcommand"},
      {"a value given to a short switch", {"check", "-q=1", "@/m.txt"}, "-q=1: takes no value; give -q alone"},
      // The parser alone would take 1 for yes and 0 for no.
      {"a yes given to a switch", {"check", "--strict=1", "@/m.txt"}, "--strict=1: takes no value; give --strict alone"},
      {"a no given to a switch", {"check", "--quiet=0", "@/m.txt"}, "--quiet=0: takes no value; give --quiet alone"},
      {"no output", {"render", "@/m.txt"}, "render: needs -o and the file to write; see quindrel-map render --help"},
      {"no map", {"render", "-o", "@/out.png"}, "render: needs a map file to read; see quindrel-map render --help"},
      {"no value", {"render", "@/m.txt", "--rows"}, "--rows: needs a value"},
      {"scale too big", {"render", "@/m.txt", "-o", "@/out.png", "--scale", "9"},
       "--scale 9: not a whole number from 1 to 8"},
      {"scale negative", {"render", "@/m.txt", "-o", "@/out.png", "--scale", "-1"},
       "--scale -1: not a whole number from 1 to 8"},
      {"scale of 300 digits", {"render", "@/m.txt", "-o", "@/out.png", "--scale", trescientas},
       ("--scale " + trescientas).substr(0, 60) + "...: not a whole number from 1 to 8"},
      {"rows reversed", {"render", "@/m.txt", "-o", "@/out.png", "--rows", "3:2"},
       "--rows 3:2: not FIRST:LAST, two row numbers from 1, the first not after the last"},
      {"row zero", {"render", "@/m.txt", "-o", "@/out.png", "--rows", "0:2"},
       "--rows 0:2: not FIRST:LAST, two row numbers from 1, the first not after the last"},
      {"rows without colon", {"render", "@/m.txt", "-o", "@/out.png", "--rows", "1-2"},
       "--rows 1-2: not FIRST:LAST, two row numbers from 1, the first not after the last"},
      {"unknown option", {"render", "@/m.txt", "-o", "@/out.png", "--sacle", "2"},
       "--sacle: unknown option for render; see quindrel-map render --help"},
      {"extra argument", {"render", "@/m.txt", "@/otro.txt", "-o", "@/out.png"},
       "@/otro.txt: a second map needs --output-dir, the folder to write each output into; see quindrel-map render "
       "--help"},
      {"check without files", {"check"}, "check: needs at least one map file; see quindrel-map check --help"},
      {"export to another kind", {"export", "@/m.txt", "-o", "@/out.txt"},
       "@/out.txt: a Tiled map's name ends in .tmx (XML) or .tmj (JSON)"},
      // What render, and any reading of a map file, refuses.
      {"empty circuit", {"render", "@/vacio.txt", "-o", "@/out.png"},
       "@/vacio.txt: the circuit is empty: there is nothing to draw"},
      {"rows outside", {"render", "@/m.txt", "-o", "@/out.png", "--rows", "5:90"},
       "@/m.txt: rows 5:90 are outside the circuit, which has 16 rows"},
      {"rows outside, too many to draw", {"render", "@/m.txt", "-o", "@/out.png", "--rows", "1:99999"},
       "@/m.txt: rows 1:99999 are outside the circuit, which has 16 rows"},
      {"picture too tall", {"render", "@/alto.txt", "-o", "@/out.png", "--scale", "8"},
       "@/alto.txt: the picture would be 1200000 pixels tall, more than the 1000000 most PNG readers take; "
       "draw part of it, e.g. --rows 1:8333"},
      {"no such map", {"render", "@/nada.txt", "-o", "@/out.png"}, "@/nada.txt: cannot open: No such file or directory"},
      {"map a folder", {"export", "@/carpeta", "-o", "@/out.tmx"}, "@/carpeta: cannot open: Is a directory",
       [](const std::string& d) { fs::create_directory(d + "/carpeta"); }},
      {"map a FIFO", {"render", "@/fifo", "-o", "@/out.png"}, "@/fifo: not a regular file"},
      {"map a device", {"export", "/dev/zero", "-o", "@/out.tmx"}, "/dev/zero: not a regular file"},
      {"map of 2 GiB", {"render", "@/enorme.txt", "-o", "@/out.png"},
       "@/enorme.txt: larger than 1024 MiB, the most this command reads",
       [](const std::string& d) { fs::resize_file((escribir(d + "/enorme.txt", "1\n"), d + "/enorme.txt"), 2ull << 30); }},
      // What export refuses.
      {"export empty", {"export", "@/vacio.txt", "-o", "@/out.tmj"},
       "@/vacio.txt: the circuit is empty, and a map of no rows is not one Tiled draws"},
      {"another tileset picture", {"export", "@/m.txt", "-o", "@/sub/out.tmx"},
       "@/sub/quindrel-tiles.png: already exists and is not this tileset's picture; write the picture elsewhere "
       "with --tileset-image",
       [](const std::string& d) {
         // The export writes its picture beside the map unless told otherwise, so the case needs a
         // folder where that name is already taken.
         fs::create_directory(d + "/sub");
         // These bytes are not the tileset's picture, so writing over them would lose a file of
         // the user's.
         escribir(d + "/sub/quindrel-tiles.png", "a picture of the user's own");
       }},
      // What import refuses.
      {"seven wide", {"import", "@/x.tmx", "-o", "@/out.txt"}, "@/x.tmx: layer 'circuito': is 7 tiles wide, not 6",
       [&](const std::string& d) { escribir(d + "/x.tmx", cambiar(tmx, "width=\"6\"", "width=\"7\"")); }},
      {"a million wide", {"import", "@/x.tmx", "-o", "@/out.txt"},
       "@/x.tmx: layer 'circuito': is 1000000 tiles wide, not 6",
       [&](const std::string& d) { escribir(d + "/x.tmx", cambiar(tmx, "width=\"6\"", "width=\"1000000\"")); }},
      {"infinite", {"import", "@/x.tmx", "-o", "@/out.txt"}, "@/x.tmx: is an infinite map; only finite maps can be imported",
       [&](const std::string& d) { escribir(d + "/x.tmx", cambiar(tmx, "infinite=\"0\"", "infinite=\"1\"")); }},
      {"infinite TMJ", {"import", "@/x.tmj", "-o", "@/out.txt"}, "@/x.tmj: is an infinite map; only finite maps can be imported",
       [&](const std::string& d) { escribir(d + "/x.tmj", cambiar(tmj, "\"infinite\": false", "\"infinite\": true")); }},
      {"empty cell", {"import", "@/x.tmx", "-o", "@/out.txt"},
       "@/x.tmx: layer 'circuito': the cell at row 1, column 1 is empty",
       [&](const std::string& d) { escribir(d + "/x.tmx", cambiar(tmx, datos + "2,", datos + "0,")); }},
      // A fault of a cell is told before one further on in the data.
      {"an empty cell, then one that is no number", {"import", "@/x.tmx", "-o", "@/out.txt"},
       "@/x.tmx: layer 'circuito': the cell at row 1, column 1 is empty",
       [&](const std::string& d) {
         // The inner change empties the first cell and the outer one, made on its result, asks for
         // a letter in a later cell. The message must name the first.
         escribir(d + "/x.tmx", cambiar(cambiar(tmx, datos + "2,", datos + "0,"), "2,2,2,2,2,2,\n2,2", "2,2,2,2,2,2,\n2,x"));
       }},
      {"an empty cell, then more cells", {"import", "@/x.tmj", "-o", "@/out.txt"},
       "@/x.tmj: layer 'circuito': the cell at row 2, column 1 is empty",
       [&](const std::string& d) {
         // The line break at the start and the "2,4" of the next row tie the change to the start
         // of row 2. A height of 15 also declares 90 cells where the data has 96, a fault that is
         // refused by itself in another case; here the empty cell must be told instead.
         escribir(d + "/x.tmj", cambiar(cambiar(tmj, ",\n2,2,2,2,2,2,\n2,4", ",\n0,2,2,2,2,2,\n2,4"), "\"height\": 16", "\"height\": 15"));
       }},
      {"flipped cell", {"import", "@/x.tmj", "-o", "@/out.txt"},
       "@/x.tmj: layer 'circuito': the cell at row 2, column 1 is flipped or rotated",
       [&](const std::string& d) { escribir(d + "/x.tmj", cambiar(tmj, ",\n2,2,2,2,2,2,\n2,4", ",\n2147483650,2,2,2,2,2,\n2,4")); }},
      // Each of the other three flag bits alone: vertical, diagonal, the
      // hexagonal 120 degrees, on tile 2.
      {"cell flipped vertically", {"import", "@/x.tmx", "-o", "@/out.txt"},
       "@/x.tmx: layer 'circuito': the cell at row 1, column 1 is flipped or rotated",
       [&](const std::string& d) { escribir(d + "/x.tmx", cambiar(tmx, datos + "2,", datos + "1073741826,")); }},
      {"cell flipped diagonally", {"import", "@/x.tmx", "-o", "@/out.txt"},
       "@/x.tmx: layer 'circuito': the cell at row 1, column 1 is flipped or rotated",
       [&](const std::string& d) { escribir(d + "/x.tmx", cambiar(tmx, datos + "2,", datos + "536870914,")); }},
      {"cell rotated 120 degrees", {"import", "@/x.tmx", "-o", "@/out.txt"},
       "@/x.tmx: layer 'circuito': the cell at row 1, column 1 is flipped or rotated",
       [&](const std::string& d) { escribir(d + "/x.tmx", cambiar(tmx, datos + "2,", datos + "268435458,")); }},
      {"tile in no tileset", {"import", "@/x.tmx", "-o", "@/out.txt"},
       "@/x.tmx: layer 'circuito': the cell at row 1, column 1 holds tile 11, which is in no tileset",
       [&](const std::string& d) { escribir(d + "/x.tmx", cambiar(tmx, datos + "2,", datos + "11,")); }},
      {"two layers", {"import", "@/x.tmx", "-o", "@/out.txt"},
       "@/x.tmx: has 2 tile layers ('circuito', 'otra'); pick one with --layer NAME",
       [&](const std::string& d) {
         // Takes the text from the layer up to the end of the map, which is the one layer of the
         // fixture.
         const std::size_t capa = tmx.find(" <layer");
         const std::size_t fin = tmx.find("</map>");
         // The first part stops before "</map>", so the closing tag is written again after the
         // second layer.
         escribir(d + "/x.tmx", tmx.substr(0, fin) + cambiar(tmx.substr(capa, fin - capa), "circuito", "otra") + "</map>\n");
       }},
      {"three layers, two sharing a name", {"import", "@/x.tmx", "-o", "@/out.txt"},
       "@/x.tmx: has 3 tile layers ('circuito', 'otra', 'otra'); --layer NAME picks 'circuito', whose name is its own; "
       "to pick one of those that share a name in a group, rename it in Tiled",
       [&](const std::string& d) {
         const std::size_t capa = tmx.find(" <layer");
         const std::size_t fin = tmx.find("</map>");
         // Used twice below, so that "otra" is the name of two layers and "circuito" of one. The
         // message can then offer --layer for the one name that settles the choice.
         const std::string otra = cambiar(tmx.substr(capa, fin - capa), "circuito", "otra");
         escribir(d + "/x.tmx", tmx.substr(0, fin) + otra + otra + "</map>\n");
       }},
      {"a layer not as tall as its map", {"import", "@/x.tmx", "-o", "@/out.txt"},
       "@/x.tmx: layer 'circuito': is 16 rows tall and the map 17; a layer is as tall as its map",
       [&](const std::string& d) {
         // Changes the height in the opening tag of the map alone, up to its first ">", and leaves
         // the layer at 16. With both at 17 the two would agree, and the refusal would be about
         // the cells: 96 held where 6 by 17 is 102.
         const std::size_t mapa = tmx.find("<map ");
         escribir(d + "/x.tmx", tmx.substr(0, mapa) + cambiar(tmx.substr(mapa, tmx.find('>', mapa) - mapa), "height=\"16\"", "height=\"17\"") +
                                    tmx.substr(tmx.find('>', mapa)));
       }},
      {"a map of no rows", {"import", "@/x.tmx", "-o", "@/out.txt"},
       "@/x.tmx: layer 'circuito': is 0 rows tall; a map of 1 to 10000000 rows, as tall as its layer, is imported",
       [&](const std::string& d) { escribir(d + "/x.tmx", cambiar(tmx, "height=\"16\"", "height=\"0\"")); }},
      {"a height below zero", {"import", "@/x.tmx", "-o", "@/out.txt"},
       "@/x.tmx: layer 'circuito': is -4 rows tall; a map of 1 to 10000000 rows, as tall as its layer, is imported",
       [&](const std::string& d) { escribir(d + "/x.tmx", cambiar(tmx, "height=\"16\"", "height=\"-4\"")); }},
      {"no such layer", {"import", "@/bien.tmx", "-o", "@/out.txt", "--layer", "nope"},
       "@/bien.tmx: has no tile layer named 'nope'"},
      {"fewer cells", {"import", "@/x.tmx", "-o", "@/out.txt"},
       "@/x.tmx: layer 'circuito': its data holds 96 cells, not the 102 (6 by the height) the map declares",
       [&](const std::string& d) { escribir(d + "/x.tmx", cambiar(tmx, "height=\"16\"", "height=\"17\"")); }},
      {"a height past every whole number", {"import", "@/x.tmj", "-o", "@/out.txt"}, "@/x.tmj: \"height\" is not a whole number",
       [&](const std::string& d) { escribir(d + "/x.tmj", cambiar(tmj, "\"height\": 16", "\"height\": 1e300")); }},
      {"more cells", {"import", "@/x.tmj", "-o", "@/out.txt"},
       "@/x.tmj: layer 'circuito': its data holds more than the 90 cells (6 by the height) the map declares",
       [&](const std::string& d) { escribir(d + "/x.tmj", cambiar(tmj, "\"height\": 16", "\"height\": 15")); }},
      {"no digit property", {"import", "@/x.tmx", "-o", "@/out.txt"},
       "@/x.tmx: tileset 'quindrel': tile 1 (used the cell at row 1, column 1) has no int property \"digito\"; "
       "the import takes each tile's digit from it",
       [&](const std::string& d) { escribir(d + "/x.tmx", cambiar(tmx, "name=\"digito\"", "name=\"tipo\"")); }},
      {"digit out of range", {"import", "@/x.tmx", "-o", "@/out.txt"},
       "@/x.tmx: tileset 'quindrel': tile 1 has digito 12, not 0 to 9",
       [&](const std::string& d) { escribir(d + "/x.tmx", cambiar(tmx, "type=\"int\" value=\"1\"", "type=\"int\" value=\"12\"")); }},
      {"truncated TMX", {"import", "@/x.tmx", "-o", "@/out.txt"},
       "@/x.tmx: not well-formed XML: a broken attribute at byte 999",
       [&](const std::string& d) { escribir(d + "/x.tmx", tmx.substr(0, 1000)); }},
      {"truncated TMJ", {"import", "@/x.tmj", "-o", "@/out.txt"},
       "@/x.tmj: not valid JSON: line 66, column 11: expected a value, not the end of the file",
       [&](const std::string& d) { escribir(d + "/x.tmj", tmj.substr(0, 1000)); }},
      {"broken base64", {"import", "@/x.tmx", "-o", "@/out.txt"}, "@/x.tmx: layer 'circuito': its base64 data is broken",
       [&](const std::string& d) {
         // Both the encoding and the cells have to change: the "!" is outside the base64 alphabet,
         // but it would be read as CSV if the tag still said so.
         escribir(d + "/x.tmx", cambiar(cambiar(tmx, "<data encoding=\"csv\">", "<data encoding=\"base64\">"),
                                        "2,2,2,2,2,2,\n2,2", "AgAA!AAC"));
       }},
      {"zlib bomb", {"import", "@/x.tmx", "-o", "@/out.txt"},
       "@/x.tmx: layer 'circuito': its data holds more than the 96 cells (6 by the height) the map declares",
       [&](const std::string& d) {
         // The old tag goes too, as the cut starts at it; the new one has to name both the base64
         // and the zlib layer of the data.
         const std::size_t desde = tmx.find(datos);
         const std::size_t hasta = tmx.find("</data>");
         // The map still declares 16 rows, 96 cells or 384 bytes, while the data inflates to 256
         // MiB. The expected message speaks of more than 96 cells, without the true count, so a
         // reader may stop as soon as it has too many.
         escribir(d + "/x.tmx", tmx.substr(0, desde) + "<data encoding=\"base64\" compression=\"zlib\">" +
                                    base64(bomba()) + tmx.substr(hasta));
       }},
      {"unknown compression", {"import", "@/x.tmx", "-o", "@/out.txt"},
       "@/x.tmx: layer 'circuito': unknown data compression 'lzma'",
       [&](const std::string& d) {
         // The cells are left as CSV text, which is not base64 either. The message is about the
         // compression, so that has to be judged before the data is decoded.
         escribir(d + "/x.tmx", cambiar(tmx, "<data encoding=\"csv\">", "<data encoding=\"base64\" compression=\"lzma\">"));
       }},
      {"tileset a FIFO", {"import", "@/x.tmx", "-o", "@/out.txt"}, "@/fifo: not a regular file",
       [&](const std::string& d) { escribir(d + "/x.tmx", conTileset("fifo")); }},
      {"tileset a device", {"import", "@/x.tmx", "-o", "@/out.txt"}, "/dev/zero: not a regular file",
       [&](const std::string& d) { escribir(d + "/x.tmx", conTileset("/dev/zero")); }},
      {"tileset of 300 MiB", {"import", "@/x.tmj", "-o", "@/out.txt"},
       "@/enorme.tsx: larger than 128 MiB, the most this command reads",
       [&](const std::string& d) {
         // Starts as a tiny tileset and is then grown with zero bytes to 300 MiB, past the 128 MiB
         // limit. Growing a file this way takes little disk where the file system keeps holes.
         escribir(d + "/enorme.tsx", "<tileset/>");
         fs::resize_file(d + "/enorme.tsx", 300ull << 20);
         // The indentation and the first key mark where the tileset's object begins in the TMJ
         // text.
         const std::size_t desde = tmj.find("  {\n   \"columns\"");
         // 4 is the length of the newline, two spaces and brace that close the object. The cut
         // therefore ends just after the brace, and the list's own closing bracket stays.
         const std::size_t hasta = tmj.find("\n  }\n ],\n \"tilewidth\"") + 4;
         escribir(d + "/x.tmj", tmj.substr(0, desde) + "  {\"firstgid\": 1, \"source\": \"enorme.tsx\"}" + tmj.substr(hasta));
       }},
      {"external entity", {"import", "@/x.tmx", "-o", "@/out.txt"},
       "@/x.tmx: holds a document type declaration (<!DOCTYPE>), whose entities are not read",
       [&](const std::string& d) {
         // Were the entity's file opened, reading it would wait forever.
         escribir(d + "/x.tmx", cambiar(cambiar(tmx, "?>\n<map", "?>\n<!DOCTYPE map [<!ENTITY secreto SYSTEM \"" + d +
                                                                 "/fifo\">]>\n<map"),
                                        "name=\"quindrel\"", "name=\"&secreto;\""));
       }},
      {"groups nested 100 deep", {"import", "@/x.tmx", "-o", "@/out.txt"},
       "@/x.tmx: has layer groups nested more than 64 deep",
       [&](const std::string& d) {
         std::string grupos;
         // Wraps from the inside out, so after 100 turns the innermost group is 100 deep, past the
         // limit of 64.
         for (int i = 0; i < 100; ++i) grupos = "<group>" + grupos + "</group>";
         // The groups hold no layer and stand before the real one, so the map has a good layer and
         // the nesting alone is at fault.
         escribir(d + "/x.tmx", cambiar(tmx, " <layer", grupos + "\n <layer"));
       }},
      {"millions of XML elements", {"import", "@/x.tmx", "-o", "@/out.txt"},
       "@/x.tmx: holds more than 2000000 XML elements, more than any map of this command's",
       [&](const std::string& d) {
         std::string muchos;
         // One more than the limit even before the map's own elements are counted. At four bytes
         // each they make a file of about 8 MB.
         for (int i = 0; i < 2000001; ++i) muchos += "<a/>";
         escribir(d + "/x.tmx", cambiar(tmx, " <layer", muchos + "\n <layer"));
       }},
      {"millions of JSON values", {"import", "@/x.tmj", "-o", "@/out.txt"},
       "@/x.tmj: holds more than 1000000 JSON values outside layer data, more than any map of this command's",
       [&](const std::string& d) {
         // The list starts with one object and the loop adds a million, so it holds 1000001, one
         // past the limit. Its closing bracket is added when the file is written.
         std::string muchos = "[{}";
         for (int i = 0; i < 1000000; ++i) muchos += ",{}";
         // The list goes under a key of its own beside "infinite", because the limit is on values
         // outside layer data.
         escribir(d + "/x.tmj", cambiar(tmj, "\"infinite\": false", "\"infinite\": false, \"x\": " + muchos + "]"));
       }},
      {"JSON nested 1000 deep", {"import", "@/x.tmj", "-o", "@/out.txt"},
       "@/x.tmj: holds JSON nested more than 200 deep",
       [&](const std::string& d) {
         // As many brackets close as open, so the JSON is well formed and its depth, 1000 against
         // a limit of 200, is what is wrong with it.
         escribir(d + "/x.tmj", cambiar(tmj, "\"infinite\": false",
                                        "\"infinite\": false, \"x\": " + std::string(1000, '[') + std::string(1000, ']')));
       }},
      {"output is the input", {"render", "@/m.txt", "-o", "@/m.txt"},
       "@/m.txt: is the file being read; name another file to write"},
      {"import over its own TMX", {"import", "@/bien.tmx", "-o", "@/bien.tmx"},
       "@/bien.tmx: is the file being read; name another file to write"},
      {"export over its own map", {"export", "@/m.txt", "--format", "tmx", "-o", "@/m.txt"},
       "@/m.txt: is the file being read; name another file to write"},
      {"merge over its base", {"merge", "-o", "@/m.txt", "@/m.txt", "@/vacio.txt", "@/vacio.txt"},
       "@/m.txt: is the file being read; name another file to write"},
      {"recount over its map by name", {"recount", "@/m.txt", "-o", "@/m.txt"},
       "@/m.txt: is the file being read; name another file to write"},
      {"diff's picture over a map it compares", {"diff", "@/vacio.txt", "@/m.txt", "--picture", "@/m.txt"},
       "@/m.txt: is the file being read; name another file to write"},
      {"not a Tiled map", {"import", "@/t.json", "-o", "@/out.txt"}, "@/t.json: not a TMJ map: no \"type\": \"map\"",
       [](const std::string& d) { escribir(d + "/t.json", "{\"type\": \"tileset\"}\n"); }},
      // Outputs that would lose what the user had.
      {"an option given twice", {"render", "@/m.txt", "-o", "@/out.png", "-o", "@/otro.png"},
       "-o: is given twice; give it once"},
      {"a short and a long name of one option", {"diff", "-U", "1", "--unified=2", "@/m.txt", "@/m.txt"},
       "--unified: is given twice; give it once"},
      {"a picture of another kind", {"render", "@/m.txt", "-o", "@/out.txt"}, "@/out.txt: a picture's name ends in .png"},
      {"the picture is the map", {"export", "@/m.txt", "-o", "@/out.tmx", "--tileset-image", "@/out.tmx"},
       "@/out.tmx: is the map being written; the tileset picture needs a file of its own"},
      {"the picture is the map through a link to it", {"export", "@/m.txt", "-o", "@/out.tmx", "--tileset-image", "@/alias.png"},
       "@/alias.png: is the map being written; the tileset picture needs a file of its own",
       [](const std::string& d) { fs::create_symlink("out.tmx", d + "/alias.png"); }},
      {"import over the tileset it read", {"import", "@/x.tmx", "-o", "@/q.tsx"},
       "@/q.tsx: is the file being read; name another file to write",
       [&](const std::string& d) {
         const std::size_t desde = tmx.find(" <tileset");
         const std::size_t hasta = tmx.find("</tileset>\n") + 11;
         // A tileset file is the embedded tileset without firstgid, which belongs to the map that
         // refers to it. The space after the attribute goes with it.
         escribir(d + "/q.tsx", "<?xml version=\"1.0\"?>\n" + cambiar(tmx.substr(desde, hasta - desde), "firstgid=\"1\" ", ""));
         // The map now reads q.tsx, so the output named on the command line is an input that the
         // command line does not mention.
         escribir(d + "/x.tmx", conTileset("q.tsx"));
       }},
      {"a picture name not UTF-8", {"export", "@/m.txt", "-o", "@/out.tmj", "--tileset-image", "@/\xff.png"},
       "@/\xff.png: a Tiled map names its tileset picture in UTF-8, and this name is not"},
      {"a map to standard output without its kind", {"export", "@/m.txt", "-o", "-"},
       "-: its name does not say which kind of Tiled map to write: give --format tmx or --format tmj"},
      {"a map to standard output without its picture", {"export", "@/m.txt", "-o", "-", "--format", "tmx"},
       "export: a map on standard output needs --tileset-image, the file to write the tiles' picture to"},
      // Messages that say what is wrong.
      {"map and layer of other widths", {"import", "@/x.tmx", "-o", "@/out.txt"},
       "@/x.tmx: layer 'circuito': is 6 tiles wide and the map 7; both must be 6",
       [&](const std::string& d) { escribir(d + "/x.tmx", cambiar(tmx, "orthogonal\" renderorder=\"right-down\" width=\"6\"", "orthogonal\" renderorder=\"right-down\" width=\"7\"")); }},
      {"CSV without commas", {"import", "@/x.tmx", "-o", "@/out.txt"},
       "@/x.tmx: layer 'circuito': its CSV data holds something that is no tile number, at cell 1",
       [&](const std::string& d) { escribir(d + "/x.tmx", cambiar(tmx, datos + "2,2,", datos + "2 2,")); }},
      {"a CSV cell 0x2", {"import", "@/x.tmx", "-o", "@/out.txt"},
       "@/x.tmx: layer 'circuito': its CSV data holds something that is no tile number, at cell 1",
       [&](const std::string& d) { escribir(d + "/x.tmx", cambiar(tmx, datos + "2,", datos + "0x2,")); }},
      {"a layer name two layers have", {"import", "@/x.tmx", "-o", "@/out.txt", "--layer", "circuito"},
       "@/x.tmx: has 2 tile layers named 'circuito' ('g\\/h/circuito', 'otro/circuito'); pick one by its path "
       "through groups, GROUP/LAYER",
       [&](const std::string& d) {
         // The first group has a slash in its name. The message writes it as "\/", so that it is
         // not taken for the slash between group and layer.
         conCapas(d, [](const std::string& una) {
           return "<group name=\"g/h\">" + una + "</group>\n<group name=\"otro\">" + una + "</group>\n";
         });
       }},
      {"two layers of one name in one group", {"import", "@/x.tmx", "-o", "@/out.txt", "--layer", "g/circuito"},
       "@/x.tmx: has 2 tile layers named 'g/circuito' ('g/circuito', 'g/circuito'); two of them have the same name "
       "in the same group: rename one in Tiled",
       [&](const std::string& d) {
         // Both layers have the path g/circuito, so no path can pick one and the advice has to be
         // to rename.
         conCapas(d, [](const std::string& una) { return "<group name=\"g\">" + una + una + "</group>\n"; });
       }},
      {"millions of XML attributes", {"import", "@/x.tmx", "-o", "@/out.txt"},
       "@/x.tmx: holds more than 4000000 XML attributes, more than any map of this command's",
       [&](const std::string& d) {
         std::string muchos = "<a";
         // One attribute past the limit of 4000000, all on a single element, so the limit on
         // elements is not what stops this map. At five bytes each they make a file of about 20
         // MB.
         for (int i = 0; i < 4000001; ++i) muchos += " b=''";
         escribir(d + "/x.tmx", cambiar(tmx, " <layer", muchos + "/>\n <layer"));
       }},
  };
  // The same refusals in Spanish, asked for either way: what the user is
  // told is translated, what a script reads (the names, the numbers a user
  // types back, exit status 2) is the same; what a library or the system
  // says (pugixml, JSON for Modern C++, errno) is told in the command's words.
  const std::map<std::string, std::string> enEspanol = {
      {"a height past every whole number", "@/x.tmj: «height» no es un número entero"},
      {"no subcommand", "uso: hace falta un subcomando: " + subcomandosEnFrase("o") + "; vea quindrel-map --help"},
      {"unknown subcommand", "rendr: subcomando desconocido; los subcomandos son " + subcomandosEnFrase("y")},
      {"help with more words", "x.txt: argumento inesperado para help, que toma un solo subcomando"},
      {"a value given to a short switch", "-q=1: no admite valor; escriba solo -q"},
      {"a yes given to a switch", "--strict=1: no admite valor; escriba solo --strict"},
      {"a no given to a switch", "--quiet=0: no admite valor; escriba solo --quiet"},
      {"a word before the subcommand", "foo: subcomando desconocido; los subcomandos son " + subcomandosEnFrase("y")},
      {"an option before the subcommand", "--bogus: opción desconocida; vea quindrel-map --help"},
      {"help of no subcommand", "rendr: subcomando desconocido; los subcomandos son " + subcomandosEnFrase("y")},
      {"no output", "render: necesita -o y el archivo que escribir; vea quindrel-map render --help"},
      {"no map", "render: necesita un archivo de mapa que leer; vea quindrel-map render --help"},
      {"no value", "--rows: necesita un valor"},
      {"scale too big", "--scale 9: no es un número entero de 1 a 8"},
      {"scale negative", "--scale -1: no es un número entero de 1 a 8"},
      {"scale of 300 digits", ("--scale " + trescientas).substr(0, 60) + "...: no es un número entero de 1 a 8"},
      {"rows reversed", "--rows 3:2: no es DESDE:HASTA, dos números de fila a partir de 1, con DESDE no mayor que HASTA"},
      {"row zero", "--rows 0:2: no es DESDE:HASTA, dos números de fila a partir de 1, con DESDE no mayor que HASTA"},
      {"rows without colon", "--rows 1-2: no es DESDE:HASTA, dos números de fila a partir de 1, con DESDE no mayor que HASTA"},
      {"unknown option", "--sacle: opción desconocida para render; vea quindrel-map render --help"},
      {"extra argument", "@/otro.txt: un segundo mapa necesita --output-dir, la carpeta donde escribir cada salida; vea "
                         "quindrel-map render --help"},
      {"check without files", "check: necesita al menos un archivo de mapa; vea quindrel-map check --help"},
      {"export to another kind", "@/out.txt: el nombre de un mapa de Tiled acaba en .tmx (XML) o .tmj (JSON)"},
      {"empty circuit", "@/vacio.txt: el circuito está vacío: no hay nada que dibujar"},
      {"rows outside", "@/m.txt: las filas 5:90 están fuera del circuito, que tiene 16 filas"},
      {"rows outside, too many to draw", "@/m.txt: las filas 1:99999 están fuera del circuito, que tiene 16 filas"},
      {"picture too tall", "@/alto.txt: la imagen tendría 1\u00A0200\u00A0000 píxeles de alto, más del millón que admite la "
                           "mayoría de los lectores de PNG; dibuje una parte, p. ej. --rows 1:8333"},
      {"no such map", "@/nada.txt: no se puede abrir: no existe el archivo o la carpeta"},
      {"map a folder", "@/carpeta: no se puede abrir: es una carpeta"},
      {"map a FIFO", "@/fifo: no es un archivo regular"},
      {"map a device", "/dev/zero: no es un archivo regular"},
      {"map of 2 GiB", "@/enorme.txt: mayor de 1024 MiB, lo más que lee este comando"},
      {"export empty", "@/vacio.txt: el circuito está vacío, y Tiled no puede dibujar un mapa sin filas"},
      {"another tileset picture", "@/sub/quindrel-tiles.png: ya existe y no es la imagen de este conjunto de baldosas; "
                                  "escriba la imagen en otro sitio con --tileset-image"},
      {"seven wide", "@/x.tmx: capa «circuito»: tiene 7 baldosas de ancho, no 6"},
      {"a million wide", "@/x.tmx: capa «circuito»: tiene 1000000 baldosas de ancho, no 6"},
      {"infinite", "@/x.tmx: es un mapa infinito; solo se pueden importar mapas finitos"},
      {"infinite TMJ", "@/x.tmj: es un mapa infinito; solo se pueden importar mapas finitos"},
      {"empty cell", "@/x.tmx: capa «circuito»: la celda de la fila 1, columna 1 está vacía"},
      {"an empty cell, then one that is no number", "@/x.tmx: capa «circuito»: la celda de la fila 1, columna 1 está vacía"},
      {"an empty cell, then more cells", "@/x.tmj: capa «circuito»: la celda de la fila 2, columna 1 está vacía"},
      {"flipped cell", "@/x.tmj: capa «circuito»: la celda de la fila 2, columna 1 está volteada o rotada"},
      {"cell flipped vertically", "@/x.tmx: capa «circuito»: la celda de la fila 1, columna 1 está volteada o rotada"},
      {"cell flipped diagonally", "@/x.tmx: capa «circuito»: la celda de la fila 1, columna 1 está volteada o rotada"},
      {"cell rotated 120 degrees", "@/x.tmx: capa «circuito»: la celda de la fila 1, columna 1 está volteada o rotada"},
      {"tile in no tileset", "@/x.tmx: capa «circuito»: la celda de la fila 1, columna 1 contiene la baldosa 11, que no "
                             "está en ningún conjunto de baldosas"},
      {"two layers", "@/x.tmx: tiene 2 capas de baldosas («circuito», «otra»); elija una con --layer NOMBRE"},
      {"no such layer", "@/bien.tmx: no tiene ninguna capa de baldosas llamada «nope»"},
      {"fewer cells", "@/x.tmx: capa «circuito»: sus datos contienen 96 celdas, no las 102 (6 por el alto) que declara el mapa"},
      {"more cells", "@/x.tmj: capa «circuito»: sus datos contienen más de las 90 celdas (6 por el alto) que declara el mapa"},
      {"no digit property", "@/x.tmx: conjunto de baldosas «quindrel»: la baldosa 1 (usada en la celda de la fila 1, columna "
                            "1) no tiene la propiedad «digito» de tipo int; la importación toma de ella la cifra de cada baldosa"},
      {"digit out of range", "@/x.tmx: conjunto de baldosas «quindrel»: la propiedad «digito» de la baldosa 1 vale 12; debe ir de 0 a 9"},
      {"truncated TMX", "@/x.tmx: XML mal formado: un atributo roto en el byte 999"},
      {"truncated TMJ", "@/x.tmj: JSON no válido: línea 66, columna 11: se esperaba un valor, no el final del archivo"},
      {"broken base64", "@/x.tmx: capa «circuito»: sus datos en base64 están rotos"},
      {"zlib bomb", "@/x.tmx: capa «circuito»: sus datos contienen más de las 96 celdas (6 por el alto) que declara el mapa"},
      {"unknown compression", "@/x.tmx: capa «circuito»: compresión de datos desconocida «lzma»"},
      {"tileset a FIFO", "@/fifo: no es un archivo regular"},
      {"tileset a device", "/dev/zero: no es un archivo regular"},
      {"tileset of 300 MiB", "@/enorme.tsx: mayor de 128 MiB, lo más que lee este comando"},
      {"external entity", "@/x.tmx: contiene una declaración de tipo de documento (<!DOCTYPE>), cuyas entidades no se leen"},
      {"groups nested 100 deep", "@/x.tmx: tiene grupos de capas anidados a más de 64 niveles"},
      {"millions of XML elements", "@/x.tmx: contiene más de 2\u00A0000\u00A0000 elementos XML, más de los que tiene cualquier mapa que escribe este comando"},
      {"millions of JSON values", "@/x.tmj: contiene más de 1\u00A0000\u00A0000 valores JSON fuera de los datos de las capas, más que "
                                  "cualquier mapa de este comando"},
      {"JSON nested 1000 deep", "@/x.tmj: contiene JSON anidado a más de 200 niveles"},
      {"output is the input", "@/m.txt: es el archivo que se está leyendo; indique otro archivo para escribir"},
      {"import over its own TMX", "@/bien.tmx: es el archivo que se está leyendo; indique otro archivo para escribir"},
      {"export over its own map", "@/m.txt: es el archivo que se está leyendo; indique otro archivo para escribir"},
      {"merge over its base", "@/m.txt: es el archivo que se está leyendo; indique otro archivo para escribir"},
      {"recount over its map by name", "@/m.txt: es el archivo que se está leyendo; indique otro archivo para escribir"},
      {"diff's picture over a map it compares",
       "@/m.txt: es el archivo que se está leyendo; indique otro archivo para escribir"},
      {"not a Tiled map", "@/t.json: no es un mapa TMJ: no hay «\"type\": \"map\"»"},
      {"an option given twice", "-o: está repetida; indíquela una sola vez"},
      {"a short and a long name of one option", "--unified: está repetida; indíquela una sola vez"},
      {"a picture of another kind", "@/out.txt: el nombre de una imagen acaba en .png"},
      {"the picture is the map", "@/out.tmx: es el mapa que se está escribiendo; la imagen del conjunto de baldosas necesita "
                                 "un archivo propio"},
      {"the picture is the map through a link to it",
       "@/alias.png: es el mapa que se está escribiendo; la imagen del conjunto de baldosas necesita un archivo propio"},
      {"import over the tileset it read", "@/q.tsx: es el archivo que se está leyendo; indique otro archivo para escribir"},
      {"a picture name not UTF-8", "@/\xff.png: un mapa de Tiled nombra la imagen de su conjunto de baldosas en UTF-8, y "
                                   "este nombre no lo está"},
      {"a map to standard output without its kind",
       "-: su nombre no dice qué tipo de mapa de Tiled escribir: use --format tmx o --format tmj"},
      {"a map to standard output without its picture",
       "export: un mapa en la salida estándar necesita --tileset-image, el archivo donde escribir la imagen de las baldosas"},
      {"map and layer of other widths", "@/x.tmx: capa «circuito»: tiene 6 baldosas de ancho y el mapa 7; ambos deben tener 6"},
      {"CSV without commas", "@/x.tmx: capa «circuito»: sus datos CSV contienen algo que no es un número de baldosa, en la celda 1"},
      {"a CSV cell 0x2", "@/x.tmx: capa «circuito»: sus datos CSV contienen algo que no es un número de baldosa, en la celda 1"},
      {"a layer name two layers have", "@/x.tmx: tiene 2 capas de baldosas llamadas «circuito» («g\\/h/circuito», "
                                       "«otro/circuito»); elija una por su ruta a través de los grupos, GRUPO/CAPA"},
      {"two layers of one name in one group", "@/x.tmx: tiene 2 capas de baldosas llamadas «g/circuito» («g/circuito», "
                                              "«g/circuito»); dos tienen el mismo nombre en el mismo grupo: cambie el "
                                              "nombre de una en Tiled"},
      {"three layers, two sharing a name",
       "@/x.tmx: tiene 3 capas de baldosas («circuito», «otra», «otra»); --layer NOMBRE elige «circuito», cuyo nombre no "
       "lleva ninguna otra; para elegir una de las que comparten nombre en un grupo, cámbiele el nombre en Tiled"},
      {"a map of no rows", "@/x.tmx: capa «circuito»: tiene 0 filas de alto; se importa un mapa de 1 a 10\u00A0000\u00A0000 "
                           "filas, tan alto como su capa"},
      {"a height below zero", "@/x.tmx: capa «circuito»: tiene -4 filas de alto; se importa un mapa de 1 a "
                              "10\u00A0000\u00A0000 filas, tan alto como su capa"},
      {"a layer not as tall as its map", "@/x.tmx: capa «circuito»: tiene 16 filas de alto y el mapa 17; una capa es tan "
                                         "alta como su mapa"},
      {"millions of XML attributes", "@/x.tmx: contiene más de 4\u00A0000\u00A0000 atributos XML, más de los que tiene cualquier mapa que escribe este comando"},
  };
  // Looks at the whole table before the slow runs start. A case without a Spanish message fails
  // here under its own name, and the test goes on to show others like it.
  for (const Caso& caso : casos) EXPECT_EQ(enEspanol.count(caso.que), 1u) << caso.que;
  // The heavy inputs take long, under the sanitizers most of all: each is
  // refused once, with no output there; the light import refusals show
  // that an old output stays.
  const std::set<std::string> pesados = {"zlib bomb", "millions of XML elements", "millions of JSON values",
                                         "millions of XML attributes"};
  // A heavy case that was renamed would drop out of the set unseen and run with old outputs as
  // well; this stops the test instead.
  for (const std::string& pesado : pesados)
    ASSERT_TRUE(std::any_of(casos.begin(), casos.end(), [&](const Caso& c) { return c.que == pesado; })) << pesado;
  // Cases share one folder, and what a preparation makes stays there for those after it. That is
  // why files are compared by the names present before and after a run and not against a fixed
  // list.
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.que);
    // Run once, ahead of the four rounds. What it makes is there before the names are first
    // listed, so it does not count as made by the command.
    if (caso.preparar) caso.preparar(carpeta);
    // timeout ends a run after 60 seconds and then exits with 124 and not 2, so a command that
    // hangs on a FIFO or a huge input fails the case and does not block the test.
    std::vector<std::string> argumentos = {"timeout", "60", QUINDREL_MAPA};
    // The replacement puts the absolute folder into each word, so the expected messages show full
    // paths too.
    for (const std::string& a : caso.argumentos) argumentos.push_back(cambiar(a, "@/", c));
    // In English once with no output file there, once with an old one; in
    // Spanish, both ways, with none.
    const struct {
      // The environment that chooses the language of the run.
      const Idioma& idioma;
      // Empty when the Spanish table lacks the case: at() would throw there, while the check above
      // has already reported it and the English rounds can still run.
      std::string mensaje;
      // Whether old files stand at the usual output names when the command starts. With them the
      // round shows that nothing is overwritten, without them that nothing is made.
      bool habia;
    } vueltas[] = {{ingles, caso.mensaje, false},
                   {ingles, caso.mensaje, true},
                   {porLanguage, enEspanol.count(caso.que) ? enEspanol.at(caso.que) : "", false},
                   {porLang(), enEspanol.count(caso.que) ? enEspanol.at(caso.que) : "", false}};
    for (const auto& [idioma, mensaje, habia] : vueltas) {
      // The last setting of the list tells the rounds apart in a failure; an empty list is the
      // English one.
      SCOPED_TRACE(idioma.empty() ? "in English" : idioma.back());
      // Leaves a heavy case three of its four rounds: English once and Spanish both ways.
      if (habia && pesados.count(caso.que)) continue;
      // The whole of the error output is compared with this, so a second line or a missing newline
      // fails as well.
      const std::string esperado = "quindrel-map: " + cambiar(mensaje, "@/", c) + "\n";
      // The names before the old outputs are put there, to which the round must return at its end.
      const auto antes = nombresEn(carpeta);
      if (habia) {
        // Four names are written whichever the case uses, so the round needs no knowledge of which
        // output a command line asks for.
        for (const char* salida : {"out.png", "out.tmx", "out.tmj", "out.txt"}) escribir(en(salida), "old\n");
      }
      // Listed again with the old outputs in place, as this is the folder the command finds.
      // Compared with antes, those files would look as if the command had made them.
      const auto lista = nombresEn(carpeta);
      const Salida s = correr(argumentos, carpeta, idioma);
      EXPECT_EQ(s.estado, 2);
      EXPECT_EQ(s.err, esperado);
      EXPECT_EQ(s.out, "");
      // Also catches a temporary file left beside the output, since the names must be the same set
      // as before the run.
      EXPECT_EQ(nombresEn(carpeta), lista) << "a file was made";
      for (const char* salida : {"out.png", "out.tmx", "out.tmj", "out.txt"}) {
        // Without old outputs there is nothing to read back or remove; that none was made is
        // already settled by the names.
        if (!habia) continue;
        EXPECT_EQ(leer(en(salida)), "old\n") << salida;
        // Removed in the same pass, so the next round, which may need a folder without outputs,
        // does not find these.
        fs::remove(en(salida));
      }
      // Shows that the round cleaned up after itself, so the next one starts from the same names.
      EXPECT_EQ(nombresEn(carpeta), antes);
    }
  }
}

// Each module is loaded only by what needs it: with one missing, or one of
// its libraries a name the loader finds nowhere, the subcommands that need
// it fail in one line, and the rest works. libgit2's module serves diff
// (but the fewest changes of --minimal, the command's own), merge and
// review; the formats module render, export and import.
TEST_F(Uso, WithoutAModuleOnlyWhatNeedsItFails) {
  // The module folder is given from the root of an install, the parent of bin, and serves both to
  // read the installed modules and to lay out the copies.
  const std::string programa = QUINDREL_MAPA, carpetaDeModulos = "lib/quindrel-map-generator/quindrel-map/";
  // Drops the command's own name from its path and goes up from its folder to the root of the
  // install.
  const std::string instalados = programa.substr(0, programa.rfind('/')) + "/../" + carpetaDeModulos;
  escribir(en("m2.txt"), mapaDe({"111111", "222222"}));
  // The import below needs a Tiled map to read, so the whole installation writes one before any is
  // broken.
  ASSERT_EQ(mapa({"export", en("m.txt"), "-o", en("m.tmx")}).estado, 0);
  using Ordenes = std::vector<std::vector<std::string>>;
  // review stands in this list alone. The test makes no repository for it, as the missing module
  // must be reported whatever the two revisions are.
  const Ordenes git = {{"diff", "m.txt", "m2.txt"}, {"merge", "m.txt", "m2.txt", "m.txt", "-o", "-"}, {"review", "HEAD~1", "HEAD", "-o", "r"}};
  const Ordenes formatos = {{"render", "m.txt", "-o", "m.png"}, {"export", "m.txt", "-o", "otro.tmx"}, {"import", "m.tmx", "-o", "-"}};
  // These must work whichever module is missing, so they are run in all four cases. The last one
  // is a diff too, but finds the changes without libgit2.
  const Ordenes ninguno = {{"rows", "m.txt"}, {"check", "m.txt"}, {"recount", "m2.txt", "-o", "-"},
                           {"diff", "--minimal", "m.txt", "m2.txt"}};
  const struct {
    std::string modulo, biblioteca, palabra;  // the module, the library made missing in it, the word at fault
    // What must fail without the module, and what needs the other module and must go on working.
    Ordenes necesitan, otras;
  } modulos[] = {
      {"quindrel-map-git.so", "libgit2.so.", "libgit2", git, formatos},
      // review draws the changes it shows: it needs both.
      {"quindrel-map-formatos.so", "libpng16.so.", "quindrel-map-formatos.so", formatos, {git[0], git[1]}},
  };
  for (const auto& m : modulos) {
    std::string bytes = leer(instalados + m.modulo);
    // Without the name in the file the change below would do nothing, the module would load and
    // the failure would point at the wrong thing.
    ASSERT_NE(bytes.find(m.biblioteca), std::string::npos) << m.modulo;
    // The ending ".so." has 4 characters, so 5 from the end is the one before it. In "libgit2.so."
    // that is 11 less 5, index 6, the "2"; the name becomes "libgitX.so.".
    const std::size_t antesDeSo = m.biblioteca.size() - 5;  // the character before ".so."
    // One character is put in place of another, so nothing in the binary moves and its offsets
    // still hold. The search goes on from the next byte and changes each place where the name
    // stands.
    for (std::size_t i = bytes.find(m.biblioteca); i != std::string::npos; i = bytes.find(m.biblioteca, i + 1)) bytes[i + antesDeSo] = 'X';
    // The changed name, which the loader must give as the library it cannot find.
    std::string perdida = m.biblioteca;
    perdida[antesDeSo] = 'X';
    const struct {
      const char* que;
      std::string modulo;  // its bytes, or none
      // A piece of the loader's reason that must appear in the message: the module's path when the
      // module is gone, the library's name when that is.
      std::string motivo;
    } casos[] = {
        {"no module", "", carpetaDeModulos + m.modulo + ": cannot open shared object file: No such file or directory"},
        {"a library missing", bytes, perdida},
    };
    for (const auto& caso : casos) {
      SCOPED_TRACE(m.modulo + ", " + caso.que);
      // Module and case are both in the name, so each broken install has a folder of its own and
      // files copied for one are not found by another.
      const std::string raiz = en("instalado-" + m.modulo + (caso.modulo.empty() ? "-sin-modulo" : "-sin-biblioteca"));
      fs::create_directories(raiz + "/bin");
      fs::create_directories(raiz + "/" + carpetaDeModulos);
      // The command is copied into the same layout as an install, so that it looks for its modules
      // in this tree and not in the complete one.
      fs::copy_file(programa, raiz + "/bin/quindrel-map");
      for (const auto& otro : modulos) {
        // Both names refer to elements of the same array, so comparing addresses tells whether
        // they are the same module. The other one is copied unchanged.
        if (&otro != &m) fs::copy_file(instalados + otro.modulo, raiz + "/" + carpetaDeModulos + otro.modulo);
      }
      // With no bytes nothing is written, and the module is simply absent from its folder.
      if (!caso.modulo.empty()) escribir(raiz + "/" + carpetaDeModulos + m.modulo, caso.modulo);
      const std::string copia = raiz + "/bin/quindrel-map";
      for (const std::vector<std::string>& necesita : m.necesitan) {
        SCOPED_TRACE(necesita[0]);
        // The table is constant and serves both cases, so the command's path is put in front of a
        // copy.
        std::vector<std::string> orden = necesita;
        orden.insert(orden.begin(), copia);
        const Salida s = correr(orden, carpeta);
        EXPECT_EQ(s.estado, 2);
        // rfind with position 0 finds the text at the very start or not at all, so 0 means that
        // the line begins with it.
        EXPECT_EQ(s.err.rfind("quindrel-map: " + m.palabra + ": cannot be loaded, and this subcommand needs it: ", 0), 0u) << s.err;
        EXPECT_NE(s.err.find(caso.motivo), std::string::npos) << s.err;
        // Together with the checks on how it begins and what it contains, this holds the loader's
        // own text to a single line.
        EXPECT_EQ(std::count(s.err.begin(), s.err.end(), '\n'), 1) << s.err;
      }
      // The commands that need no module, followed by those that need the one still in place.
      Ordenes otras = ninguno;
      otras.insert(otras.end(), m.otras.begin(), m.otras.end());
      for (const std::vector<std::string>& otra : otras) {
        std::vector<std::string> orden = otra;
        orden.insert(orden.begin(), copia);
        const Salida s = correr(orden, carpeta);
        // diff says 1 for maps that differ.
        EXPECT_LT(s.estado, 2) << otra[0] << ": " << s.err;
        // The missing module must go unmentioned by a command that does not use it.
        EXPECT_EQ(s.err, "") << otra[0];
      }
    }
  }
}

// A name of 100,000 bytes is shown cut in its middle: the line stays short.
TEST_F(Uso, LongNamesAreShortenedInTheMiddle) {
  // The change from "a" to "z" falls exactly in the middle, so a name cut there shows both letters
  // beside the dots.
  const std::string largo = std::string(50000, 'a') + std::string(50000, 'z');
  // The map is a good one, so what is refused is the layer name, which the message has to quote.
  const Salida s = mapa({"import", en("bien.tmx"), "-o", en("out.txt"), "--layer", largo});
  EXPECT_EQ(s.estado, 2);
  // The bound is on the whole line, path and wording included, against a name of 100,000 bytes.
  EXPECT_LT(s.err.size(), 1100u);
  EXPECT_EQ(std::count(s.err.begin(), s.err.end(), '\n'), 1);
  // Letters on both sides of the dots show that the beginning and the end were kept; a name cut at
  // its end would have no "z".
  EXPECT_NE(s.err.find("aaa...zzz"), std::string::npos) << s.err;
}

// --help, for the command and each subcommand, and --version: on stdout,
// exit 0.
TEST_F(Uso, HelpAndVersionGoToStdout) {
  const Salida version = mapa({"--version"});
  EXPECT_EQ(version.out, "quindrel-map 1.0.0\n");
  // -V is --version, after a subcommand too; "help SUB" is SUB's help.
  for (const std::vector<std::string>& otra : std::vector<std::vector<std::string>>{{"-V"}, {"check", "-V"}, {"render", "--version"}}) {
    // Runs without a map or output, so the version must be answered before what is required is
    // asked for.
    const Salida s = mapa(otra);
    EXPECT_EQ(s.out, version.out);
    EXPECT_EQ(s.estado, 0);
  }
  EXPECT_EQ(mapa({"help", "check"}).out, mapa({"check", "--help"}).out);
  EXPECT_EQ(mapa({"help"}).out, mapa({"--help"}).out);
  // Each help ends in one blank line at most.
  for (const std::string& nombre : subcomandos()) {
    const std::string ayuda = mapa({nombre, "--help"}).out;
    // The first of three newlines ends the last line of text and each one after it makes a blank
    // line, so three in a row would be two blank lines. The text must be at least three characters
    // long, or the position passed to substr would be out of range.
    EXPECT_NE(ayuda.substr(ayuda.size() - 3), "\n\n\n") << nombre;
  }
  const struct {
    std::vector<std::string> argumentos;
    // Words that must stand somewhere in the help; their order and place are not judged.
    std::vector<std::string> nombra;
  } casos[] = {{{"--help"}, {"render", "check", "export", "import"}},
               {{"render", "--help"}, {"MAP", "--output", "--rows", "--scale"}},
               {{"check", "--help"}, {"MAP", "--quiet"}},
               {{"export", "--help"}, {"MAP", "--output", "--tileset-image"}},
               {{"import", "--help"}, {"MAP", "--output", "--layer"}}};
  for (const auto& caso : casos) {
    const Salida s = mapa(caso.argumentos);
    EXPECT_EQ(s.estado, 0);
    EXPECT_EQ(s.err, "");
    for (const std::string& palabra : caso.nombra) EXPECT_NE(s.out.find(palabra), std::string::npos) << palabra;
    // Two words mean the help of a subcommand. The command's own help is asked for with one, and
    // has no usage line with MAP to check.
    if (caso.argumentos.size() == 2) {
      // What is required shows as required: one map or more (-o, or
      // --output-dir for many, is said by the subcommand when missing);
      // check may take its maps from --files-from instead.
      const bool check = caso.argumentos[0] == "check";
      EXPECT_NE(s.out.find(check ? "[OPTIONS] [MAP...]\n" : "[OPTIONS] MAP...\n"), std::string::npos) << s.out;
      // Compares two truths: "REQUIRED" must be found for the others and must be absent for check.
      EXPECT_EQ(s.out.find("MAP ... REQUIRED") != std::string::npos, !check) << s.out;
      // TEXT is the name CLI11 gives to a string value that has no name of its own, so finding it
      // means that an option was left without one.
      EXPECT_EQ(s.out.find("TEXT"), std::string::npos) << s.out;
    }
  }
}

// The help in Spanish, CLI11's own words included: every line that is not
// an option's or subcommand's name differs from the English one, and the
// names are the same.
TEST_F(Uso, HelpInSpanish) {
  // The command's own help first, then that of each subcommand as subcomandos() lists them, so a
  // subcommand added to that list is checked here too.
  std::vector<std::vector<std::string>> ayudas = {{"--help"}};
  for (const std::string& nombre : subcomandos()) ayudas.push_back({nombre, "--help"});
  for (const std::vector<std::string>& argumentos : ayudas) {
    SCOPED_TRACE(argumentos.front());
    // Within this loop the name stands for the English result and hides the list of settings that
    // other tests pass under the same name.
    const Salida ingles = mapa(argumentos);
    // The folder has to be given to reach the parameter after it, the environment; asking for help
    // reads no file of the test's.
    const Salida espanol = mapa(argumentos, ".", porLanguage);
    EXPECT_EQ(espanol.estado, 0);
    EXPECT_EQ(espanol.err, "");
    // Both ways of asking for Spanish must give the same text, so the checks below need just one
    // of them.
    EXPECT_EQ(mapa(argumentos, ".", porLang()).out, espanol.out);
    for (const char* ajeno : {"Usage", "Options", "OPTIONS", "Positionals", "REQUIRED", "Subcommands", "SUBCOMMAND",
                              "Print this", "Display program", "FILE", "Each subcommand"})
      EXPECT_EQ(espanol.out.find(ajeno), std::string::npos) << ajeno << " in\n" << espanol.out;
    EXPECT_NE(espanol.out.find("Uso: quindrel-map"), std::string::npos) << espanol.out;
    EXPECT_NE(espanol.out.find("Opciones:"), std::string::npos) << espanol.out;
    // Each option and subcommand the English help names, the Spanish names too.
    const std::vector<std::string> lineas = lineasDe(ingles.out);
    for (const std::string& linea : lineas) {
      // Options and subcommands are listed on lines indented by two spaces; headings and the usage
      // line start further left.
      if (linea.rfind("  ", 0) != 0) continue;
      // Takes the text from the third character to the next space: in "  check  Looks" the space
      // is at 7, so 5 characters are taken. A line indented deeper has a space at once, which
      // gives an empty name and is passed over below. Without a further space the count is huge
      // and the rest of the line is taken.
      const std::string nombre = linea.substr(2, linea.find(' ', 2) - 2);
      // Positionals are named in the user's language.
      if (nombre.empty() || nombre == "MAP" || nombre == "OLD" || nombre == "NEW" || nombre == "BASE" ||
          nombre == "OURS" || nombre == "THEIRS" || nombre == "PATH" || nombre == "ACTION" || nombre == "FILE")
        continue;
      // The spaces around the name keep it from being found inside a longer one or in the middle
      // of a sentence.
      EXPECT_NE(espanol.out.find("  " + nombre + " "), std::string::npos) << nombre << " in\n" << espanol.out;
    }
  }
}
// The manual pages read right where they stand in the sources: they name
// the folders of an install under /usr/local, which an install replaces
// with its own.
TEST_F(Uso, TheManualPagesReadRightInTheSources) {
  // The page in English and the one in Spanish go through the same checks.
  for (const char* pagina : {QUINDREL_PAGINA, QUINDREL_PAGINA_ES}) {
    SCOPED_TRACE(pagina);
    // With -l man reads the file itself and not an installed page. The UTF-8 locale matters for
    // the width check further down, which counts characters by their UTF-8 bytes.
    const Salida s = correr({"man", "-l", pagina}, carpeta, {"MANWIDTH=200", "LANG=C.UTF-8"});
    EXPECT_EQ(s.estado, 0) << s.err;
    EXPECT_EQ(s.out.find("@QUINDREL"), std::string::npos);
    EXPECT_NE(s.out.find("ejemplos=/usr/local/share/doc/quindrel-map-generator/examples\n"), std::string::npos);
    // On a terminal of 80 columns every line fits, but for the one git line
    // the README gives as it must be typed.
    const std::vector<std::string> deGit = lineasDeGit();
    // Formats the page again at 80 columns, since the text above was laid out for 200 and its
    // lines say nothing about a narrower terminal.
    for (const std::string& linea : lineasDe(correr({"man", "-l", pagina}, carpeta, {"MANWIDTH=80", "LANG=C.UTF-8"}).out)) {
      // Counts characters and not bytes by leaving out the bytes that continue a UTF-8 character,
      // those whose top two bits are 10. "ñ" is the bytes C3 B1: the first counts, the second does
      // not, so it is one column wide.
      const std::size_t ancho = static_cast<std::size_t>(
          std::count_if(linea.begin(), linea.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xc0) != 0x80; }));
      // Takes off the indentation that man adds. On a blank line the search finds nothing and
      // gives the largest position, at which substr would throw; min turns it into the line's
      // length and the result is empty.
      const std::string sola = linea.substr(std::min(linea.find_first_not_of(' '), linea.size()));
      // A line is excused from the limit only when it is the whole of a git line, so one with
      // other text beside it must still fit.
      if (std::find(deGit.begin(), deGit.end(), sola) == deGit.end()) {
        // Not fatal, so one run reports the lines that are too wide together, each with its text.
        EXPECT_LE(ancho, 80u) << linea;
      }
    }
  }
}

}  // namespace
